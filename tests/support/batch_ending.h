#pragma once

// How a job of a `korvane --batch` run ended, as the run told it.

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane::test {

// The job of the source named name (its file name) ended "Completed" with nothing to warn of:
// its status line says so (not "Completed (*With Warnings)"), and no warning of it was told on
// standard error ("korvane: NAME: ..."), the output check's among them.
inline ::testing::AssertionResult CompletedWithoutWarnings(const RunResult& run,
                                                           const std::string& name) {
    if (run.out.find(name + ": Completed\n") == std::string::npos) {
        return ::testing::AssertionFailure() << name << " did not end \"Completed\":\n"
                                             << run.out << run.err;
    }
    if (run.err.find("korvane: " + name + ": ") != std::string::npos) {
        return ::testing::AssertionFailure() << name << " completed with warnings:\n" << run.err;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace korvane::test
