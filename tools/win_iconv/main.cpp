// win_iconv: converts a text file from a Windows code page to UTF-8 on standard output, for
// the converter's subtitle step: "-f CODEPAGE -t UTF-8 FILE".

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "code_page_names.h"
#include "input_stream.h"
#include "tool_error.h"
#include "tool_main.h"
#include "utf8_conversion.h"

namespace {

using namespace korvane::tools;

// The text RunTool receives through ToolInfo; its exit statuses 0 and 1 are the kExitDone and
// kExitWarnings that Convert returns.
constexpr char kHelp[] =
    "Usage: win_iconv -f CODEPAGE -t UTF-8 FILE\n"
    "\n"
    "Writes the text of FILE (\"-\" for standard input) in UTF-8 to standard output, without a\n"
    "byte-order mark.\n"
    "\n"
    "  -f CODEPAGE  the encoding of FILE: a Windows code page (CP874, CP932, CP936, CP949,\n"
    "               CP950, CP1250 to CP1258, windows-1252 and the like), CP1200 for UTF-16\n"
    "               with or without byte-order mark, UTF8, or any name iconv knows\n"
    "  -t UTF-8     the output encoding; only UTF-8\n"
    "  --help       this text\n"
    "\n"
    "Bytes that are not valid in CODEPAGE become U+FFFD.\n"
    "Exit status: 0 done, 1 done with replaced bytes, 2 failed (the reason on standard "
    "error).\n";

// A write to a pipe may take only part of the text, so the loop goes on from the first byte not
// yet taken: of 100000 bytes, 65536 written leave 34464 for the next call.
void WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so ENOSPC supplies the reason; treating it as a failure
        // also keeps the loop from spinning without progress.
        if (put <= 0) {
            throw ToolError("cannot write standard output: " +
                            SystemMessage(put < 0 ? errno : ENOSPC));
        }
        done += size_t(put);
    }
}

int Convert(const CommandLine& line) {
    RequireArguments(line, 1, "one FILE");
    if (!line.has("-f")) {
        throw UsageError("-f CODEPAGE is required");
    }
    const std::string target = line.text("-t", "UTF-8");
    if (!IsUtf8Name(target)) {
        throw UsageError("only UTF-8 output is supported, not \"" + target + "\"");
    }
    const SourceEncoding encoding = ResolveCodePage(line.text("-f"));

    // The whole input is gathered first: ConvertToUtf8 looks at the start of the text for the byte
    // order, and a character split between two 64 KiB blocks would otherwise look damaged.
    InputStream input(line.arguments()[0]);
    std::string bytes;
    char block[65536];
    for (size_t got; (got = input.read(block, sizeof block)) > 0;) {
        bytes.append(block, got);
    }
    const Utf8Result result = ConvertToUtf8(bytes, encoding);
    // The text goes out before the count of replacements is looked at, so exit status 1 still
    // comes with the complete output.
    WriteAll(result.text);
    if (result.replaced > 0) {
        std::fprintf(stderr, "win_iconv: %llu invalid byte sequences replaced by U+FFFD\n",
                     static_cast<unsigned long long>(result.replaced));
        return kExitWarnings;
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed reader should give a message, not a silent death by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    const ToolInfo info{"win_iconv", kHelp, {{"-f"}, {"-t"}}};
    return RunTool(argc, argv, info, Convert);
}
