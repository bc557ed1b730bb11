#include "converter/driver/source_listings.h"

#include <algorithm>
#include <string_view>

#include "common/text_helpers.h"
#include "converter/driver/audio_codecs.h"
#include "converter/driver/stream_choice.h"

namespace korvane {

std::optional<RarMember> FindMkvInRarListing(const std::string& listing) {
    constexpr std::string_view kMkv = ".mkv";
    for (const std::string& raw : SplitLines(listing)) {
        const std::string line = TrimSpaces(raw);
        const size_t at = ToLower(line).find(kMkv);
        if (line.empty() || at == std::string::npos) {
            continue;
        }
        RarMember member;
        member.name = line.substr(0, at + kMkv.size());
        // The name is followed by one separator, then the unpacked size as the first word.
        const size_t restStart = at + kMkv.size() + 1;
        const std::string rest = restStart < line.size() ? TrimSpaces(line.substr(restStart)) : "";
        member.size = WholePartOf(rest.substr(0, rest.find(' ')));
        // Only the first line that mentions an MKV counts.
        if (member.size == 0) {
            return std::nullopt;
        }
        return member;
    }
    return std::nullopt;
}

std::vector<ListingLine> ReadListingLines(const std::string& listing) {
    std::string text = listing;
    // The added track line must stand on a line of its own to close the last real track, also
    // when the listing does not end in a line break.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
        text += '\n';
    }
    text = ToLower(text + "Track ID:    0");
    std::vector<ListingLine> lines;
    for (const std::string& line : SplitLines(text)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            lines.push_back({line, ""});
        } else {
            lines.push_back({line.substr(0, colon), TrimSpaces(line.substr(colon + 1))});
        }
    }
    return lines;
}

void ReadTsListing(const std::string& listing, JobState& job) {
    std::string previous;
    std::string streamid;
    std::string streaminfo;
    std::string streamdelay;
    for (const ListingLine& line : ReadListingLines(listing)) {
        if (line.key == "stream id") {
            streamid = line.value;
        } else if (line.key == "stream info") {
            streaminfo = line.value;
        } else if (line.key == "stream delay") {
            streamdelay = line.value;
        } else if (line.key == "track id") {
            // A track line closes the track before it; the first video and the first audio win.
            if (streamid.starts_with("v_") && job.videostream.empty()) {
                job.videostream = previous;
                job.videotype = streamid.substr(2);
                constexpr std::string_view kRate = "frame rate:";
                const size_t at = streaminfo.find(kRate);
                std::string rate;
                if (at != std::string::npos) {
                    rate = streaminfo.substr(std::min(streaminfo.size(), at + kRate.size() + 1));
                }
                for (size_t fps = rate.find("fps"); fps != std::string::npos;
                     fps = rate.find("fps")) {
                    rate.erase(fps, 3);
                }
                job.framerate = TrimSpaces(rate);
            } else if (streamid.starts_with("a_") && job.audiostream.empty()) {
                job.audiostream = previous;
                job.audiotype = streamid.substr(2);
                if (IsNumber(streamdelay)) {
                    job.audiodelay = ToInt16(WholePartOf(streamdelay));
                }
                // What the audio chain needs to decode the track: the decoder selects a
                // recording's audio by its PID.
                job.audchannels = ToInt16(ListedChannels(streaminfo));
                job.audioid = ToInt16(WholePartOf(previous));
            }
            previous = line.value;
            streamid.clear();
            streaminfo.clear();
            streamdelay.clear();
        }
    }
}

VideoFacts ListedVideo(const std::string& listing) {
    VideoFacts video;
    video.recording = true;
    JobState first;
    ReadTsListing(listing, first);
    video.codec = first.videotype;
    video.fps = ValueOf(first.framerate);
    // "Profile: High 10@4.1  Resolution: 1920:1080p  Frame rate: 25" of the chosen track.
    std::string previous;
    std::string info;
    std::string streamid;
    for (const ListingLine& line : ReadListingLines(listing)) {
        if (line.key == "stream info") {
            info = line.value;
        } else if (line.key == "stream id") {
            streamid = line.value;
        } else if (line.key == "track id") {
            if (previous == first.videostream && streamid.starts_with("v_")) {
                break;
            }
            previous = line.value;
            info.clear();
            streamid.clear();
        }
    }
    const auto after = [&](std::string_view name, std::string_view end) {
        const size_t at = info.find(name);
        if (at == std::string::npos) {
            return std::string();
        }
        const size_t start = at + name.size();
        return TrimSpaces(info.substr(start, info.find(end, start) - start));
    };
    video.profile = after("profile:", "  ");
    const std::string size = after("resolution:", "  ");
    if (const size_t colon = size.find(':'); colon != std::string::npos) {
        video.width = ToInt32(WholePartOf(size.substr(0, colon)));
        std::string height = size.substr(colon + 1);
        while (!height.empty() && (height.back() == 'p' || height.back() == 'i')) {
            height.pop_back();
        }
        video.height = ToInt32(WholePartOf(height));
    }
    return video;
}

std::string CheckTsCodecs(const JobState& job) {
    if (job.videotype != "mpeg4/iso/avc" && job.videotype != "mpeg-2" &&
        !IsDecodableVideo(job.videotype)) {
        return "Unsupported Video Codec: " + ToUpper(job.videotype);
    }
    if (job.audiostream.empty()) {
        return "No valid audio track found!";
    }
    // AC3 is copied; what the audio chain converts (AAC, E-AC3, MP2) goes through it.
    if (job.audiotype != "ac3" && !IsConvertedAudio(job.audiotype)) {
        return "Unsupported Audio Codec: " + AudioCodecName(job.audiotype);
    }
    return {};
}

void DecideTs(JobState& job) {
    // A recording is re-muxed as it is unless something forces a transcode.
    if (job.cmode == "auto") {
        job.cmode = "never";
    }
    if (!job.srtfile.empty()) {
        job.cmode = "always";
        job.tcreason = "SUB";
    }
    if (job.cmode != "always") {
        job.nompeg2 = true;
    } else {
        job.nompeg2 = false;
        if (job.tcreason.empty()) {
            job.tcreason = "CFG";
        }
    }
}

}  // namespace korvane
