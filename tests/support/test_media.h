#pragma once

// The media the converter's tests convert, made by ffmpeg from lavfi sources: one list of
// recipes instead of a copy in every test program.

#include <string>
#include <vector>

namespace korvane::test {

// Names of every shared media file: "film.mkv" (1280x720 H.264 + AC3, 3 s), "film.ts",
// "mjpeg.mkv" (a video codec korvane refuses), "flac.mkv", "dts.mkv" (DTS 1536 kbit/s),
// "dts768.mkv", "dts-disc.mkv" (DTS at 1509.75 kbit/s, as discs carry it), "ac3-640.mkv" (AC3 5.1
// at 640 kbit/s), "noaudio.mkv", "novideo.mkv", "manyrefs.mkv", "mp2.ts", "small.mkv" (320x240
// H.264 + AC3, 2 s) and "big.mkv" (640x360 at 25 Mbit/s, 4 s: about 12 MB).
const std::vector<std::string>& MediaNames();

// Makes the named media file at path; false (with ffmpeg's message in the log) on failure.
bool MakeMedia(const std::string& name, const std::string& path);

// The path of a shared media file. Under ctest a fixture made them all once for the suite
// into $KORVANE_TEST_MEDIA; a test program started by hand makes each one it asks for, once.
std::string MediaFile(const std::string& name);

// A font no installed one can stand in for: DejaVu Sans Mono under the family "Korvane Kit
// Mono" (its name table rewritten in place, one-byte and UTF-16BE records alike), so a row of
// narrow letters drawn with it comes out more than twice as wide as any proportional font
// draws it. Empty when DejaVu Sans Mono is not installed.
std::string KitMonoFont();

// An ASS script (1280x720) whose style puts its one cue, "Red at the top" from 1.5 s to 3 s,
// at the top of the picture in red Liberation Sans.
std::string RedTopAssScript();

}  // namespace korvane::test
