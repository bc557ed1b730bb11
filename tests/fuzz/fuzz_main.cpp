// One libFuzzer program per target: KORVANE_FUZZ_TARGET names the function of fuzz_targets.h.

#include "fuzz_targets.h"

#define KORVANE_STRING2(x) #x
#define KORVANE_STRING(x) KORVANE_STRING2(x)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const korvane::fuzz::Target target =
        korvane::fuzz::TargetNamed(KORVANE_STRING(KORVANE_FUZZ_TARGET));
    target(data, size);
    return 0;
}
