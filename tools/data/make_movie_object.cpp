// make_movie_object: writes the movie object "subfix.bdmv" of the tool folder, the one a tree
// with a text track gets: title 1 switches PG stream 1 on and plays playlist 00000.
//   make_movie_object OUTPUT

#include <fstream>
#include <iostream>

#include "bluray/navigation_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_movie_object OUTPUT\n";
        return 1;
    }
    const auto bytes = tsmuxer::BuildMovieObject(tsmuxer::TreeFlavour{}, true);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
