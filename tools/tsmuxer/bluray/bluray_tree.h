#pragma once

// The folder tree of a Blu-ray/AVCHD disc below the output folder:
//   BDMV/index.bdmv, BDMV/MovieObject.bdmv, BDMV/PLAYLIST/00000.mpls,
//   BDMV/CLIPINF/NNNNN.clpi, BDMV/STREAM/NNNNN.m2ts (from 00001),
//   BDMV/BACKUP/ with copies of the database files in the same sub-folders,
//   BDMV/AUXDATA, BDMV/BDJO, BDMV/JAR, BDMV/META (empty), CERTIFICATE/BACKUP.
// It never writes into an existing tree, and removes what it made when the run fails.

#include <cstdint>
#include <string>
#include <vector>

namespace tsmuxer {

class BlurayTree {
  public:
    // Creates the folders; throws MuxError when `root` already holds a BDMV or CERTIFICATE
    // folder or a folder cannot be made.
    explicit BlurayTree(std::string root);

    // "ROOT/BDMV/STREAM/00003.m2ts" for clip 3.
    std::string clipPath(int clip) const;
    // "00003".
    static std::string ClipName(int clip);

    // Writes `bytes` as BDMV/`relative`, and a copy under BDMV/BACKUP when `backup`.
    void writeDatabaseFile(const std::string& relative, const std::vector<uint8_t>& bytes,
                           bool backup);

    // Removes every file and folder this run made (after a failure).
    void abandon();

  private:
    void makeFolder(const std::string& path);
    void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

    std::string root_;
    std::vector<std::string> folders_;  // made by this run, in order of making
    std::vector<std::string> files_;
};

}  // namespace tsmuxer
