// libFuzzer entry point of one target, chosen at build time (TSMUXER_FUZZ_TARGET).

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsmuxer_fuzz::RunTarget(TSMUXER_FUZZ_TARGET, data, size);
    return 0;
}
