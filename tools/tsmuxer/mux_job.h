#pragma once

// One mux run: the description's streams read, rewritten and interleaved into a transport
// stream file (or its split parts), with progress lines on `out` and any failure on `err`.

#include <ostream>
#include <string>

namespace tsmuxer {

// Returns the exit status: 0 on success, 1 on any failure (the partial output is removed).
int RunMux(const std::string& descriptionPath, const std::string& outputPath, std::ostream& out,
           std::ostream& err);

}  // namespace tsmuxer
