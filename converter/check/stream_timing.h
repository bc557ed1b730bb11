#pragma once

#include <string>
#include <vector>

namespace korvane {

// How long each stream of a file really lasts, read from its packets' time stamps (ffprobe's
// packet listing), not from what a header declares: a variable-rate phone film, a film that
// lost pictures, or a download cut off before its end all tell the truth this way.

struct StreamTimes {
    int index = -1;
    std::string type;  // "video", "audio", "subtitle" ...
    std::string id;    // the container's identifier: a TS stream's PID ("0x1100"), else ""
    double first = 0;  // earliest time stamp, seconds
    double end = 0;    // latest time stamp plus that packet's duration
    int packets = 0;
    std::vector<double> times;  // every presentation time, in file order (video streams only)
    double span() const { return packets > 0 ? end - first : 0; }
};

struct FileTiming {
    std::vector<StreamTimes> streams;
    double declared = 0;  // the length the container's header declares, 0 when it names none
    const StreamTimes* video() const;  // the first video stream with packets
    // The n-th audio stream (0-based, in file order).
    const StreamTimes* audio(int n) const;
    double length() const;  // the longest stream's end less the earliest start
};

// The probe's command line for a file: every stream's type and identifier, every packet's
// times, the declared length.
std::vector<std::string> TimingProbeCommand(const std::string& ffprobe, const std::string& file);

// Reads the probe's output ("packet|stream_index=0|pts_time=0.04|dts_time=...|duration_time=...",
// "stream|index=0|codec_type=video|id=0x1011", "format|duration=20.0").
FileTiming ReadFileTiming(const std::string& probeoutput);

// What the pictures' times say of a video's rate.
struct PictureTiming {
    int pictures = 0;
    double interval = 0;    // the regular distance between pictures, seconds (0: unknown)
    double drift = 0;       // the stream's span less what regular pictures would span
    bool variable = false;  // more time in irregular steps than a picture and 0.1 s
    double rate() const { return interval > 0 ? 1 / interval : 0; }
};
PictureTiming ReadPictureTiming(std::vector<double> times);

// The rate from `rates` (each "N" or "N/D") nearest to fps, by ratio; "" when fps is 0.
std::string NearestRate(double fps, const std::vector<std::string>& rates);
// The rates an MPEG-2 or H.264 stream for the console holds: 23.976, 24, 25, 29.97, 30, 50,
// 59.94, 60.
const std::vector<std::string>& ConsoleRates();
// "23.976", "29.970" and "59.940" for the usual spellings of those rates (the mux description's
// and the job's form); anything else as is.
std::string NormaliseFrameRate(const std::string& framerate);
// A rate text ("30000/1001", "25", "23.976") as a number.
double RateValue(const std::string& rate);

}  // namespace korvane
