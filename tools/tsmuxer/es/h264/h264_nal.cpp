/*
 * Cuts a packet into NAL units and reads the parameter sets from an avcC record. Both splitters
 * append views into the caller's buffer and copy nothing, so that buffer must outlive the spans,
 * while the record parser copies the sets it finds. Neither splitter removes emulation prevention
 * bytes.
 */
#include "es/h264/h264_nal.h"

namespace tsmuxer {

namespace {
// Index just past the next 00 00 01 at or after `from`, or data.size() when there is none.
size_t NextStartCodeEnd(NalSpan data, size_t from) {
    const size_t size = data.size();
    size_t i = from + 2;
    while (i < size) {
        const uint8_t byte = data[i];
        if (byte > 1) {
            // `i` is tried as the final 01. A byte above 1 belongs to no start code, so the next
            // possible final byte is three further on.
            i += 3;
        } else if (byte == 1 && data[i - 1] == 0 && data[i - 2] == 0) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return size;
}
}  // namespace

void SplitAnnexB(NalSpan data, std::vector<NalSpan>& out) {
    size_t begin = NextStartCodeEnd(data, 0);
    while (begin < data.size()) {
        const size_t next = NextStartCodeEnd(data, begin);
        size_t end = next < data.size() ? next - 3 : data.size();
        // Drops the extra zero of a four-byte start code and any padding. In 00 00 00 01 09 F0 00
        // 00 00 01 65 the first unit is cut to 09 F0.
        while (end > begin && data[end - 1] == 0) {
            --end;
        }
        if (end > begin) {
            out.push_back(data.subspan(begin, end - begin));
        }
        begin = next;
    }
}

bool SplitLengthPrefixed(NalSpan data, int lengthSize, std::vector<NalSpan>& out) {
    size_t pos = 0;
    while (pos + size_t(lengthSize) <= data.size()) {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i) {
            length = (length << 8) | data[pos + size_t(i)];
        }
        pos += size_t(lengthSize);
        // Compared by subtraction, so a huge length cannot overflow the sum. Units found earlier
        // stay in `out` on failure.
        if (length > data.size() - pos) {
            return false;
        }
        if (length > 0) {
            out.push_back(data.subspan(pos, length));
        }
        pos += length;
    }
    // False when leftover bytes are too few for another length field.
    return pos == data.size();
}

bool ParseAvcConfig(NalSpan extradata, AvcConfig& config) {
    // configurationVersion 1, profile, compatibility, level, 6 reserved bits + lengthSizeMinusOne,
    // 3 reserved bits + numOfSequenceParameterSets, then 16-bit lengths and the units.
    if (extradata.size() < 7 || extradata[0] != 1) {
        return false;
    }
    // A byte of FF gives 3 + 1 = 4.
    config.lengthSize = (extradata[4] & 3) + 1;
    size_t pos = 6;
    // Both calls move the same `pos`, so the SPS list must be read before the PPS count. On
    // failure config may be partly filled.
    auto readSets = [&](int count, std::vector<std::vector<uint8_t>>& sets) {
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > extradata.size()) {
                return false;
            }
            const size_t length = size_t(extradata[pos]) << 8 | extradata[pos + 1];
            pos += 2;
            if (pos + length > extradata.size()) {
                return false;
            }
            sets.emplace_back(extradata.begin() + long(pos),
                              extradata.begin() + long(pos + length));
            pos += length;
        }
        return true;
    };
    if (!readSets(extradata[5] & 0x1F, config.sps) || pos >= extradata.size()) {
        return false;
    }
    const int ppsCount = extradata[pos++];
    return readSets(ppsCount, config.pps);
}

}  // namespace tsmuxer
