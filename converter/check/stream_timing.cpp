/*
 * Turns ffprobe's text output into times per stream, and the times of pictures into a regular step
 * and a verdict on whether the rate varies. TimingProbeCommand asks for the very fields and line
 * format that ReadFileTiming parses, so the two must change together. The packet times kept for
 * video streams are in the form ReadPictureTiming takes. The rate functions at the end work on
 * rates written as text, either decimals or fractions, and NearestRate compares them through
 * RateValue.
 */
#include "converter/check/stream_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string_view>

namespace korvane {

namespace {

// "key=value" fields of one line of ffprobe's compact output, after the section name.
std::map<std::string, std::string, std::less<>> FieldsOf(std::string_view line) {
    std::map<std::string, std::string, std::less<>> fields;
    // Starting at the first bar drops the section name: "packet|stream_index=0|pts_time=1.5" gives
    // stream_index and pts_time.
    size_t start = line.find('|');
    while (start != std::string_view::npos) {
        const size_t next = line.find('|', start + 1);
        const std::string_view field =
            line.substr(start + 1, next == std::string_view::npos ? line.npos : next - start - 1);
        // The split is at the first equals sign, so a value may hold others. A field without one
        // is skipped, and of a repeated key the first value stays.
        if (const size_t equals = field.find('='); equals != std::string_view::npos) {
            fields.emplace(std::string(field.substr(0, equals)),
                           std::string(field.substr(equals + 1)));
        }
        start = next;
    }
    return fields;
}

// A number, or NaN for "N/A" and anything else that is not one.
double NumberOf(const std::map<std::string, std::string, std::less<>>& fields,
                std::string_view key) {
    const auto at = fields.find(key);
    if (at == fields.end() || at->second.empty()) {
        return std::nan("");
    }
    char* end = nullptr;
    const double value = std::strtod(at->second.c_str(), &end);
    // The whole text must be used up, so "1.5x" gives NaN and not 1.5.
    return end && *end == '\0' ? value : std::nan("");
}

// Finds the stream with this index or adds it, so streams stand in the order their indexes first
// turn up. The reference holds only until another stream is added, which may move the vector's
// elements.
StreamTimes& StreamAt(std::vector<StreamTimes>& streams, int index) {
    for (StreamTimes& stream : streams) {
        if (stream.index == index) {
            return stream;
        }
    }
    streams.push_back(StreamTimes{});
    streams.back().index = index;
    return streams.back();
}

}  // namespace

// A video stream without packets is passed over for the next one. The pointer leads into streams
// and lasts only while that vector is unchanged.
const StreamTimes* FileTiming::video() const {
    for (const StreamTimes& stream : streams) {
        if (stream.type == "video" && stream.packets > 0) {
            return &stream;
        }
    }
    return nullptr;
}

// Counts n from 0 over the audio streams, those without packets included, so an empty track does
// not shift the numbers of later ones; asking for it gives null.
const StreamTimes* FileTiming::audio(int n) const {
    for (const StreamTimes& stream : streams) {
        if (stream.type == "audio" && n-- == 0) {
            return stream.packets > 0 ? &stream : nullptr;
        }
    }
    return nullptr;
}

// Runs from the earliest start to the latest end over video and audio together: video from 0.1 to
// 10.0 and audio from 0 to 10.2 give 10.2. Without packets, first stays infinite and the result is
// 0.
double FileTiming::length() const {
    double first = std::numeric_limits<double>::infinity();
    double end = 0;
    for (const StreamTimes& stream : streams) {
        if (stream.packets > 0 && (stream.type == "video" || stream.type == "audio")) {
            first = std::min(first, stream.first);
            end = std::max(end, stream.end);
        }
    }
    return end > first ? end - first : 0;
}

// In the compact format p=1 prints the section names by which ReadFileTiming tells lines apart,
// and nk=0 keeps the keys that FieldsOf needs.
std::vector<std::string> TimingProbeCommand(const std::string& ffprobe, const std::string& file) {
    return {ffprobe,
            "-v",
            "error",
            "-show_entries",
            "stream=index,codec_type,id:packet=stream_index,pts_time,dts_time,duration_time:"
            "format=duration",
            "-of",
            "compact=p=1:nk=0",
            file};
}

FileTiming ReadFileTiming(const std::string& probeoutput) {
    FileTiming timing;
    size_t start = 0;
    while (start < probeoutput.size()) {
        size_t end = probeoutput.find('\n', start);
        if (end == std::string::npos) {
            end = probeoutput.size();
        }
        std::string_view line(probeoutput.data() + start, end - start);
        start = end + 1;
        // A carriage return left in place would become part of the last field, and NumberOf would
        // then take that number for NaN.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with("packet|")) {
            const auto fields = FieldsOf(line);
            const double index = NumberOf(fields, "stream_index");
            double time = NumberOf(fields, "pts_time");
            if (std::isnan(time)) {
                time = NumberOf(fields, "dts_time");
            }
            if (std::isnan(index) || std::isnan(time)) {
                continue;
            }
            // An unknown or negative duration counts as 0, so a packet never ends before its own
            // time.
            double duration = NumberOf(fields, "duration_time");
            if (std::isnan(duration) || duration < 0) {
                duration = 0;
            }
            StreamTimes& stream = StreamAt(timing.streams, int(index));
            // Times can fall from one packet to the next, as pictures come in decoding order.
            // Packets at 0.08, 0 and 0.04, each 0.04 long, give first 0 and end 0.12.
            if (stream.packets == 0 || time < stream.first) {
                stream.first = time;
            }
            stream.end =
                stream.packets == 0 ? time + duration : std::max(stream.end, time + duration);
            ++stream.packets;
            stream.times.push_back(time);
        } else if (line.starts_with("stream|")) {
            const auto fields = FieldsOf(line);
            const double index = NumberOf(fields, "index");
            if (std::isnan(index)) {
                continue;
            }
            // Packet lines may already have made this entry; the type and id are then filled in
            // beside its times.
            StreamTimes& stream = StreamAt(timing.streams, int(index));
            stream.type = fields.contains("codec_type") ? fields.at("codec_type") : "";
            const std::string id = fields.contains("id") ? fields.at("id") : "";
            stream.id = id == "N/A" ? "" : id;
        } else if (line.starts_with("format|")) {
            const double declared = NumberOf(FieldsOf(line), "duration");
            timing.declared = std::isnan(declared) ? 0 : declared;
        }
    }
    // Only the pictures' own times are kept: the rate is read from them.
    for (StreamTimes& stream : timing.streams) {
        // This has to wait until all lines are read, since a stream's type may come after its
        // packets.
        if (stream.type != "video") {
            stream.times.clear();
            stream.times.shrink_to_fit();
        }
    }
    return timing;
}

PictureTiming ReadPictureTiming(std::vector<double> times) {
    PictureTiming timing;
    timing.pictures = int(times.size());
    // Two pictures give a single step with nothing to compare it to, so only the count is filled
    // in.
    if (times.size() < 3) {
        return timing;
    }
    // Pictures come in decoding order; their presentation times sorted give the steps.
    std::sort(times.begin(), times.end());
    std::vector<double> steps;
    steps.reserve(times.size() - 1);
    for (size_t n = 1; n < times.size(); ++n) {
        // Equal times give no step, so there can be fewer steps than pictures less one.
        if (times[n] > times[n - 1]) {
            steps.push_back(times[n] - times[n - 1]);
        }
    }
    if (steps.empty()) {
        return timing;
    }
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    // The regular step is the mean of the steps near the median: a container that keeps
    // milliseconds writes 23.976 as 41 and 42 ms steps, whose mean is the true interval.
    double sum = 0;
    int near = 0;
    for (const double step : steps) {
        // Steps more than a quarter off the median are left out: 41, 42, 42 and 83 ms have the
        // median 42, and the mean of the first three is 41.67.
        if (std::abs(step - median) <= 0.25 * median) {
            sum += step;
            ++near;
        }
    }
    timing.interval = near > 0 ? sum / near : median;
    const double span = times.back() - times.front();
    // Drift is how far the real span exceeds that of equally many regular steps. With 100 steps of
    // 0.04 s, one of them doubled, it is 0.04, within the limit of 0.14; with four doubled it is
    // 0.16 and the timing counts as variable.
    timing.drift = span - double(steps.size()) * timing.interval;
    // A picture lost here and there in a long film stays within one picture and 0.1 s; more
    // than that, and a fixed rate would move the pictures away from the sound.
    timing.variable = std::abs(timing.drift) > timing.interval + 0.1;
    return timing;
}

// Only these exact spellings are brought together; any other text comes back unchanged.
std::string NormaliseFrameRate(const std::string& framerate) {
    if (framerate == "23.976" || framerate == "24000/1001") {
        return "23.976";
    }
    if (framerate == "29.97" || framerate == "29.970" || framerate == "30000/1001") {
        return "29.970";
    }
    if (framerate == "59.94" || framerate == "59.940" || framerate == "60000/1001") {
        return "59.940";
    }
    return framerate;
}

double RateValue(const std::string& rate) {
    const size_t slash = rate.find('/');
    if (slash == std::string::npos) {
        return std::strtod(rate.c_str(), nullptr);
    }
    const double den = std::strtod(rate.c_str() + slash + 1, nullptr);
    // A denominator that is zero or not a number gives the rate 0 instead of a division by zero.
    return den > 0 ? std::strtod(rate.substr(0, slash).c_str(), nullptr) / den : 0;
}

const std::vector<std::string>& ConsoleRates() {
    static const std::vector<std::string> rates = {"24000/1001", "24", "25",         "30000/1001",
                                                   "30",         "50", "60000/1001", "60"};
    return rates;
}

std::string NearestRate(double fps, const std::vector<std::string>& rates) {
    // Written as a negation so that NaN is turned away too.
    if (!(fps > 0) || rates.empty()) {
        return {};
    }
    std::string best;
    double distance = std::numeric_limits<double>::infinity();
    for (const std::string& rate : rates) {
        // The logarithm measures the ratio, so half and double the rate are equally far. For
        // 23.98, 24000/1001 is nearer than 24. A rate of value 0 is infinitely far and is never
        // chosen.
        const double d = std::abs(std::log(RateValue(rate) / fps));
        // On a tie the earlier rate in the list stays. There is no limit on the distance, so even
        // a far-off fps gets a rate.
        if (d < distance) {
            distance = d;
            best = rate;
        }
    }
    return best;
}

}  // namespace korvane
