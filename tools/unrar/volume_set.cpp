/*
 * Finds the volumes of a set from the first one's name. VolumeSetOf() repeatedly derives a
 * successor from the last name it accepted and stops at the first that is empty or no regular
 * file, so a gap hides every volume behind it. The derivation works on the text alone and never
 * touches the disk; it tries numbered parts first, then a plain .rar, then a letter with two
 * digits.
 */
#include "volume_set.h"

#include <sys/stat.h>

#include <string_view>

namespace korvane::unrar {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `tail` has to be given in lower case, since only the characters of `text` are folded.
bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) {
        return false;
    }
    const std::string_view end = text.substr(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        if (Lower(end[i]) != tail[i]) {
            return false;
        }
    }
    return true;
}

// Adds one to a run of decimal digits in place, keeping its width ("09" gives "10") and
// growing it only on overflow ("99" gives "100").
std::string Increment(std::string digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

bool IsRegularFile(const std::string& path) {
    // stat() follows symbolic links, so a link to a regular file counts as a volume.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string NextVolumeName(const std::string& volume) {
    const size_t slash = volume.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(volume).substr(nameStart);

    if (EndsWithIgnoringCase(name, ".rar")) {
        const size_t digitsEnd = volume.size() - 4;
        size_t digitsStart = digitsEnd;
        // Stopping at `nameStart` keeps digits in a folder's name out of the number.
        while (digitsStart > nameStart && IsDigit(volume[digitsStart - 1])) {
            --digitsStart;
        }
        const std::string_view beforeDigits =
            std::string_view(volume).substr(nameStart, digitsStart - nameStart);
        // Both the digits and ".part" are needed: "a.part09.rar" leads to "a.part10.rar", while
        // "disc2.rar" falls through and leads to "disc2.r00".
        if (digitsStart < digitsEnd && EndsWithIgnoringCase(beforeDigits, ".part")) {
            return volume.substr(0, digitsStart) +
                   Increment(volume.substr(digitsStart, digitsEnd - digitsStart)) +
                   volume.substr(digitsEnd);
        }
        const bool upper = volume[volume.size() - 3] == 'R';
        return volume.substr(0, volume.size() - 3) + (upper ? "R00" : "r00");
    }

    if (name.size() >= 4 && name[name.size() - 4] == '.' && IsDigit(name[name.size() - 2]) &&
        IsDigit(name[name.size() - 1])) {
        const char letter = volume[volume.size() - 3];
        const char lower = Lower(letter);
        if (lower < 'r' || lower > 'z') {
            return {};
        }
        const int number = (name[name.size() - 2] - '0') * 10 + (name[name.size() - 1] - '0');
        std::string next = volume.substr(0, volume.size() - 3);
        // "a.r09" gives 9, so the digits become '1' and '0'; "a.r99" moves on to the next letter,
        // "a.s00".
        if (number < 99) {
            next += letter;
            next += char('0' + (number + 1) / 10);
            next += char('0' + (number + 1) % 10);
            return next;
        }
        // After z99 the scheme has no further name, which ends the set.
        if (lower == 'z') {
            return {};
        }
        next += char(letter + 1);
        next += "00";
        return next;
    }
    return {};
}

std::vector<std::string> VolumeSetOf(const std::string& first) {
    std::vector<std::string> volumes{first};
    for (;;) {
        std::string next = NextVolumeName(volumes.back());
        if (next.empty() || !IsRegularFile(next)) {
            return volumes;
        }
        volumes.push_back(std::move(next));
    }
}

}  // namespace korvane::unrar
