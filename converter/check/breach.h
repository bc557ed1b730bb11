#pragma once

// What the output check finds: every way an output breaks what the console plays, each with a
// plain reason.

#include <string>
#include <vector>

namespace korvane {

struct Breach {
    std::string reason;  // "10-bit video", "no PCR for 212 ms" ...
    // True for what the console refuses outright and a job decides itself (which video it
    // copies, which codec it writes); false where the console may still play the file or the
    // job cannot mend it (the muxer's packet timing, a tree the fix-ups left unpatched).
    bool refused = false;
};

struct CheckReport {
    std::vector<Breach> breaches;
    bool plays() const { return breaches.empty(); }
    bool refused() const {
        for (const Breach& breach : breaches) {
            if (breach.refused) {
                return true;
            }
        }
        return false;
    }
    void refuse(std::string reason) { breaches.push_back({std::move(reason), true}); }
    void warn(std::string reason) { breaches.push_back({std::move(reason), false}); }
};

}  // namespace korvane
