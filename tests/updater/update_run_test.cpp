// The update run against a real HTTPS server: what it fetches, what it installs, what it stores
// and what it tells the user.

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "update_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::LoaderRun;
using test::ReadFile;
using test::WriteFile;

const std::string kInstalled =
    "An update to korvane has been downloaded and installed!\n"
    "Please restart korvane to load the new version.";
const std::string kCouldNotDownload =
    "A new version of korvane is available but could not be downloaded!\n"
    "Please close and restart korvane to attempt to fix the problem.\n"
    "If that does not work you should reinstall korvane from the setup file.\n";

class UpdateRunTest : public test::UpdateFixture {
  protected:
    void SetUp() override { StartServer(); }

    // How many requests asked for the file (whatever the token).
    static int Asked(const LoaderRun& run, const std::string& urlPath) {
        int count = 0;
        for (const std::string& request : run.requests) {
            count += request.rfind("/korvane/update/" + urlPath + "?no-cache=", 0) == 0;
        }
        return count;
    }
    static std::string Kinds(const LoaderRun& run) {
        std::string kinds;
        for (const auto& message : run.messages) {
            kinds += (kinds.empty() ? "" : ",") + message.kind;
        }
        return kinds;
    }
};

// Every way a list may end its lines, with runs of blank lines, installs the same way, and the
// list is stored with CR LF line ends, its blank runs collapsed.
TEST_F(UpdateRunTest, LineEndsAndBlankRunsAreReadAlikeAndStoredWithCrLf) {
    const std::string entry = Serve("tools/tool.bin", "new tool\n");
    const std::string stored = "!begin korvane update file\r\nver|korvane|1\r\n" + entry +
                               "\r\n!end korvane update file\r\n";
    const struct {
        const char* name;
        std::string list;
    } cases[] = {
        {"CR LF", ListOf({"ver|korvane|1", entry}, "\r\n")},
        {"LF", ListOf({"ver|korvane|1", entry}, "\n")},
        {"CR", ListOf({"ver|korvane|1", entry}, "\r")},
        {"no end after the marker",
         "!begin korvane update file\nver|korvane|1\n" + entry + "\n!end korvane update file"},
        {"three blank lines between and after",
         "!begin korvane update file\n\n\n\nver|korvane|1\r\n\r\n\r\n\r\n" + entry +
             "\r\r\r\r!end korvane update file\n\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(prog("tools"));
        fs::remove(prog("files.lst"));
        fs::create_directories(prog("tools"));
        ServeList(c.list);

        const LoaderRun run = RunLoader();
        ASSERT_EQ(Kinds(run), "information") << run.err;
        EXPECT_EQ(run.messages[0].text, kInstalled);
        EXPECT_EQ(run.requests.size(), 2u);  // no stored list: the list and every file
        EXPECT_EQ(ReadFile(prog("tools/tool.bin")), "new tool\n");
        EXPECT_EQ(ReadFile(prog("files.lst")), stored);
    }
}

// After the end marker, four blank lines or more leave the marker short of the end: the run
// ends without a word, as it does for a list that is missing, empty or not a list at all.
TEST_F(UpdateRunTest, ListsThatAreNotUpdateListsEndTheRunSilently) {
    const std::string entry = Serve("a.bin", "new");
    const struct {
        const char* name;
        std::string list;  // empty: no list on the server
    } cases[] = {
        {"blank lines after the end marker", ListOf({entry}, "\n") + "\n\n\n\n"},
        {"no list", ""},
        {"empty list", "\n"},
        {"no begin marker", "file list\n" + entry + "\n!end korvane update file\n"},
        {"an HTML page", "<html><body>Not here</body></html>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root("files.lst"));
        if (!c.list.empty()) {
            ServeList(c.list);
        }
        const LoaderRun run = RunLoader();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.messages.empty()) << run.err;
        EXPECT_EQ(Asked(run, "files.lst"), 1);
        EXPECT_EQ(Asked(run, "a.bin"), 0);
        EXPECT_FALSE(fs::exists(prog("a.bin")));
        EXPECT_FALSE(fs::exists(prog("files.lst")));
    }
}

TEST_F(UpdateRunTest, NoChangeTouchesNothingButLeftoversOfFileEntries) {
    const std::string list = ListOf({"ver|korvane|1", Serve("a.bin", "same"), "dir|tools"});
    ServeList(list);
    WriteFile(prog("files.lst"), test::ReadFile(root("files.lst")) + "\r\n");
    WriteFile(prog("a.bin"), "same");
    WriteFile(prog("a.bin.new"), "half a download");
    WriteFile(prog("a.bin.old"), "an old copy");
    WriteFile(prog("notes.txt.new"), "not an entry of the list");
    const auto stamp = fs::last_write_time(prog("a.bin"));

    const LoaderRun run = RunLoader();
    EXPECT_TRUE(run.messages.empty()) << run.err;
    EXPECT_EQ(Asked(run, "a.bin"), 0);
    EXPECT_EQ(fs::last_write_time(prog("a.bin")), stamp);
    EXPECT_FALSE(fs::exists(prog("a.bin.new")));
    EXPECT_FALSE(fs::exists(prog("a.bin.old")));
    EXPECT_TRUE(fs::exists(prog("notes.txt.new")));
    EXPECT_FALSE(fs::exists(prog("tools")));  // unchanged folder entries are not made again
}

// Only changed entries are fetched, each with the run's one no-cache token and its path encoded;
// comments, markers and lines of other types are never fetched.
TEST_F(UpdateRunTest, OnlyChangedEntriesAreFetchedAndTheListIsStoredAfterwards) {
    const std::string same = Serve("same.bin", "unchanged");
    const std::string changed = Serve("tools/my tool+1.bin", "changed");
    ServeList(ListOf({"# file|comment.bin|1|x", "!file|marker.bin|1|x", "File|upper.bin|1|x",
                      "exe|other.bin|1|x", same, "dir|tools", changed}));
    WriteFile(prog("files.lst"), ListOf({same}));
    WriteFile(prog("same.bin"), "unchanged");
    for (const char* name : {"comment.bin", "marker.bin", "upper.bin", "other.bin"}) {
        Serve(name, "x");
    }

    const LoaderRun run = RunLoader();
    ASSERT_EQ(Kinds(run), "information") << run.err;
    EXPECT_EQ(run.messages[0].text, kInstalled);
    ASSERT_EQ(run.requests.size(), 2u);
    const std::string token = run.requests[0].substr(run.requests[0].find('='));
    EXPECT_EQ(run.requests[0], "/korvane/update/files.lst?no-cache" + token);
    // (Dots travel as they are: a percent-encoded dot is the same address.)
    EXPECT_EQ(run.requests[1], "/korvane/update/tools/my%20tool%2B1.bin?no-cache" + token);
    EXPECT_EQ(ReadFile(prog("tools/my tool+1.bin")), "changed");
    EXPECT_EQ(ReadFile(prog("files.lst")), test::ReadFile(root("files.lst")));
    for (const char* name : {"comment.bin", "marker.bin", "upper.bin", "other.bin"}) {
        EXPECT_FALSE(fs::exists(prog(name))) << name;
    }
}

TEST_F(UpdateRunTest, ReplacedFilesKeepTheirPermissionBits) {
    fs::create_directories(prog("tools"));
    WriteFile(prog("tools/tsmuxer"), "old tool");
    WriteFile(prog("private.dat"), "old data");
    ::chmod(prog("tools/tsmuxer").c_str(), 0750);
    ::chmod(prog("private.dat").c_str(), 0600);
    // New files: a script and an ELF program must run, anything else is only read.
    const std::string elf = ReadFile("/usr/bin/true");
    ServeList(ListOf({Serve("tools/tsmuxer", "new tool"), Serve("private.dat", "new data"),
                      Serve("fresh.dat", "a new file"),
                      Serve("tools/newtool", "#!/bin/sh\necho newtool ran\n"),
                      Serve("tools/newelf", elf), Serve("notes.txt", "#not a script")}));

    const LoaderRun run = RunLoader();
    ASSERT_EQ(Kinds(run), "information") << run.err;
    const auto mode = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(ReadFile(prog("tools/tsmuxer")), "new tool");
    EXPECT_EQ(mode(prog("tools/tsmuxer")), 0750u);
    EXPECT_EQ(mode(prog("private.dat")), 0600u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode(prog("fresh.dat")), 0644u & ~mask);
    EXPECT_EQ(mode(prog("notes.txt")), 0644u & ~mask);
    EXPECT_EQ(mode(prog("tools/newtool")), 0755u & ~mask);
    EXPECT_EQ(mode(prog("tools/newelf")), 0755u & ~mask);
    const test::RunResult script = test::Run({prog("tools/newtool")});
    EXPECT_EQ(script.exitCode, 0) << script.err;
    EXPECT_EQ(script.out, "newtool ran\n");
    EXPECT_EQ(test::Run({prog("tools/newelf")}).exitCode, 0);
}

// The list stored last is what says the installation is whole: when it cannot be written the
// run does not say "installed", and the stored list stays the old one.
TEST_F(UpdateRunTest, AListThatCannotBeStoredFailsTheUpdate) {
    const std::string old = ListOf({"file|a.bin|5|0"});
    WriteFile(prog("files.lst"), old);
    WriteFile(prog("a.bin"), "old a");
    fs::create_directories(prog("files.lst.new"));  // the new list cannot be written
    ServeList(ListOf({Serve("a.bin", "new a")}));

    const LoaderRun run = RunLoader();
    ASSERT_EQ(Kinds(run), "error") << run.err;
    EXPECT_EQ(run.messages[0].text,
              "An korvane Automatic Update as failed!\n"
              "Your installation may now be corrupted.\n"
              "Please close and restart korvane to attempt to fix the problem.\n"
              "If that does not work you should reinstall korvane from the setup file.");
    EXPECT_EQ(ReadFile(prog("files.lst")), old);
}

TEST_F(UpdateRunTest, AVersionAboveOneSendsTheUserToTheDownloadPage) {
    Settings({{"downloadpage", "https://example.org/get"}});
    const struct {
        const char* version;
        bool newInstallation;
    } cases[] = {{"1", false}, {"1.9", false}, {"2", true}, {"10", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Nothing else changed: the stored list holds the same file entry.
        const std::string entry = Serve("a.bin", "same");
        ServeList(ListOf({std::string("ver|korvane|") + c.version, entry}));
        WriteFile(prog("files.lst"), ListOf({entry}));
        WriteFile(prog("a.bin"), "same");

        const LoaderRun run = RunLoader();
        if (c.newInstallation) {
            ASSERT_EQ(Kinds(run), "information") << run.err;
            EXPECT_EQ(run.messages[0].text,
                      "A new version of korvane is available!\n"
                      "Please visit https://example.org/get to download it.");
        } else {
            EXPECT_TRUE(run.messages.empty()) << run.err;
        }
        EXPECT_EQ(Asked(run, "a.bin"), 0);
        EXPECT_EQ(ReadFile(prog("files.lst")), ListOf({entry}));  // never stored
    }
}

TEST_F(UpdateRunTest, WithAutoupdateOffItAsksOnceAndNoChangesNothing) {
    Settings({{"autoupdate", "0"}});
    ServeList(ListOf({Serve("a.bin", "new a"), "dir|more", Serve("b.bin", "new b")}));
    WriteFile(prog("a.bin"), "old a");

    LoaderRun run = RunLoader("n\n");
    ASSERT_EQ(Kinds(run), "question") << run.err;
    EXPECT_EQ(run.messages[0].text,
              "A new version of korvane is available!\nDo you want to update now?");
    EXPECT_EQ(run.requests.size(), 1u);
    EXPECT_EQ(ReadFile(prog("a.bin")), "old a");
    EXPECT_FALSE(fs::exists(prog("more")));
    EXPECT_FALSE(fs::exists(prog("files.lst")));

    run = RunLoader("y\n");
    ASSERT_EQ(Kinds(run), "question,information") << run.err;
    EXPECT_EQ(run.messages[1].text, kInstalled);
    EXPECT_EQ(ReadFile(prog("a.bin")), "new a");
    EXPECT_EQ(ReadFile(prog("b.bin")), "new b");
    EXPECT_TRUE(fs::is_directory(prog("more")));

    // Nothing changed any more: no question.
    run = RunLoader("y\n");
    EXPECT_TRUE(run.messages.empty()) << run.err;
}

TEST_F(UpdateRunTest, FolderEntriesMakeFoldersAndAnExistingOnePassesSilently) {
    fs::create_directories(prog("tools"));
    WriteFile(prog("tools/keep.txt"), "mine");
    ServeList(ListOf({"dir|tools", "dir|fonts", "dir|fonts\\cjk|ignored|fields",
                      Serve("fonts/cjk/a.ttf", "font")}));

    const LoaderRun run = RunLoader();
    ASSERT_EQ(Kinds(run), "information") << run.err;
    EXPECT_EQ(run.messages[0].text, kInstalled);
    EXPECT_EQ(ReadFile(prog("tools/keep.txt")), "mine");
    EXPECT_EQ(ReadFile(prog("fonts/cjk/a.ttf")), "font");
}

// A file that cannot be put in place (here a folder holds its name) fails the update after the
// downloads: files swapped before it stay swapped, the folder is left as it is, and the stored
// list stays old so that the next run tries again.
TEST_F(UpdateRunTest, AFileThatCannotBePutInPlaceFailsTheUpdateAndKeepsTheOldList) {
    fs::create_directories(prog("tools"));
    WriteFile(prog("tools/tsmuxer"), "mine");
    WriteFile(prog("a.bin"), "old a");
    const std::string old = ListOf({"file|a.bin|5|0"});
    WriteFile(prog("files.lst"), old);
    ServeList(ListOf({Serve("a.bin", "new a"), Serve("tools", "a file")}));

    const LoaderRun run = RunLoader();
    ASSERT_EQ(Kinds(run), "error") << run.err;
    EXPECT_EQ(run.messages[0].text,
              "An korvane Automatic Update as failed!\n"
              "Your installation may now be corrupted.\n"
              "Please close and restart korvane to attempt to fix the problem.\n"
              "If that does not work you should reinstall korvane from the setup file.");
    EXPECT_EQ(ReadFile(prog("a.bin")), "new a");
    EXPECT_EQ(ReadFile(prog("tools/tsmuxer")), "mine");
    EXPECT_FALSE(fs::exists(prog("tools.new")));
    EXPECT_FALSE(fs::exists(prog("tools.old")));
    EXPECT_EQ(ReadFile(prog("files.lst")), old);
}

// A download that is not the file the list names fails the whole update: the warning says
// which file and why, nothing is swapped (not even the files that arrived well), no ".new" file
// stays behind and the stored list stays the old one.
TEST_F(UpdateRunTest, ABadDownloadFailsTheUpdateAndNothingIsSwapped) {
    const struct {
        const char* name;
        std::function<std::string()> serveB;  // serves b.bin its way, returns its entry
        const char* why;
    } cases[] = {
        {"wrong size",
         [this] {
             Serve("b.bin", "new b");
             return "file|b.bin|6|" + test::Md5Hex("new b");
         },
         "b.bin: 5 bytes arrived where the update list names 6."},
        {"longer than named",
         [this] {
             Serve("b.bin", "new b");
             return "file|b.bin|3|" + test::Md5Hex("new");
         },
         "b.bin: more than 3 bytes arrived where the update list names 3."},
        {"wrong digest",
         [this] {
             const std::string entry = Serve("b.bin", "new b");
             WriteFile(root("b.bin"), "bad b");
             return entry;
         },
         "b.bin: the file that arrived is not the one the update list names (its MD5 digest "
         "differs)."},
        {"missing on the server",
         [this] {
             const std::string entry = Serve("b.bin", "new b");
             fs::remove(root("b.bin"));
             return entry;
         },
         "b.bin: not found on the update server"},
        {"missing, its error page longer than the file",
         [this] {
             const std::string entry = Serve("b.bin", "b");
             fs::remove(root("b.bin"));
             return entry;
         },
         "b.bin: not found on the update server"},
        {"connection closed halfway",
         [this] {
             const std::string entry = Serve("b.bin", std::string(300000, 'b'));
             WriteFile(root("b.bin.halfway"), "");
             return entry;
         },
         "b.bin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"b.bin", "b.bin.halfway"}) {
            fs::remove(root(name));
        }
        const std::string old = ListOf({"file|a.bin|5|0"});
        WriteFile(prog("files.lst"), old);
        WriteFile(prog("a.bin"), "old a");
        WriteFile(prog("b.bin"), "old b");
        ServeList(ListOf({Serve("a.bin", "new a"), c.serveB()}));

        const LoaderRun run = RunLoader();
        ASSERT_EQ(Kinds(run), "warning") << run.err;
        EXPECT_EQ(run.messages[0].text.substr(0, kCouldNotDownload.size()), kCouldNotDownload);
        EXPECT_NE(run.messages[0].text.find(c.why, kCouldNotDownload.size()), std::string::npos)
            << run.messages[0].text;
        EXPECT_EQ(ReadFile(prog("a.bin")), "old a");
        EXPECT_EQ(ReadFile(prog("b.bin")), "old b");
        for (const char* name : {"a.bin.new", "b.bin.new", "a.bin.old", "b.bin.old"}) {
            EXPECT_FALSE(fs::exists(prog(name))) << name;
        }
        EXPECT_EQ(ReadFile(prog("files.lst")), old);
        EXPECT_EQ(run.err.find("QIODevice"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace korvane
