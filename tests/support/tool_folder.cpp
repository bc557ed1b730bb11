/*
 * Fills a test's own tools directory with links to the built tools, except where the test wants a
 * tool gone or scripted.
 */
#include "tool_folder.h"

#include <sys/stat.h>

#include <filesystem>

namespace korvane::test {

std::string ToolFolder(const TempDir& dir, const std::map<std::string, std::string>& replaced) {
    namespace fs = std::filesystem;
    const std::string tools = dir.file("tools");
    fs::create_directories(tools);
    for (const auto& entry : fs::directory_iterator(ToolsDir())) {
        const std::string name = entry.path().filename().string();
        // Replaced names get no link, because the WriteFile below could then write through it into
        // the built tool.
        if (!replaced.count(name)) {
            fs::create_symlink(fs::canonical(entry.path()), tools + "/" + name);
        }
    }
    for (const auto& [name, body] : replaced) {
        if (!body.empty()) {
            WriteFile(tools + "/" + name, "#!/bin/sh\n" + body + "\n");
            ::chmod((tools + "/" + name).c_str(), 0755);
        }
    }
    return tools;
}

}  // namespace korvane::test
