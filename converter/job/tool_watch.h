#pragma once

// What the tool runner and a side run share: their output files, the watch for a hung tool,
// and how a run's end is told.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvane {

class Form1;

// Opens (creates or empties) a file that takes a tool's output; -1 when it cannot.
int OpenToolOutput(const std::string& path);

// Waits until one of processes ends, keeping the window and the monitors alive (Form1's
// MultiWait). When none of them has written a byte (through any descriptor, or into one of
// files) for the job's stall limit, and the job is neither paused nor stopping, each is ended
// with its process group; the wait then goes on until one has ended. True when they were ended
// as hung.
bool WaitEndingHung(Form1& job, const std::vector<pid_t>& processes, const std::vector<int>& files);

// "wrote nothing for N seconds and was ended as hung".
std::string HungReason(int seconds);

// "ended by signal 11 (SIGSEGV)".
std::string SignalReason(int sig);

// The last line with text in the file open at fd, at most a few hundred characters of it.
std::string LastTextLine(int fd);

// The end of a run as the job's log tells it: "exit code 1, failed: reason".
std::string RunEnding(int code, bool failed, const std::string& reason);

}  // namespace korvane
