// "korvane --check" on what is neither a file nor a folder: refused at once, left as it was.

#include "converter/check/check_command.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "fifo_rescue.h"
#include "test_support.h"

namespace korvane {
namespace {

// Runs the check command in-process on a FIFO and on a regular file with control characters in its
// name, then compares the exit status and the printed line.
TEST(CheckCommand, RefusesAFifoAtOnce) {
    ::signal(SIGPIPE, SIG_IGN);
    test::TempDir dir;
    const std::string fifo = dir.file("film.mpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ostringstream out, err;
    // Opening a FIFO to read blocks until a writer comes, so the rescue stands ready before the
    // check runs.
    test::FifoRescue rescue(fifo);
    EXPECT_EQ(RunCheckCommand({fifo}, out, err), 1);
    EXPECT_FALSE(rescue.finish()) << "waited on the FIFO";
    EXPECT_EQ(out.str(), fifo + ": not checked: not a regular file or a folder\n");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CheckCommand, ANameCannotForgeALineOrDriveTheTerminal) {
    test::TempDir dir;
    // The line feed would start a second, passing verdict; ESC ]0; up to BEL sets a terminal's
    // title.
    const std::string name = dir.file("a\nsecret.mpg: plays\x1b]0;owned\x07.mpg");
    test::WriteFile(name, "not a stream");
    std::ostringstream out, err;
    EXPECT_EQ(RunCheckCommand({name}, out, err), 1);
    const std::string shown = dir.path() + "/a\\nsecret.mpg: plays\\x1b]0;owned\\x07.mpg: ";
    const std::string printed = out.str();
    // Searching back from position 0 matches only a prefix, leaving the reason's wording open.
    EXPECT_EQ(printed.rfind(shown, 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

}  // namespace
}  // namespace korvane
