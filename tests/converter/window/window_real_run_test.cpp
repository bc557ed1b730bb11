// The window running two queued jobs with the real pipeline and the real tool kit.

#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "tests/converter/window/window_test_support.h"
#include "tests/support/test_media.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class RealRunTest : public test::WindowTest {
  protected:
    RealRunTest() {
        // The program folder's tools are the built ones.
        fs::remove(dir_.file("program/tools/tsmuxer"));
        for (const auto& entry : fs::directory_iterator(test::ToolsDir())) {
            const std::string tool = dir_.file("program/tools/") + entry.path().filename().string();
            fs::remove(tool);  // the stand-ins of the window tests make way for the real tools
            // The canonical path is absolute. A relative target would be looked up from the folder
            // that holds the link and not from the test's working directory.
            fs::create_symlink(fs::canonical(entry.path()), tool);
        }
    }
};

TEST_F(RealRunTest, TwoFilmsConvertOneAfterTheOther) {
    auto window = StartInstalled();
    const MainWindowControls& ui = window->controls();
    std::map<std::string, std::vector<std::string>> statuses;
    std::vector<bool> stopEnabledWhileMuxing;
    window->onRowChanged = [&](int position, int column, const std::string& text) {
        if (column == colStatus) {
            statuses[window->queue().keyAt(position)].push_back(text);
            // The buttons are read at the moment the status changes, because they are different
            // again once the job ends. One entry per film is expected.
            if (text == "Muxing") {
                stopEnabledWhileMuxing.push_back(
                    ui.stopbtn->isEnabled() && ui.stopall->isEnabled() &&
                    ui.pausebtn->isEnabled() && !ui.clearall->isEnabled());
            }
        }
    };
    std::vector<std::string> keys;
    for (const char* name : {"one.mkv", "two.mkv"}) {
        std::filesystem::copy_file(test::MediaFile("small.mkv"), src(name));
        // The key is taken straight out of the result, so adding the file has to succeed.
        keys.push_back(*doaddfile(window->queue(), src(name), window->snapshot(), false));
    }
    window->flushqueue();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !window->isrunning() && ui.clearall->isEnabled(); }, 30000));

    const std::vector<std::string> expected = {"Processing", "Muxing", "Checking Output",
                                               "Completed"};
    for (const std::string& key : keys) {
        EXPECT_EQ(statuses[key], expected) << key;
    }
    EXPECT_EQ(stopEnabledWhileMuxing, (std::vector<bool>{true, true}));
    EXPECT_FALSE(ui.stopbtn->isEnabled());
    EXPECT_FALSE(ui.queuetimer->isActive());
    for (const char* name : {"one.mpg", "two.mpg"}) {
        // Decodes the whole film to ffmpeg's null output, which writes nothing; -xerror makes a
        // decoding error fail the command, so a film that merely exists is not enough.
        EXPECT_TRUE(test::Ffmpeg({"-xerror", "-i", dest() + "/" + name, "-f", "null", "-"}))
            << name;
    }
    // Neither job may leave working files behind, even though both used the same temp folder.
    EXPECT_TRUE(fs::is_empty(temp()));
}

}  // namespace
}  // namespace korvane
