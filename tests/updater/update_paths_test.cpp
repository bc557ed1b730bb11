// From an entry of the update list to its address on the server and its place in the program
// folder.

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"
#include "updater/entry_paths.h"
#include "updater/update_address.h"

namespace korvane {
namespace {

TEST(UpdateAddressTest, EveryByteButLettersAndDigitsIsPercentEncoded) {
    const struct {
        std::string text;
        // True writes a space as "+", false as "%20"; the second is the form a URL path needs,
        // where "+" is a literal plus sign.
        bool plus;
        std::string encoded;
    } cases[] = {
        {"A b", true, "A+b"},          {"A b", false, "A%20b"},
        {"\t", false, "%09"},          {"tsmuxer.exe-_~", false, "tsmuxer%2Eexe%2D%5F%7E"},
        {"\xC3\xA9", false, "%C3%A9"},  // UTF-8 bytes, each encoded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLEncode(c.text, c.plus), c.encoded) << c.text;
    }
    // Unlike URLEncode, urlify keeps the separators: backslashes become slashes, a leading one is
    // dropped and doubled ones collapse, while each part between them is still encoded.
    EXPECT_EQ(urlify("tools\\tsmuxer.exe"), "tools/tsmuxer%2Eexe");
    EXPECT_EQ(urlify("\\tools\\\\my tool"), "tools/my%20tool");
    EXPECT_EQ(urlify("tools/sub/x"), "tools/sub/x");
}

// Only a server on this machine may be vouched for by the tests' own authority.
TEST(UpdateAddressTest, LoopbackAddressesAreTheHostsThemselves) {
    // Port, path, IPv6 brackets and upper case must not hide a loopback host.
    for (const char* address : {"https://127.0.0.1:4443/korvane/update/", "https://localhost/x/",
                                "https://[::1]:8443/", "HTTPS://LOCALHOST:1/"}) {
        EXPECT_TRUE(IsLoopbackAddress(address)) << address;
    }
    for (const char* address :
         {"https://korvane.org/korvane/update/", "https://127.0.0.1.example.org/",
          "https://localhost.example.org/", "https://user@127.0.0.1/", "127.0.0.1",
          "https://127.0.0.1:1@192.0.2.2:18445/korvane/update/", "https://localhost@192.0.2.2/",
          "https://[::1]@192.0.2.2/"}) {
        EXPECT_FALSE(IsLoopbackAddress(address)) << address;
    }
}

TEST(UpdateAddressTest, NoCacheTokenStaysInItsRange) {
    for (int i = 0; i < 200; ++i) {
        const int token = NoCacheToken();
        // Both ends are allowed: 100 and 1098 pass, 99 and 1099 fail.
        ASSERT_GE(token, 100);
        ASSERT_LE(token, 1098);
    }
}

TEST(EntryPathTest, PathsInsideTheFolderAreKeptAndOthersRefused) {
    test::TempDir dir;
    // The folder and links must exist on disk: "real\x" and "link\x" look alike as text, and only
    // the symbolic link makes the second one refused.
    std::filesystem::create_directories(dir.file("real"));
    std::filesystem::create_directory_symlink("/tmp", dir.file("link"));
    std::filesystem::create_symlink("/etc/passwd", dir.file("file-link"));
    const struct {
        // A std::string, not a char pointer, so that the case with an embedded NUL keeps its three
        // bytes.
        std::string field;
        std::string relative;  // "" when refused
    } cases[] = {
        {"korvane", "korvane"},
        {"tools\\tsmuxer", "tools/tsmuxer"},
        {"\\tools\\\\tsmuxer", "tools/tsmuxer"},
        {"tools/sub//x", "tools/sub/x"},
        {"real\\x", "real/x"},
        {"file-link", "file-link"},  // the link itself is renamed, never written through
        {"a..b/c..", "a..b/c.."},
        {"", ""},
        {"\\", ""},
        {"/etc/passwd", ""},
        {"..\\x", ""},
        {"tools\\..\\..\\x", ""},
        {"./x", ""},
        {"link\\x", ""},
        {"real\\..\\link\\x", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto& c : cases) {
        const EntryPath checked = CheckedEntryPath(dir.path(), c.field);
        EXPECT_EQ(checked.relative, c.relative) << c.field;
        // Exactly one of the two is filled: a kept path has no refusal, and a refused one has an
        // empty path and a reason.
        EXPECT_EQ(checked.refusal.empty(), !c.relative.empty()) << c.field;
    }
}

}  // namespace
}  // namespace korvane
