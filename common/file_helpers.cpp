#include "file_helpers.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "api_file.h"

namespace korvane {

namespace {
constexpr uint32_t kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
}

double BigFileSize(const std::string& path) {
    clsAPIFile file;
    if (!file.OpenFile(path, 0, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)) {
        return 0;
    }
    const double size = file.FileSizeDouble();
    file.CloseFile();
    return size;
}

bool FileExists(const std::string& path) {
    clsAPIFile file;
    return file.OpenFile(path, 0, kShareReadWrite, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool FolderExists(const std::string& path) {
    clsAPIFile file;
    return file.OpenFile(path, 0, kShareReadWrite, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    return !file.fail();
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::string FindSegmentFile(const std::string& prefix, const std::string& preferredExtension) {
    // A receiver or a FAT stick writes REC.0001.TS, a Linux tool rec.0001.ts, a rename by hand
    // anything between: the extension's case is the file's own. The caller's own spelling is
    // tried first so that a set keeps one case when two spellings exist side by side.
    for (const char* extension : {preferredExtension.c_str(), ".ts", ".TS", ".Ts", ".tS"}) {
        std::string candidate = prefix + extension;
        if (BigFileSize(candidate) > 0) {
            return candidate;
        }
    }
    return {};
}

std::string NextSegmentFile(const std::string& path) {
    if (path.size() < 7) {
        return {};
    }
    const std::string extension = path.substr(path.size() - 3);
    if (extension[0] != '.' || std::tolower(static_cast<unsigned char>(extension[1])) != 't' ||
        std::tolower(static_cast<unsigned char>(extension[2])) != 's') {
        return {};
    }
    const std::string digits = path.substr(path.size() - 7, 4);
    long number = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        number = number * 10 + (c - '0');
    }
    std::string next = std::to_string(number + 1);
    if (next.size() < 4) {
        next.insert(0, 4 - next.size(), '0');
    }
    return FindSegmentFile(path.substr(0, path.size() - 7) + next, extension);
}

void deltree(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    // remove_all removes links themselves and does not descend through them.
    std::filesystem::remove_all(folder, ec);
}

}  // namespace korvane
