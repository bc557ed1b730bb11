// The job's private work folder: how it is made, what its removal reaches and which leftovers a
// later job may take away.

#include "converter/job/work_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "converter/job/worker.h"
#include "file_snapshot.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolder, IsPrivateAndItsRemovalNeverFollowsALink) {
    test::TempDir temp;
    test::WriteFile(temp.file("user.mkv"), "keep");
    fs::create_directories(temp.file("user-folder"));
    test::WriteFile(temp.file("user-folder/inside"), "keep");

    WorkFolder folder;
    ASSERT_TRUE(folder.create(temp.path()));
    EXPECT_EQ(fs::path(folder.path()).parent_path(), temp.path());
    struct stat info {};
    ASSERT_EQ(::stat(folder.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    // Links to a file and a folder of the user's, as a tool or a hostile name could leave.
    fs::create_symlink(temp.file("user.mkv"), folder.path() + "/film.ts");
    fs::create_symlink(temp.file("user-folder"), folder.path() + "/sub");
    test::WriteFile(folder.path() + "/film.meta", "temp");
    const std::string path = folder.path();
    folder.remove();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(test::ReadFile(temp.file("user.mkv")), "keep");
    EXPECT_EQ(test::ReadFile(temp.file("user-folder/inside")), "keep");
    folder.remove();  // twice is harmless
}

// A process that holds the lock of a work folder, standing for another running korvane.
class LockHolder {
  public:
    explicit LockHolder(const std::string& lock) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lock.c_str(), O_RDWR);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        holding_ = ok == '1';
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

TEST(WorkFolder, OnlyLeftoversNobodyOwnsAreRemoved) {
    test::TempDir temp;
    const auto leftover = [&](const std::string& name, bool withLock) {
        const std::string folder = temp.file(name);
        fs::create_directories(folder);
        test::WriteFile(folder + "/film.ts", "temp");
        if (withLock) {
            test::WriteFile(folder + "/" + std::string(kWorkFolderLock),
                            std::string(kWorkFolderSignature));
        }
        return folder;
    };
    // A killed job's folder: its signed lock file present, nobody holding it.
    const std::string killed = leftover(".korvane-work.killed", true);
    // Another korvane's running job.
    const std::string otherRunning = leftover(".korvane-work.other", true);
    LockHolder other(otherRunning + "/" + std::string(kWorkFolderLock));
    ASSERT_TRUE(other.holding());
    // A folder just made by another korvane that has not taken its lock yet.
    const std::string fresh = leftover(".korvane-work.fresh1", false);
    // This process's own running job.
    WorkFolder mine;
    ASSERT_TRUE(mine.create(temp.path()));
    // Names that only look alike, and a link under a work folder's name.
    const std::string user = leftover("korvane-work.user", true);
    fs::create_directories(temp.file("elsewhere"));
    test::WriteFile(temp.file("elsewhere/" + std::string(kWorkFolderLock)), "");
    test::WriteFile(temp.file("elsewhere/keep"), "keep");
    fs::create_directory_symlink(temp.file("elsewhere"), temp.file(".korvane-work.link"));

    EXPECT_EQ(RemoveStaleWorkFolders(temp.path()), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(otherRunning + "/film.ts"));
    EXPECT_TRUE(fs::exists(fresh + "/film.ts"));
    EXPECT_TRUE(fs::exists(mine.path() + "/" + std::string(kWorkFolderLock)));
    EXPECT_TRUE(fs::exists(user + "/film.ts"));
    EXPECT_EQ(test::ReadFile(temp.file("elsewhere/keep")), "keep");
    EXPECT_TRUE(fs::is_symlink(temp.file(".korvane-work.link")));
}

TEST(WorkFolder, AUsersFilesAndFoldersWithKorvanesNamesAreNeverTouched) {
    test::TempDir temp;
    const auto photos = [&](const std::string& name) {
        fs::create_directories(temp.file(name));
        test::WriteFile(temp.file(name + "/photo.jpg"), "a photo");
        return temp.file(name);
    };
    const auto age = [](const std::string& path, int seconds) {
        const std::time_t when = std::time(nullptr) - seconds;
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    };
    age(photos(".korvane-work.mine"), 2 * 60 * 60);    // no lock, two hours old
    age(photos(".korvane-work.abc123"), 2 * 60 * 60);  // a work folder's very name shape
    // A lock file that nobody holds, but not korvane's: empty, or the user's own text.
    test::WriteFile(photos(".korvane-work.old") + "/" + std::string(kWorkFolderLock), "");
    test::WriteFile(photos(".korvane-work.xyz789") + "/" + std::string(kWorkFolderLock),
                    "my lock\n");
    // The signature in a link to a file elsewhere proves nothing.
    test::WriteFile(temp.file("signed"), std::string(kWorkFolderSignature));
    fs::create_symlink(temp.file("signed"),
                       photos(".korvane-work.lnk123") + "/" + std::string(kWorkFolderLock));
    test::WriteFile(temp.file(".korvane.write.test"), "the user's");
    const test::FileSnapshot before = test::Snapshot(temp.path());

    EXPECT_EQ(RemoveStaleWorkFolders(temp.path()), 0);
    EXPECT_TRUE(Form1::CanWriteFolder(temp.path()));
    EXPECT_EQ(test::Snapshot(temp.path()), before);
}

}  // namespace
}  // namespace korvane
