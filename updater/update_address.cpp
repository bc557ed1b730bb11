/*
 * Checks and builds the addresses used for updates. UpdateListAddress and FileAddress append
 * directly to the base, so they need one that ends in "/", as CheckedBaseAddress returns it. Both
 * put the token in the query, so that a new token makes an address no cache has seen.
 */
#include "updater/update_address.h"

#include <chrono>
#include <cstdio>
#include <random>

#include <QString>
#include <QUrl>

#include "common/text_helpers.h"

namespace korvane {

// Works byte by byte and escapes everything but ASCII letters and digits: "a.b" becomes "a%2Eb",
// and a multi-byte character becomes several escapes.
std::string URLEncode(const std::string& StringToEncode, bool UsePlusRatherThanHexForSpace) {
    std::string result;
    for (const char c : StringToEncode) {
        const auto code = static_cast<unsigned char>(c);
        if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
            (code >= 'a' && code <= 'z')) {
            result += c;
        } else if (code == ' ' && UsePlusRatherThanHexForSpace) {
            result += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", code);
            result += hex;
        }
    }
    return result;
}

// Pieces are encoded one by one so that the separators stay "/". Empty pieces vanish: "/tools//a
// b" gives "tools/a%20b".
std::string urlify(const std::string& filename) {
    std::string result;
    std::string piece;
    const auto flush = [&] {
        if (!piece.empty()) {
            result += "/" + URLEncode(piece, false);
            piece.clear();
        }
    };
    for (const char c : filename) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    return result.empty() ? result : result.substr(1);
}

int NoCacheToken() {
    std::mt19937 generator(
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    const double uniform = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    return static_cast<int>(NumberOf(uniform * 999)) + 100;
}

// Returns an empty string for a base that is refused.
std::string CheckedBaseAddress(const std::string& base) {
    const std::string scheme = "https://";
    if (ToLower(base.substr(0, scheme.size())) != scheme) {
        return {};
    }
    const std::string rest = base.substr(scheme.size());
    const size_t hostEnd = rest.find_first_of("/?#");
    if (rest.empty() || hostEnd == 0 || rest.find_first_of(" \t\r\n") != std::string::npos) {
        return {};
    }
    std::string checked = base;
    if (checked.find_first_of("?#") != std::string::npos) {
        return {};
    }
    if (checked.back() != '/') {
        checked += '/';
    }
    return checked;
}

bool IsLoopbackAddress(const std::string& address) {
    // The host as the transfer will parse it, not the text after "://": in
    // "https://127.0.0.1:1@192.0.2.2/" the text starts with the loopback address while the host
    // is another. An address with a user part is never taken for this machine.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString host = url.host().toLower();
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::string UpdateListAddress(const std::string& base, int token) {
    return base + "files.lst?no-cache=" + std::to_string(token);
}

std::string FileAddress(const std::string& base, const std::string& path, int token) {
    return base + urlify(path) + "?no-cache=" + std::to_string(token);
}

}  // namespace korvane
