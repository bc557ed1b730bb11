/*
 * Prints job statuses, log paths and tool progress to one stream. On a terminal the progress bar
 * stays on an unfinished line, so the other output erases it first and then resets the last value,
 * which makes the next progress call draw again.
 */
#include "converter/batch/terminal_report.h"

#include <unistd.h>

#include "common/printable_text.h"

namespace korvane {

TerminalReport::TerminalReport(FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}

void TerminalReport::clearBar() {
    if (barShown_) {
        std::fputs("\r\033[K", out_);
        barShown_ = false;
    }
}

void TerminalReport::status(const std::string& file, const std::string& text,
                            const std::string& reason) {
    clearBar();
    // A name, status or reason holding a line break or a terminal control cannot forge a line.
    std::fprintf(out_, "%s: %s\n", PrintableText(file).c_str(), PrintableText(text).c_str());
    if (!reason.empty()) {
        std::fprintf(out_, "  reason: %s\n", PrintableText(reason).c_str());
    }
    std::fflush(out_);
    // No progress value equals -1, so the next call is shown even if its value and note are
    // unchanged.
    lastValue_ = -1;
}

void TerminalReport::log(const std::string& path) {
    clearBar();
    std::fprintf(out_, "  log: %s\n", PrintableText(path).c_str());
    std::fflush(out_);
    lastValue_ = -1;
}

void TerminalReport::progress(int value, const std::string& note) {
    if (value == lastValue_ && note == lastNote_) {
        return;
    }
    const std::string suffix = note.empty() ? ""
                               : terminal_  ? "  " + PrintableText(note)
                                            : " (" + PrintableText(note) + ")";
    if (terminal_) {
        constexpr int kWidth = 40;
        // Integer division rounds down: 37 gives 14 "#" and 26 "-". The value must lie in 0 to
        // 100, or one of the two lengths turns negative before its size_t cast.
        const int filled = value * kWidth / 100;
        std::fprintf(out_, "\r[%s%s] %3d%%%s\033[K", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kWidth - filled), '-').c_str(), value, suffix.c_str());
        barShown_ = true;
    } else if (lastValue_ < 0 || value / 10 != lastValue_ / 10 || value == 100) {
        // Elsewhere (a log file, a pipe): a line every ten percent.
        std::fprintf(out_, "progress %d%%%s\n", value, suffix.c_str());
    }
    // The bar ends without a newline, so buffered output could hold it back.
    std::fflush(out_);
    // Stored even when no line was printed: off a terminal, 38 then 41 prints, 41 then 45 does
    // not.
    lastValue_ = value;
    lastNote_ = note;
}

}  // namespace korvane
