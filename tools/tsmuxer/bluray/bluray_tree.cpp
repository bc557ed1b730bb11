/*
 * Builds the folder skeleton of a disc tree and writes database files into it. The constructor
 * first refuses a root that already holds one of the two top folders, then creates the folders.
 * Each folder made and each file opened by writeFile is recorded in a list, and abandon() deletes
 * from those lists alone, so earlier content of the root stays.
 */
#include "bluray/bluray_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mux_error.h"

namespace tsmuxer {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

BlurayTree::BlurayTree(std::string root) : root_(std::move(root)) {
    // "out//" becomes "out", while a root of "/" alone keeps its slash.
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
    for (const char* top : {"/BDMV", "/CERTIFICATE"}) {
        if (Exists(root_ + top)) {
            throw MuxError("\"" + root_ + "\" already holds a disc tree (" + (top + 1) +
                           "); remove it or choose another output folder");
        }
    }
    try {
        if (!Exists(root_)) {
            makeFolder(root_);
        }
        // Parents stand before their children: mkdir makes one level only, and abandon() relies on
        // this order when it walks the list backwards.
        for (const char* sub :
             {"/BDMV", "/BDMV/PLAYLIST", "/BDMV/CLIPINF", "/BDMV/STREAM", "/BDMV/AUXDATA",
              "/BDMV/BDJO", "/BDMV/JAR", "/BDMV/META", "/BDMV/BACKUP", "/BDMV/BACKUP/PLAYLIST",
              "/BDMV/BACKUP/CLIPINF", "/BDMV/BACKUP/BDJO", "/CERTIFICATE", "/CERTIFICATE/BACKUP"}) {
            makeFolder(root_ + sub);
        }
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the folders made so far
        // are removed here.
        abandon();
        throw;
    }
}

std::string BlurayTree::ClipName(int clip) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d", clip);
    return name;
}

std::string BlurayTree::clipPath(int clip) const {
    return root_ + "/BDMV/STREAM/" + ClipName(clip) + ".m2ts";
}

void BlurayTree::makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        throw MuxError("cannot create the folder \"" + path + "\": " + std::strerror(errno));
    }
    folders_.push_back(path);
}

void BlurayTree::writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // O_EXCL turns an existing file into an error, so nothing is overwritten and files_ gets only
    // files created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw MuxError("cannot create \"" + path + "\": " + std::strerror(errno));
    }
    // Recorded before the first byte is written, so that abandon() also removes a half-written
    // file.
    files_.push_back(path);
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked; the loop resumes at done.
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            throw MuxError("cannot write \"" + path + "\": " + std::strerror(error));
        }
        done += size_t(put);
    }
    if (::close(fd) != 0) {
        throw MuxError("cannot write \"" + path + "\": " + std::strerror(errno));
    }
}

void BlurayTree::writeDatabaseFile(const std::string& relative, const std::vector<uint8_t>& bytes,
                                   bool backup) {
    writeFile(root_ + "/BDMV/" + relative, bytes);
    if (backup) {
        writeFile(root_ + "/BDMV/BACKUP/" + relative, bytes);
    }
}

void BlurayTree::abandon() {
    for (const auto& file : files_) {
        ::unlink(file.c_str());
    }
    files_.clear();
    // Newest first, so that each folder is empty when its turn comes; a folder that is not
    // (someone else put a file there meanwhile) stays.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        ::rmdir(it->c_str());
    }
    folders_.clear();
}

}  // namespace tsmuxer
