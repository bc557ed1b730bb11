#pragma once

// korvane's own state files (the record of outputs, the saved queue, the job logs) live in a
// folder the user can reach. Whatever stands at such a path that is not a regular file (a
// FIFO, a device node, a link) must neither stall korvane nor be written through.

#include <sys/types.h>

#include <string>

namespace korvane {

// Opens path with flags (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, ...) only when what stands
// there is a regular file, never following a link and never waiting on a FIFO or a device.
// The descriptor (blocking, close-on-exec), or -1 with errno set; EINVAL means that something
// other than a regular file stands at path and was left as it was.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0600);

// Everything from fd's current position to its end ("" on an error before any byte).
std::string ReadWhole(int fd);

// True when something that is not a regular file (a folder, FIFO, device, socket or link)
// stands at path.
bool OtherThanRegularAt(const std::string& path);

}  // namespace korvane
