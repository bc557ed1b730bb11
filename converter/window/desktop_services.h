#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// What the main window asks of the desktop: message boxes, the folder and file dialogs and
// opening a web page. The Qt implementation shows the real thing; tests answer in its place.
class DesktopServices {
  public:
    enum class Icon { stop, exclamation, information, question };
    enum class Answer { ok, yes, no };
    // A critical message: stop icon, OK. A warning: exclamation, OK. Information: OK. A
    // question: Yes and No with Yes the default, under any of the icons; a question whose Yes
    // loses work (deleting sources, quitting a running job) has No as its default, so that a
    // stray Enter keeps everything.
    struct Style {
        Icon icon;
        bool yesNo;
        bool noByDefault;
    };
    static constexpr Style kCritical{Icon::stop, false, false};
    static constexpr Style kWarning{Icon::exclamation, false, false};
    static constexpr Style kInformation{Icon::information, false, false};
    static constexpr Style kQuestion{Icon::question, true, false};
    static constexpr Style kDangerousQuestion{Icon::exclamation, true, true};

    // Every box carries the application title.
    static constexpr const char* kTitle = "korvane by Orvik";

    virtual ~DesktopServices() = default;

    virtual Answer MsgBox(const std::string& text, Style style) = 0;
    // The chosen folder without a trailing "/" (the root stays "/"), or nothing when cancelled.
    virtual std::optional<std::string> BrowseForFolder() = 0;
    // The chosen source file, or "" when cancelled.
    virtual std::string BrowseForSourceFile() = 0;
    // The chosen source files (several may be picked at once), or none when cancelled.
    virtual std::vector<std::string> BrowseForSourceFiles() {
        std::string file = BrowseForSourceFile();
        if (file.empty()) {
            return {};
        }
        return {std::move(file)};
    }
    // Opens a web page in the desktop's browser; true when it was handed over.
    virtual bool ShellOpen(const std::string& address) = 0;
};

// The desktop's own dialogs, owned by the application's active window.
// The dialogs open where the user last chose something, or in the home folder.
class QtDesktopServices : public DesktopServices {
  public:
    Answer MsgBox(const std::string& text, Style style) override;
    std::optional<std::string> BrowseForFolder() override;
    std::string BrowseForSourceFile() override;
    std::vector<std::string> BrowseForSourceFiles() override;
    bool ShellOpen(const std::string& address) override;

    // Where the next dialog opens.
    std::string startFolder() const;

  private:
    std::string lastFolder_;
};

}  // namespace korvane
