#pragma once

// Blu-ray and AVCHD trees share their file layouts; AVCHD media carry version "0100" in every
// database file where Blu-ray discs carry "0200".

#include <string>

namespace tsmuxer {

struct TreeFlavour {
    bool avchd = false;
    std::string version() const { return avchd ? "0100" : "0200"; }
};

}  // namespace tsmuxer
