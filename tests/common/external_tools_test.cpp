// The check of the Debian programs korvane runs: each way a program can be absent or unusable
// is named with the package to install.

#include "common/external_tools.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(ExternalTools, AMissingOrUnrunnableProgramIsNamedWithItsPackage) {
    test::TempDir dir;
    test::WriteFile(dir.file("script"), "#!/bin/sh\nexit 0\n");
    ::chmod(dir.file("script").c_str(), 0755);
    test::WriteFile(dir.file("plain"), "not a program");
    ::chmod(dir.file("plain").c_str(), 0644);
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    fs::create_symlink(dir.file("script"), dir.file("linked"));
    fs::create_directories(dir.file("folder"));
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"script", ""},
        {"linked", ""},
        {"absent", "mencoder is missing: install the mencoder package"},
        {"dangling", "mencoder is missing: install the mencoder package"},
        {"plain",
         "mencoder (" + dir.file("plain") + ") cannot be run: install the mencoder package again"},
        {"folder",
         "mencoder (" + dir.file("folder") + ") cannot be run: install the mencoder package again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExternalToolProblem({"mencoder", dir.file(c.name), "mencoder"}), c.expected)
            << c.name;
    }
}

// The encoder is reached through the tool folder's link; the others from /usr/bin. A failed
// command names the problem of its program only when it is one of them.
TEST(ExternalTools, TheToolFoldersEncoderLinkIsCheckedAndNamedInAFailure) {
    test::TempDir dir;
    fs::create_symlink(dir.file("nowhere/mencoder"), dir.file("mencoder"));
    const std::vector<std::string> problems = ExternalToolProblems(dir.path());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front(), "mencoder is missing: install the mencoder package");
    EXPECT_EQ(ExternalToolProblemAt(dir.file("mencoder")),
              "mencoder is missing: install the mencoder package");
    EXPECT_EQ(ExternalToolProblemAt(dir.file("tsmuxer")), "");
    for (const ExternalTool& tool : ExternalTools(dir.path())) {
        EXPECT_FALSE(tool.package.empty()) << tool.name;
    }
    EXPECT_EQ(ExternalTools(dir.path()).at(2).package, "mkvtoolnix");
}

}  // namespace
}  // namespace korvane
