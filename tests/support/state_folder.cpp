// Every test runs with XDG_STATE_HOME naming a fresh folder of its own, removed after it: what
// the test runs (korvane --batch, the window, a worker inside the test program) keeps its output
// record and job logs there, never in the user's ~/.local/state. test::StateHome() names it.
// Linked into every test program (korvane_test), it registers itself before main runs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/system_helpers.h"

namespace {

class StateFolderPerTest : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        const char* old = std::getenv("XDG_STATE_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        std::string pattern = korvane::TempFolderPath() + "/korvane-state-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Nowhere of its own: the state folder may not be the user's either.
            pattern = "/nonexistent/korvane-test-state";
        } else {
            folder_ = pattern;
        }
        ::setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    }

    void OnTestEnd(const testing::TestInfo&) override {
        if (saved_) {
            ::setenv("XDG_STATE_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
            folder_.clear();
        }
    }

  private:
    std::optional<std::string> saved_;
    std::string folder_;
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StateFolderPerTest);
    return true;
}();

}  // namespace
