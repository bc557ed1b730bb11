#pragma once

#include <string>
#include <vector>

namespace korvane::unrar {

// Exit statuses, numbered as the RAR extractor that this tool stands in for numbers them, so
// that a status means the same thing to anyone who knows that tool. Each means one thing.
enum ExitStatus : int {
    kSuccess = 0,
    kDamagedArchive = 2,  // the archive cannot be read to the end: corrupt, truncated, unsupported
    kChecksumError = 3,   // the member's data does not match the checksum in its header
    kWriteError = 5,      // writing the member's file or the listing failed (full disk and alike)
    kOpenError = 6,       // the archive cannot be opened or is no RAR archive
    kUsageError = 7,      // the command line is wrong
    kCreateError = 9,     // the member's file cannot be made in the destination folder
    kNoSuchMember = 10,   // the archive holds no file of the asked name
};

// What a command ends with: its exit status, unless it succeeded the message for stderr, and
// the warnings met on the way.
struct Outcome {
    ExitStatus status = kSuccess;
    std::string message;
    std::vector<std::string> warnings;
};

}  // namespace korvane::unrar
