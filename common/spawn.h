#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvane {

// Standard descriptors of a child; -1 stands for /dev/null.
struct ChildIo {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts argv[0] (a path; no shell, no PATH search) with the given standard descriptors. Every
// other descriptor is closed in the child and its signal dispositions and mask are reset.
// The child is killed when the thread that started it ends (the program killed or crashed).
// Returns the child's process id, or -1 when the program could not be started.
pid_t SpawnProcess(const std::vector<std::string>& argv, const ChildIo& io);

// Starts argv detached from the caller: own session, never waited for, never a zombie of ours.
// True when the program was started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace korvane
