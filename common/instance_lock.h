#pragma once

#include <string>

namespace korvane {

// Holds an exclusive lock that marks one running instance of a program. The lock file lies in
// $XDG_RUNTIME_DIR (else the temp folder) and is released when the object goes or the process
// ends, however it ends.
class InstanceLock {
  public:
    explicit InstanceLock(const std::string& programName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock: another instance is running.
    bool acquired() const { return fd_ >= 0; }
    static std::string LockPath(const std::string& programName);

  private:
    int fd_ = -1;
};

}  // namespace korvane
