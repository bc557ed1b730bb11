#pragma once

// Small helpers shared by every test program: a scratch folder, running a real program and
// capturing what it prints, making media with ffmpeg, reading and writing whole files.

#include <string>
#include <vector>

namespace korvane::test {

// A fresh folder under the temp folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;  // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the given bytes on its standard input and waits for it.
RunResult Run(const std::vector<std::string>& argv, const std::string& input = {});

// The test's own state folder (XDG_STATE_HOME), fresh for every test and removed after it:
// korvane's output record and job logs of whatever the test runs go there.
std::string StateHome();

// Paths of the built program folder, tool folder and test-program folder.
std::string BinDir();
std::string ToolsDir();
std::string TestBinDir();
std::string ToolPath(const std::string& name);

// Runs /usr/bin/ffmpeg with "-hide_banner -loglevel error -y" and the given arguments; true when
// it exited 0. Failures print ffmpeg's message to the test log.
bool Ffmpeg(const std::vector<std::string>& args);
// ffprobe -v error -of default=nw=1 with the given arguments: its standard output.
std::string Ffprobe(const std::vector<std::string>& args);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace korvane::test
