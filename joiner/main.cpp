// catenor: joins the numbered segments of a TS recording into one file for korvane.
//   catenor FIRST_SEGMENT OUTPUT PROGRESS_FILE
// The progress file (may be "") grows by " N" each time the whole percentage changes.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/system_helpers.h"
#include "joiner/segment_joiner.h"

namespace {

constexpr const char* kNotice =
    "TS Joiner by Orvik\nThis program is intended for use by korvane not on its own!";

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// The message box lives in a module of its own, loaded only here, so that a join never loads
// the windowing libraries.
bool ShowNoticeBox() {
    const std::string module = korvane::ProgramFolder() + "/libcatenor_notice.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return false;
    }
    using ShowFn = int (*)(const char*, const char*);
    auto show = reinterpret_cast<ShowFn>(::dlsym(handle, "catenor_show_notice"));
    return show && show("catenor", kNotice) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    const std::string output = argc > 2 ? argv[2] : "";
    const std::string progress = argc > 3 ? argv[3] : "";

    if (first.empty() || output.empty()) {
        if (!HasDisplay() || !ShowNoticeBox()) {
            std::fprintf(stderr, "%s\n", kNotice);
        }
        return 2;
    }

    const korvane::JoinResult result = korvane::JoinSegments(first, output, progress);
    if (result.refused) {
        std::fprintf(stderr,
                     "catenor: the output or progress file is one of the segments; "
                     "nothing was written\n");
        return 1;
    }
    if (result.notfile) {
        std::fprintf(stderr,
                     "catenor: the output or progress path is not a regular file; it was left "
                     "as it was and nothing was written\n");
        return 1;
    }
    if (result.written != result.total) {
        std::fprintf(stderr, "catenor: joined %.0f of %.0f bytes; the output was not written\n",
                     result.written, result.total);
        return 1;
    }
    if (!result.placed) {
        std::fprintf(stderr, "catenor: cannot write the output\n");
        return 1;
    }
    return 0;
}
