/*
 * Takes a transport stream apart packet by packet and gathers what the tests check into a
 * TsReport. InspectTs walks the packets once, keeping a PidState per PID for the continuity
 * counter and the PES unit being collected; table packets go to ParsePmt or are only noted by
 * index, and finished units go through FinishPes. Timing is worked out after the walk, because
 * placing a packet on the clock can need a PCR that comes later. Problems found on the way are
 * added to the report's errors and do not throw.
 */
#include "ts_inspector.h"

#include <algorithm>
#include <cstdio>

namespace tsmuxer_test {

namespace {

// What is carried from one packet of a PID to the next. lastCc is -1 until a payload has been
// seen, so the first counter may have any value; open is true while data collects a PES unit.
struct PidState {
    int lastCc = -1;
    bool open = false;
    std::vector<uint8_t> data;
    bool randomAccess = false;
};

// Keeps the first 20 messages only, so one broken stream does not flood the test output.
void Fault(TsReport& report, const std::string& text) {
    if (report.errors.size() < 20) {
        report.errors.push_back(text);
    }
}

// Turns the collected bytes into a PesUnit. Does nothing when no unit is open, so it can be called
// at every unit start and again for each PID at the end.
void FinishPes(TsReport& report, uint16_t pid, PidState& state) {
    if (!state.open) {
        return;
    }
    state.open = false;
    const auto& d = state.data;
    // Nine bytes are the fixed part of the header, up to and including the header length in d[8].
    if (d.size() < 9 || d[0] != 0 || d[1] != 0 || d[2] != 1) {
        Fault(report, "PID " + std::to_string(pid) + ": PES without start code");
        return;
    }
    PesUnit unit;
    unit.streamId = d[3];
    unit.randomAccess = state.randomAccess;
    const size_t headerLength = d[8];
    const uint8_t flags = d[7];
    size_t pos = 9;
    if (flags & 0x80)
        pos += 5;  // PTS
    if (flags & 0x40)
        pos += 5;        // DTS
    if (flags & 0x01) {  // PES extension: PES_extension_flag_2 with one byte of extension
        if (pos + 3 <= d.size() && d[pos] == 0x01 && d[pos + 1] == 0x81) {
            unit.streamIdExtension = d[pos + 2];
        }
    }
    // Uses the declared header length rather than pos, which skips optional fields not parsed
    // above as well as stuffing.
    const size_t payloadStart = 9 + headerLength;
    const size_t declared = size_t(d[4]) << 8 | d[5];
    // The length field counts the bytes after itself, hence the 6: a declared 16 needs 22
    // collected bytes. Zero means the length is left open, so there is nothing to compare.
    if (declared != 0 && declared + 6 != d.size()) {
        Fault(report, "PID " + std::to_string(pid) + ": PES_packet_length " +
                          std::to_string(declared) + " for " + std::to_string(d.size() - 6) +
                          " bytes");
    }
    if (payloadStart <= d.size()) {
        unit.payload.assign(d.begin() + long(payloadStart), d.end());
    }
    report.pes[pid].push_back(std::move(unit));
}

// Reads the PCR PID and the stream types from the part of the section lying in one packet; streams
// beyond size are not listed.
void ParsePmt(TsReport& report, const uint8_t* section, size_t size) {
    if (size < 12 || section[0] != 0x02) {
        return;
    }
    const size_t length = size_t(section[1] & 0x0F) << 8 | section[2];
    report.pcrPid = uint16_t((section[8] & 0x1F) << 8 | section[9]);
    const size_t programInfo = size_t(section[10] & 0x0F) << 8 | section[11];
    size_t pos = 12 + programInfo;
    // The section ends at 3 + length, and its last four bytes are the CRC. With one stream and no
    // descriptors, length is 18 and end is 17, so the loop reads the entry at 12 to 16 and stops
    // before the CRC.
    const size_t end = std::min(size, 3 + length - 4);
    while (pos + 5 <= end) {
        const uint16_t pid = uint16_t((section[pos + 1] & 0x1F) << 8 | section[pos + 2]);
        report.streamTypes[pid] = section[pos];
        pos += 5 + (size_t(section[pos + 3] & 0x0F) << 8 | section[pos + 4]);
    }
}

}  // namespace

// packetSize is 188 for a plain stream or 192 when each packet carries a four-byte prefix with its
// arrival time.
TsReport InspectTs(const std::string& text, int packetSize) {
    TsReport report;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t count = text.size() / size_t(packetSize);
    if (text.size() % size_t(packetSize) != 0) {
        Fault(report, "file size is not a multiple of " + std::to_string(packetSize));
    }
    std::map<uint16_t, PidState> states;
    // PCR samples (packet index, 27 MHz value) and the packet indexes of PSI sections, to place
    // every packet on the PCR clock by interpolation.
    std::vector<std::pair<size_t, int64_t>> pcrs;
    std::map<uint16_t, std::vector<size_t>> psiPackets;
    std::vector<int64_t> ats;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* packet = bytes + i * size_t(packetSize);
        if (packetSize == 192) {
            // The low 30 bits of the prefix are the arrival time; the top two bits are not part of
            // it and are masked off.
            ats.push_back(int64_t(packet[0] & 0x3F) << 24 | int64_t(packet[1]) << 16 |
                          int64_t(packet[2]) << 8 | packet[3]);
            packet += 4;
        }
        if (packet[0] != 0x47) {
            Fault(report, "lost sync at packet " + std::to_string(i));
            // Without sync the fields below would be meaningless, so the walk stops, but the
            // packets read so far are still evaluated.
            break;
        }
        const bool start = packet[1] & 0x40;
        const uint16_t pid = uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
        const int afc = (packet[3] >> 4) & 3;
        const int cc = packet[3] & 0x0F;
        if (i < 3) {
            report.firstPids[i] = pid;
        }
        ++report.packetsPerPid[pid];
        PidState& state = states[pid];
        const bool payload = afc & 1;
        if (payload) {
            // The counter has four bits and steps by one with each payload packet, so 15 is
            // followed by 0. A repeated value on a payload packet is reported too.
            if (state.lastCc >= 0 && cc != ((state.lastCc + 1) & 0x0F)) {
                Fault(report, "PID " + std::to_string(pid) + ": continuity " +
                                  std::to_string(state.lastCc) + " -> " + std::to_string(cc) +
                                  " at packet " + std::to_string(i));
            }
            state.lastCc = cc;
        } else if (state.lastCc >= 0 && cc != state.lastCc) {
            Fault(report, "PID " + std::to_string(pid) + ": counter moved without payload");
        }
        size_t pos = 4;
        bool randomAccess = false;
        if (afc & 2) {
            const size_t length = packet[4];
            // A length of zero is a lone stuffing byte: there is no flags byte to read.
            if (length > 0) {
                const uint8_t flags = packet[5];
                randomAccess = flags & 0x40;
                if (flags & 0x10) {
                    const int64_t base = int64_t(packet[6]) << 25 | int64_t(packet[7]) << 17 |
                                         int64_t(packet[8]) << 9 | int64_t(packet[9]) << 1 |
                                         packet[10] >> 7;
                    const int64_t ext = int64_t(packet[10] & 1) << 8 | packet[11];
                    // The 33-bit base runs at 90 kHz and the extension counts 0 to 299 within one
                    // tick, so a base of 90000 becomes 27,000,000, one second at 27 MHz.
                    pcrs.push_back({i, base * 300 + ext});
                    ++report.pcrCount;
                    // Until a PMT has been read pcrPid is 0 and there is nothing to compare with.
                    if (pid != report.pcrPid && report.pcrPid != 0) {
                        Fault(report, "PCR on PID " + std::to_string(pid) + ", PMT names " +
                                          std::to_string(report.pcrPid));
                    }
                }
            }
            pos += 1 + length;
        }
        if (!payload || pos >= 188) {
            continue;
        }
        // These PIDs carry table sections, not PES, and must not reach the collector below, which
        // would report a missing start code.
        if (pid == 0x0000 || pid == 0x0100 || pid == 0x001F || pid == 0x0011) {
            if (start) {
                psiPackets[pid].push_back(i);
                // The pointer byte tells how many bytes to skip before the section starts.
                const size_t pointer = packet[pos];
                if (pid == 0x0100) {
                    ParsePmt(report, packet + pos + 1 + pointer, 188 - pos - 1 - pointer);
                }
            }
            continue;
        }
        // A unit has no end mark of its own, so the next start on the same PID closes it. Payload
        // before the first start is ignored.
        if (start) {
            FinishPes(report, pid, state);
            state.open = true;
            state.data.clear();
            state.randomAccess = randomAccess;
        }
        if (state.open) {
            state.data.insert(state.data.end(), packet + pos, packet + 188);
        }
    }
    // The last unit of each PID has no following start to close it.
    for (auto& [pid, state] : states) {
        FinishPes(report, pid, state);
    }
    for (size_t k = 1; k < pcrs.size(); ++k) {
        const double gap = double(pcrs[k].second - pcrs[k - 1].second) / 27000.0;
        if (gap <= 0) {
            Fault(report, "PCR does not advance at packet " + std::to_string(pcrs[k].first));
        }
        report.maxPcrGapMs = std::max(report.maxPcrGapMs, gap);
        report.pcrGapsMs.push_back(gap);
    }
    std::vector<int64_t> arrival(ats.size());
    for (size_t k = 0; k < ats.size(); ++k) {
        // Adds up masked differences, which undoes the wrap: from 0x3FFFFFFF to 5 is a step of 6.
        arrival[k] = k == 0 ? ats[0] : arrival[k - 1] + ((ats[k] - ats[k - 1]) & 0x3FFFFFFF);
    }
    // Time of a packet: its arrival time stamp in a 192-byte stream, else its place on the PCR
    // clock, interpolated between the PCRs around it (ISO/IEC 13818-1, 2.4.2.2).
    auto timeOf = [&](size_t index) -> double {
        if (!ats.empty()) {
            return double(arrival[index]) / 27000.0;
        }
        if (pcrs.size() < 2) {
            return 0;
        }
        // INT64_MIN makes the search go by packet index alone. Packets before the first PCR or
        // after the last have no pair around them, so the nearest two are used and the line is
        // extended.
        auto after = std::lower_bound(pcrs.begin(), pcrs.end(), std::make_pair(index, INT64_MIN));
        if (after == pcrs.begin()) {
            ++after;
        }
        if (after == pcrs.end()) {
            --after;
        }
        const auto before = after - 1;
        const double slope =
            double(after->second - before->second) / double(after->first - before->first);
        return (double(before->second) + slope * double(index - before->first)) / 27000.0;
    };
    auto maxGap = [&](uint16_t pid) {
        double gap = 0;
        const auto& list = psiPackets[pid];
        for (size_t k = 1; k < list.size(); ++k) {
            gap = std::max(gap, timeOf(list[k]) - timeOf(list[k - 1]));
        }
        if (list.empty()) {
            // A table that never appears gets a huge gap, so that an upper limit in a test fails;
            // a single appearance gives 0.
            gap = 1e9;
        }
        return gap;
    };
    report.maxPatGapMs = maxGap(0x0000);
    report.maxPmtGapMs = maxGap(0x0100);
    report.maxSitGapMs = maxGap(0x001F);
    for (size_t k = 1; k < ats.size(); ++k) {
        // 30-bit arrival times wrap every 2^30 ticks (about 39.8 s).
        const int64_t step = (ats[k] - ats[k - 1]) & 0x3FFFFFFF;
        // A step above half the range is taken as going backwards: one tick back shows up as 2^30
        // - 1.
        if (step == 0 || step > (1 << 29)) {
            Fault(report, "arrival time stamp does not advance at packet " + std::to_string(k));
            break;
        }
    }
    return report;
}

}  // namespace tsmuxer_test
