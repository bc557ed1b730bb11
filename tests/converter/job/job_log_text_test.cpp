// What the job log makes of a tool's words and of a command line: nothing in them reaches a
// terminal that shows the log as a control.

#include <gtest/gtest.h>

#include "converter/job/job_log.h"

namespace korvane {
namespace {

TEST(JobLogText, ToolWordsAndCommandLinesCarryNoControlCharacter) {
    const struct {
        std::string in, logged;
    } outputs[] = {
        {"title\x1b]0;owned\x07 set\n", "title\\x1b]0;owned\\x07 set\n"},
        {"\x1b[2J\x1b[Hcleared\n", "\\x1b[2J\\x1b[Hcleared\n"},
        {"c1 \xc2\x9b"
         "31m red\n",
         "c1 \\u009b31m red\n"},
        {"path C:\\films\tcol\n", "path C:\\\\films\\tcol\n"},
        {"\xe7\x94\xb5\xe5\xbd\xb1 stays\n", "\xe7\x94\xb5\xe5\xbd\xb1 stays\n"},
    };
    for (const auto& c : outputs) {
        EXPECT_EQ(LoggedOutput(c.in, {}, 0), c.logged) << testing::PrintToString(c.in);
    }
    const struct {
        std::string arg, quoted;
    } args[] = {
        {"/films/a\x1b[2Jb.mkv", "'/films/a'$'\\x1b''[2Jb.mkv'"},
        {"/films/a\rb.mkv", "'/films/a'$'\\x0d''b.mkv'"},
        {"/films/a\xc2\x9b"
         "b.mkv",
         "'/films/a'$'\\xc2\\x9b''b.mkv'"},
        {"/films/\xe7\x94\xb5.mkv", "'/films/\xe7\x94\xb5.mkv'"},
    };
    for (const auto& c : args) {
        EXPECT_EQ(QuotedCommand({c.arg}), c.quoted) << testing::PrintToString(c.arg);
    }
}

}  // namespace
}  // namespace korvane
