/*
 * Hands the arguments to SpawnDetached and drops its result.
 */
#include "start_process.h"

#include "spawn.h"

namespace korvane {

void startprocess(const std::vector<std::string>& argv) {
    SpawnDetached(argv);
}

}  // namespace korvane
