// "korvane --check" on what is neither a file nor a folder: refused at once, left as it was.

#include "converter/check/check_command.h"

#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>

#include "fifo_rescue.h"
#include "test_support.h"

namespace korvane {
namespace {

TEST(CheckCommand, RefusesAFifoAtOnce) {
    ::signal(SIGPIPE, SIG_IGN);
    test::TempDir dir;
    const std::string fifo = dir.file("film.mpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ostringstream out, err;
    test::FifoRescue rescue(fifo);
    EXPECT_EQ(RunCheckCommand({fifo}, out, err), 1);
    EXPECT_FALSE(rescue.finish()) << "waited on the FIFO";
    EXPECT_EQ(out.str(), fifo + ": not checked: not a regular file or a folder\n");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace korvane
