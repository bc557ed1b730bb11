// tsmuxer: the tool kit's multiplexer.
//   tsmuxer SOURCE                 prints the track listing of SOURCE
//   tsmuxer DESCRIPTION OUTPUT     muxes the streams of the mux description into OUTPUT
// Exit status 0 on success, 1 on failure with the reason on standard error.

#include <csignal>
#include <iostream>

#include "input/listing.h"
#include "mux_job.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    if (argc == 2) {
        return tsmuxer::PrintListing(argv[1], std::cout, std::cerr);
    }
    if (argc == 3) {
        return tsmuxer::RunMux(argv[1], argv[2], std::cout, std::cerr);
    }
    std::cerr << "usage: tsmuxer SOURCE\n"
                 "       tsmuxer MUX_DESCRIPTION OUTPUT.ts|OUTPUT.m2ts\n";
    return 1;
}
