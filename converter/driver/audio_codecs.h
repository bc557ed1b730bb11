#pragma once

#include <string>
#include <vector>

namespace korvane {

// Audio codecs the chain decodes with mencoder and encodes again as AC3 or LPCM, as the lower-
// case names the stream choice keeps: Matroska codec ids without "a_" ("aac", "eac3", "truehd",
// "flac", "opus", "pcm/int/lit", "mpeg/l2" ...) and the muxer listing's ids of a recording
// ("eac3", "mp2").
bool IsConvertedAudio(const std::string& codec);

// The codec's name in the status of its conversion ("E-AC3 to AC3", "MP2 to LPCM") and in
// "Unsupported Audio Codec: ...". Codecs without a name of their own are shown upper-cased.
std::string AudioCodecName(const std::string& codec);

// A DTS track at one of the two rates a receiver takes inside PCM: full rate (1536 kbit/s
// nominal, 1509.75 on real discs, which the media report gives as 1509) or half rate (768,
// 754.5 on discs, given as 754).
bool IsReceiverDtsRate(int kbps);

// The channel count mencoder is asked to decode for a track of `sourcechannels` that goes out
// with `channels` (at most 6): a 7.1 track is decoded whole, as 8 channels, and folded by
// DownmixFilter; every other track is decoded straight to `channels`.
int DecodedChannels(int sourcechannels, int channels);

// The mencoder audio filter that folds a decoded 7.1 track into 5.1, ending in ","; empty when
// nothing is folded. Fronts, centre and LFE are kept; each surround takes its side and its back
// channel at -3 dB.
std::string DownmixFilter(int sourcechannels, int channels);

// The channel count a muxer listing's "Stream info" gives ("Channels: 5.1" is 6, "Channels: 2"
// is 2); 0 when it names none.
int ListedChannels(const std::string& streaminfo);

}  // namespace korvane
