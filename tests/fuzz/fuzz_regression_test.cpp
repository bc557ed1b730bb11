// Every input kept under regressions/<target>/ (each once made a fuzzer find a fault, or is a
// seed worth keeping) goes through its target again; under the sanitizers of scripts/fuzz.sh a
// fault would show as a report, in the normal build as a crash or an uncaught exception.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fuzz_targets.h"
#include "test_support.h"

namespace korvane::fuzz {
namespace {

TEST(FuzzRegressions, EveryKeptInputRunsThroughItsTarget) {
    const std::filesystem::path root = KORVANE_FUZZ_REGRESSIONS;
    size_t inputs = 0;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        const Target target = TargetNamed(folder.path().filename().string());
        ASSERT_NE(target, nullptr) << "no target named " << folder.path();
        for (const auto& input : std::filesystem::directory_iterator(folder.path())) {
            SCOPED_TRACE(input.path().string());
            const std::string bytes = test::ReadFile(input.path().string());
            // In a child of its own, so that a crash or an endless loop (some of these inputs
            // once made a parser walk in a circle) fails this input with its name.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::alarm(60);
                try {
                    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                } catch (...) {
                    ::_exit(3);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                        : "exit status " + std::to_string(WEXITSTATUS(status)));
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace
}  // namespace korvane::fuzz
