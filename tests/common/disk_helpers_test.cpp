#include "common/disk_helpers.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

// A small tmpfs of its own, when this process may mount one (root in CI).
class SmallTmpfs {
  public:
    SmallTmpfs() {
        path_ = dir_.file("mnt");
        std::filesystem::create_directory(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

  private:
    test::TempDir dir_;
    std::string path_;
    bool mounted_ = false;
};

TEST(Disks, DriveAndFileSystemOfThisMachinesMounts) {
    EXPECT_EQ(DriveOf("/"), "/");
    EXPECT_EQ(DriveOf("/proc/self/status"), "/proc");
    EXPECT_EQ(FileSystemOf("/proc/self/status"), "PROC");
    EXPECT_EQ(DriveOf("/sys/kernel"), "/sys");
    EXPECT_EQ(FileSystemOf("/sys"), "SYSFS");
    // The root file system: whatever it is, it has a name in capitals.
    const std::string root = FileSystemOf("/");
    ASSERT_FALSE(root.empty());
    for (char c : root) {
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << root;
    }
}

TEST(Disks, SmallTmpfsIsItsOwnDriveWithItsOwnFreeSpace) {
    SmallTmpfs tmpfs;
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string inside = tmpfs.path() + "/not/yet/made/file.ts";
    EXPECT_EQ(DriveOf(inside), tmpfs.path());  // the nearest existing ancestor decides
    EXPECT_EQ(FileSystemOf(inside), "TMPFS");
    const double free = FreeDiskSpace(inside);
    EXPECT_GT(free, 0);
    EXPECT_LE(free, 1024.0 * 1024.0);
    test::WriteFile(tmpfs.path() + "/fill", std::string(512 * 1024, 'x'));
    EXPECT_LT(FreeDiskSpace(tmpfs.path()), free);
}

TEST(Disks, FreeSpaceOfTheTempFolderIsRealAndARelativePathWorks) {
    test::TempDir dir;
    const double free = FreeDiskSpace(dir.path());
    EXPECT_GT(free, 0);
    EXPECT_NE(free, kUnknownFreeSpace);
    // The same drive as the working folder: other tests write to it meanwhile, so the two
    // readings may differ by what they wrote in between.
    EXPECT_NEAR(FreeDiskSpace("relative/missing/path"), FreeDiskSpace("."), 1024.0 * 1024 * 1024);
}

}  // namespace
}  // namespace korvane
