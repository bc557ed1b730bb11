// Makes every shared test media file into one folder: the suite's fixture, run once by ctest
// before the tests that convert them.

#include <filesystem>
#include <iostream>

#include "test_media.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_test_media FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    int failed = 0;
    for (const std::string& name : korvane::test::MediaNames()) {
        if (!korvane::test::MakeMedia(name, folder + "/" + name)) {
            std::cerr << "could not make " << name << "\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
