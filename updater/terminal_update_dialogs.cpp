/*
 * Writes the updater's messages and questions to standard error and reads answers from standard
 * input, for runs without a display. AskYesNo blocks until a line or the end of input arrives.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/text_helpers.h"
#include "updater/update_dialogs.h"

namespace korvane {

namespace {

const char* KindOf(UpdateDialogs::Icon icon) {
    switch (icon) {
        case UpdateDialogs::Icon::error:
            return "error";
        case UpdateDialogs::Icon::warning:
            return "warning";
        case UpdateDialogs::Icon::information:
            return "information";
        case UpdateDialogs::Icon::question:
            return "question";
    }
    return "information";
}

}  // namespace

void TerminalUpdateDialogs::MsgBox(const std::string& text, Icon icon) {
    std::fprintf(stderr, "[%s] %s\n", KindOf(icon), text.c_str());
    std::fflush(stderr);
}

bool TerminalUpdateDialogs::AskYesNo(const std::string& text) {
    std::fprintf(stderr, "[question] %s\n(y/n) ", text.c_str());
    std::fflush(stderr);
    std::string answer;
    const bool answered = static_cast<bool>(std::getline(std::cin, answer));
    if (!answered || !::isatty(STDIN_FILENO)) {
        std::fputc('\n', stderr);  // no echo of a typed line end to end the prompt
    }
    // End of input counts as no, so a run with nobody to answer agrees to nothing.
    if (!answered) {
        return false;
    }
    // Case and surrounding spaces do not matter; an empty line or any other word means no.
    answer = ToLower(TrimSpaces(answer));
    return answer == "y" || answer == "yes";
}

}  // namespace korvane
