// A stand-in tool for the runner's tests. Each argument is one step, run in order:
//   out:TEXT   write TEXT to standard output      err:TEXT  write TEXT to standard error
//   flood:N    write N bytes to standard output    sleep:MS  sleep
//   drain      read standard input to its end and print how many bytes came
//   touch:PATH create an empty file                 crash     die of SIGSEGV
//   exit:N     end with status N (the last step)
//   pidfile:PATH write the process id to PATH
//   fds        print how many descriptors are open
// With FAKE_TOOL_LOG set, the arguments are first appended to that file, one line per run.
// With FAKE_TOOL_SLEEP_MS set, it first sleeps that long (a slow tool under any name).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_TOOL_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i) {
                std::fprintf(f, i > 1 ? " %s" : "%s", argv[i]);
            }
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    if (const char* sleep = std::getenv("FAKE_TOOL_SLEEP_MS"); sleep && *sleep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    }
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "out" || verb == "err") {
            FILE* stream = verb == "out" ? stdout : stderr;
            std::fputs(arg.c_str(), stream);
            std::fflush(stream);
        } else if (verb == "flood") {
            std::string block(65536, 'x');
            long long left = std::atoll(arg.c_str());
            while (left > 0) {
                const size_t n = left < 65536 ? static_cast<size_t>(left) : block.size();
                if (::write(1, block.data(), n) < 0) {
                    return 3;
                }
                left -= static_cast<long long>(n);
            }
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
        } else if (verb == "drain") {
            char buffer[65536];
            long long total = 0;
            ssize_t got;
            while ((got = ::read(0, buffer, sizeof buffer)) > 0) {
                total += got;
            }
            std::printf("%lld", total);
            std::fflush(stdout);
        } else if (verb == "touch") {
            if (FILE* f = std::fopen(arg.c_str(), "w")) {
                std::fclose(f);
            }
        } else if (verb == "pidfile") {
            if (FILE* f = std::fopen(arg.c_str(), "w")) {
                std::fprintf(f, "%d", static_cast<int>(::getpid()));
                std::fclose(f);
            }
        } else if (verb == "fds") {
            int count = 0;
            for (int fd = 0; fd < 1024; ++fd) {
                if (::fcntl(fd, F_GETFD) != -1) {
                    ++count;
                }
            }
            std::printf("%d", count);
            std::fflush(stdout);
        } else if (verb == "crash") {
            ::raise(SIGSEGV);
        } else if (verb == "exit") {
            return std::atoi(arg.c_str());
        }
    }
    return 0;
}
