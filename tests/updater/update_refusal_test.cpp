// What the update run refuses: an address that is not HTTPS, a redirect away from HTTPS, a
// server whose certificate the system does not trust, entries that lead outside the program
// folder, and a program folder the user cannot change. Each time nothing is installed and the
// user is told why.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "update_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::LoaderRun;
using test::ReadFile;
using test::WriteFile;

class UpdateRefusalTest : public test::UpdateFixture {
  protected:
    // An update that would change a.bin, and the installed old one.
    void ServeAnUpdate() {
        ServeList(ListOf({Serve("a.bin", "new a")}));
        WriteFile(prog("a.bin"), "old a");
    }
    void ExpectNothingInstalled() {
        EXPECT_EQ(ReadFile(prog("a.bin")), "old a");
        EXPECT_FALSE(fs::exists(prog("a.bin.new")));
        EXPECT_FALSE(fs::exists(prog("files.lst")));
    }
};

TEST_F(UpdateRefusalTest, AnUpdateAddressThatIsNotHttpsIsRefused) {
    StartServer();
    ServeAnUpdate();
    const std::string port = std::to_string(server_->port());
    for (const std::string& address :
         {"http://127.0.0.1:" + port + "/korvane/update/",
          "HTTP://127.0.0.1:" + port + "/korvane/update/",
          "ftp://127.0.0.1:" + port + "/korvane/update/", "127.0.0.1:" + port + "/korvane/update/",
          std::string("https:///korvane/update/")}) {
        SCOPED_TRACE(address);
        Settings({{"updatebase", address}});
        const LoaderRun run = RunLoader();
        ASSERT_EQ(run.messages.size(), 1u) << run.err;
        EXPECT_EQ(run.messages[0].kind, "warning");
        EXPECT_EQ(run.messages[0].text,
                  "korvane was not updated: its update address \"" + address +
                      "\" is not an HTTPS address.\nUpdates are fetched over HTTPS only, so that "
                      "nobody on the way can change them. Please correct \"updatebase\" in " +
                      dir_.file("config/korvane/korvane.conf") + ".");
        EXPECT_TRUE(run.requests.empty());
        ExpectNothingInstalled();
    }
}

TEST_F(UpdateRefusalTest, AServerTheSystemDoesNotTrustIsToldAndAskedNothing) {
    StartServer(/*rogue=*/true);
    ServeAnUpdate();
    const LoaderRun run = RunLoader();
    ASSERT_EQ(run.messages.size(), 1u) << run.err;
    EXPECT_EQ(run.messages[0].kind, "warning");
    EXPECT_EQ(run.messages[0].text.rfind("korvane could not look for updates safely: the update "
                                         "list at " +
                                             base() +
                                             "files.lst was refused because "
                                             "the server's certificate is not trusted",
                                         0),
              0u)
        << run.messages[0].text;
    EXPECT_TRUE(run.requests.empty());  // the handshake failed before any request
    ExpectNothingInstalled();
}

// Redirects are followed only to HTTPS addresses; one to HTTP is refused whether it comes for
// the list or for a file, and the request never goes out in the clear.
TEST_F(UpdateRefusalTest, ARedirectToHttpIsRefusedAndOneToHttpsFollowed) {
    StartServer();
    const std::string here = "127.0.0.1:" + std::to_string(server_->port());
    const struct {
        const char* name;
        const char* redirected;  // the served name that redirects
        std::string target;
        bool installs;
        std::string says;
    } cases[] = {
        {"list to http", "files.lst", "http://" + here + "/korvane/update/real.lst", false,
         "korvane could not look for updates safely: the update list at https://" + here +
             "/korvane/update/files.lst was refused because the server sent it on to http://" +
             here +
             "/korvane/update/real.lst, which is not an HTTPS address.\n"
             "Nothing was downloaded or changed."},
        {"file to http", "a.bin", "http://" + here + "/korvane/update/real.bin", false,
         "a.bin: the server sent it on to http://" + here +
             "/korvane/update/real.bin, which is not an HTTPS address."},
        {"list to https", "files.lst", "https://" + here + "/korvane/update/real.lst", true, ""},
        {"file to https", "a.bin", "https://" + here + "/korvane/update/real.bin", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"files.lst.redirect", "a.bin.redirect"}) {
            fs::remove(root(name));
        }
        fs::remove(prog("files.lst"));
        const std::string entry = Serve("real.bin", "new a");
        const std::string list = ListOf({"file|a.bin" + entry.substr(entry.find('|', 5))});
        ServeList(list);
        WriteFile(root("real.lst"), list);
        WriteFile(root("a.bin"), "new a");
        WriteFile(prog("a.bin"), "old a");
        WriteFile(root(std::string(c.redirected) + ".redirect"), c.target);

        const LoaderRun run = RunLoader();
        ASSERT_EQ(run.messages.size(), 1u) << run.err;
        if (c.installs) {
            EXPECT_EQ(run.messages[0].kind, "information");
            EXPECT_EQ(ReadFile(prog("a.bin")), "new a");
        } else {
            EXPECT_EQ(run.messages[0].kind, "warning");
            EXPECT_NE(run.messages[0].text.find(c.says), std::string::npos) << run.messages[0].text;
            ExpectNothingInstalled();
            for (const std::string& request : run.requests) {
                EXPECT_EQ(request.find("real."), std::string::npos) << request;
            }
        }
    }
}

// Entries must name places inside the program folder. One that does not fails the run before
// anything is fetched, even when other entries came first.
TEST_F(UpdateRefusalTest, EntriesOutsideTheProgramFolderFailTheRunBeforeAnyDownload) {
    StartServer();
    fs::create_directories(dir_.file("outside"));
    WriteFile(dir_.file("outside/x.bin"), "theirs");
    fs::create_directory_symlink(dir_.file("outside"), prog("linked"));
    const struct {
        std::string entry;
        std::string why;
    } cases[] = {
        {"..\\outside\\x.bin", "it climbs out with \"..\""},
        {"tools/../../outside/x.bin", "it climbs out with \"..\""},
        {dir_.file("outside/x.bin"), "it is an absolute path"},
        {"linked\\x.bin", "it leads through the symbolic link " + prog("linked")},
        {"dir|linked/sub", "it leads through the symbolic link " + prog("linked")},
        {"", "it names no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const bool isDir = c.entry.rfind("dir|", 0) == 0;
        const std::string name = isDir ? c.entry.substr(4) : c.entry;
        ServeList(ListOf({Serve("a.bin", "new a"),
                          isDir ? c.entry : "file|" + c.entry + "|6|" + test::Md5Hex("mine!")}));
        WriteFile(prog("a.bin"), "old a");

        const LoaderRun run = RunLoader();
        ASSERT_EQ(run.messages.size(), 1u) << run.err;
        EXPECT_EQ(run.messages[0].kind, "warning");
        EXPECT_EQ(run.messages[0].text,
                  "A new version of korvane is available but could not be downloaded!\n"
                  "The update list names \"" +
                      name + "\", which is not a place inside the program folder: " + c.why +
                      ".\nNothing was downloaded or changed.");
        EXPECT_EQ(run.requests.size(), 1u);  // the list only
        ExpectNothingInstalled();
        EXPECT_EQ(ReadFile(dir_.file("outside/x.bin")), "theirs");
        EXPECT_EQ(fs::directory_iterator(dir_.file("outside"))->path().filename(), "x.bin");
    }
}

// korvane installed for the whole system: the user cannot change its folder. The run says once
// that an update is available and how it arrives, asks nothing and fetches nothing.
TEST_F(UpdateRefusalTest, AProgramFolderTheUserCannotChangeGetsOneMessage) {
    StartServer();
    ServeList(ListOf({Serve("a.bin", "new a"), Serve("b.bin", "new b")}));
    WriteFile(prog("a.bin"), "old a");
    Settings({{"autoupdate", "0"}});
    std::vector<std::string> asUser;
    if (::getuid() == 0) {
        // root may write anywhere: run loader as an ordinary user who can read all it needs.
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const std::string& folder :
             {dir_.path(), dir_.file("config"), dir_.file("config/korvane"), dir_.file("prog"),
              fs::path(test::TestCertificates::Get().caFile).parent_path().string()}) {
            ::chmod(folder.c_str(), 0755);
        }
        ::chmod(dir_.file("runtime").c_str(), 0777);
    } else {
        ::chmod(dir_.file("prog").c_str(), 0555);
    }

    const LoaderRun run = RunLoader("y\n", {"-unloop"}, asUser);
    ::chmod(dir_.file("prog").c_str(), 0755);
    ASSERT_EQ(run.messages.size(), 1u) << run.err;
    EXPECT_EQ(run.messages[0].kind, "information");
    EXPECT_EQ(run.messages[0].text,
              "A new version of korvane is available!\nkorvane is installed for the whole system "
              "in " +
                  dir_.file("prog") +
                  ", which you cannot change: it is updated with the system's packages.");
    EXPECT_EQ(run.requests.size(), 1u);
    ExpectNothingInstalled();
}

}  // namespace
}  // namespace korvane
