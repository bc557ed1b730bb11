/*
 * Checks that a finished film lasts as long as its source. FilmFiles picks the files that make up
 * the film, AddFileLengths sums their streams into one total, and CompareLengths sets the totals
 * against the source's and words the first mismatch. The sums must be complete before the
 * comparison, or a film in parts would look cut short.
 */
#include "converter/output/output_lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace korvane {

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace

std::string CompareLengths(const LengthsToCompare& l) {
    if (l.sourcevideo > 0) {
        // An encoder stop before the source's end shortens what is expected: 100 s with a stop at
        // 90 s expects 90 s.
        const double expected = l.endpos > 0 ? std::min(l.sourcevideo, l.endpos) : l.sourcevideo;
        if (!l.hasvideo) {
            return "the output holds no picture";
        }
        // At 0.04 s per picture the limit is 0.14 s, so a difference of 0.12 s passes and 0.15 s
        // does not.
        if (std::abs(l.outputvideo - expected) > l.picture + 0.1) {
            return "the picture lasts " + Seconds(l.outputvideo) + " s where the source's lasts " +
                   Seconds(expected) + " s";
        }
    }
    if (l.sourceaudio > 0) {
        if (!l.hasaudio) {
            return "the output holds no sound";
        }
        if (std::abs(l.outputaudio - l.sourceaudio) > 0.1) {
            return "the sound lasts " + Seconds(l.outputaudio) + " s where the source's lasts " +
                   Seconds(l.sourceaudio) + " s";
        }
    }
    return {};
}

std::vector<std::string> FilmFiles(const std::vector<std::string>& outputs, bool tree, bool usb,
                                   const std::string& leadin) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    if (!tree) {
        for (const std::string& output : outputs) {
            const std::string ext = fs::path(output).extension().string();
            if (ext == ".avi" || ext == ".AVI") {
                // An AVI in parts repeats the end of one part at the start of the next.
                return outputs.size() == 1 ? outputs : std::vector<std::string>{};
            }
            files.push_back(output);
        }
        return files;
    }
    for (const std::string& output : outputs) {
        const fs::path stream = usb ? fs::path(output) / "AVCHD" / "BDMV" / "STREAM"
                                    : fs::path(output) / "BDMV" / "STREAM";
        const std::string extension = usb ? ".MTS" : ".m2ts";
        std::error_code ec;
        // With ec, a folder that cannot be opened yields no entries instead of an exception.
        for (const auto& entry : fs::directory_iterator(stream, ec)) {
            if (entry.path().extension() == extension && entry.path().stem() != leadin) {
                files.push_back(entry.path().string());
            }
        }
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Spans are added rather than measured from first to last time, so files of 10 s and 5.5 s give
// 15.5 s. Only audio stream 0 counts, and a flag once set stays set.
void AddFileLengths(FilmLengths& film, const FileTiming& timing) {
    if (const StreamTimes* video = timing.video()) {
        film.video += video->span();
        film.hasvideo = true;
    }
    if (const StreamTimes* audio = timing.audio(0)) {
        film.audio += audio->span();
        film.hasaudio = true;
    }
}

}  // namespace korvane
