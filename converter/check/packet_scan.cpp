#include "converter/check/packet_scan.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr int64_t kPcrClock = 27000000;  // ISO/IEC 13818-1 2.4.2.1: 27 MHz

// Whether an arrival time stamp after last went backwards: the 30-bit stamps wrap, so a fall
// of half their range or more is a wrap, not a step back.
bool Backwards(uint32_t last, uint32_t ats) {
    return ats < last && last - ats < (1u << 29);
}

// Whether counter cc may follow last on one PID (2.4.3.3: +1 per packet with payload, one
// duplicate allowed).
bool Continues(int last, int cc) {
    return cc == ((last + 1) & 15) || cc == last;
}

}  // namespace

void PacketScan::reset() {
    lastcc_.fill(-1);
    firstcc_.fill(-1);
    firstdiscontinuity_.fill(false);
    pids_.clear();
    ccerrors_.clear();
    firstpcr_.reset();
    firstpcrdiscontinuity_ = false;
    lastpcr_.reset();
    pcrs_ = 0;
    maxgap_ = 0;
    longgaps_ = 0;
    firstats_.reset();
    lastats_.reset();
    atsbackwards_ = 0;
    videostarts_.clear();
}

void PacketScan::arrival(uint32_t ats) {
    if (!lastats_) {
        firstats_ = ats;
    } else if (Backwards(*lastats_, ats)) {
        ++atsbackwards_;
    }
    lastats_ = ats;
}

void PacketScan::pcr(int64_t value, bool discontinuity) {
    if (!lastpcr_) {
        firstpcr_ = value;
        firstpcrdiscontinuity_ = discontinuity;
    } else if (!discontinuity && value > *lastpcr_) {
        const int64_t gap = value - *lastpcr_;
        maxgap_ = std::max(maxgap_, gap);
        // 2.7.2: PCRs of a program at most 0.1 s apart.
        if (gap > kPcrClock / 10) {
            ++longgaps_;
        }
    }
    lastpcr_ = value;
    ++pcrs_;
}

PacketScan::Packet PacketScan::packet(const uint8_t* p, uint64_t index) {
    Packet packet;
    packet.start = p[1] & 0x40;
    packet.pid = (p[1] & 0x1F) << 8 | p[2];
    const int pid = packet.pid;
    const int afc = p[3] >> 4 & 3;
    const int cc = p[3] & 0x0F;
    if (pid == 0x1FFF) {
        return packet;
    }
    size_t at = 4;
    bool discontinuity = false;
    if (afc & 2) {
        const int aflength = p[4];
        if (aflength > 0 && aflength <= 183) {
            const uint8_t flags = p[5];
            discontinuity = flags & 0x80;
            if ((flags & 0x10) && aflength >= 7 && pid == pcrpid) {
                // program_clock_reference_base 33 bits, reserved 6, extension 9 (2.4.3.5).
                const int64_t base = int64_t(p[6]) << 25 | int64_t(p[7]) << 17 |
                                     int64_t(p[8]) << 9 | int64_t(p[9]) << 1 | p[10] >> 7;
                pcr(base * 300 + ((p[10] & 1) << 8 | p[11]), discontinuity);
            }
        }
        at = 5 + size_t(aflength);
    }
    if (afc & 1) {
        const int last = lastcc_[pid];
        if (last < 0) {
            // Checked against the counter before it once the scans are put together.
            firstcc_[pid] = int8_t(cc);
            firstdiscontinuity_[pid] = discontinuity;
            pids_.push_back(pid);
        } else if (!discontinuity && !Continues(last, cc)) {
            ++ccerrors_[pid];
        }
        lastcc_[pid] = int8_t(cc);
    }
    if (!(afc & 1) || at >= 188) {
        return packet;
    }
    packet.payload = at;
    if (packet.start && pid == videopid && pid != 0 && pid != pmtpid) {
        videostarts_.push_back(index);
    }
    return packet;
}

void PacketScan::append(const PacketScan& later) {
    for (const int pid : later.pids_) {
        const int last = lastcc_[pid];
        const int first = later.firstcc_[pid];
        if (last < 0) {
            firstcc_[pid] = int8_t(first);
            firstdiscontinuity_[pid] = later.firstdiscontinuity_[pid];
            pids_.push_back(pid);
        } else if (!later.firstdiscontinuity_[pid] && !Continues(last, first)) {
            ++ccerrors_[pid];
        }
        lastcc_[pid] = later.lastcc_[pid];
    }
    for (const auto& [pid, count] : later.ccerrors_) {
        ccerrors_[pid] += count;
    }
    if (later.firstpcr_) {
        pcr(*later.firstpcr_, later.firstpcrdiscontinuity_);
        --pcrs_;  // counted again below with the rest of later's
        lastpcr_ = later.lastpcr_;
        pcrs_ += later.pcrs_;
        maxgap_ = std::max(maxgap_, later.maxgap_);
        longgaps_ += later.longgaps_;
    }
    if (later.firstats_) {
        arrival(*later.firstats_);
        lastats_ = later.lastats_;
        atsbackwards_ += later.atsbackwards_;
    }
    videostarts_.insert(videostarts_.end(), later.videostarts_.begin(), later.videostarts_.end());
}

}  // namespace korvane
