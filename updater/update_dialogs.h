#pragma once

// How the updater speaks to the user. loader has no window of its own: on a desktop each message
// is a box brought to the front; without a display it is written to the terminal, and the
// question is answered there. Tests answer through the terminal form.

#include <string>

namespace korvane {

class UpdateDialogs {
  public:
    enum class Icon { error, warning, information, question };
    // Every box carries the updater's name.
    static constexpr const char* kTitle = "korvane Automatic Update";

    virtual ~UpdateDialogs() = default;
    // A message with OK.
    virtual void MsgBox(const std::string& text, Icon icon) = 0;
    // A question with Yes and No, Yes the default; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
};

// Message boxes in front of the other windows.
class QtUpdateDialogs : public UpdateDialogs {
  public:
    void MsgBox(const std::string& text, Icon icon) override;
    bool AskYesNo(const std::string& text) override;
};

// Each message on standard error as "[kind] text" (its lines as they are); the question reads
// one line from standard input, "y" or "yes" meaning Yes and anything else, or nothing, No.
class TerminalUpdateDialogs : public UpdateDialogs {
  public:
    void MsgBox(const std::string& text, Icon icon) override;
    bool AskYesNo(const std::string& text) override;
};

}  // namespace korvane
