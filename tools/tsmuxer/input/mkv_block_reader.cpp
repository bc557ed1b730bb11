#include "input/mkv_block_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bit_reader.h"
#include "es/h264/h264_nal.h"
#include "mux_error.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace tsmuxer {

namespace {

constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kDefaultDuration = 0x23E383;
constexpr uint32_t kTrackTimecodeScale = 0x23314F;
constexpr uint32_t kCodecDelay = 0x56AA;
constexpr uint32_t kContentEncodings = 0x6D80;
constexpr uint32_t kContentEncoding = 0x6240;
constexpr uint32_t kContentEncodingScope = 0x5032;
constexpr uint32_t kContentEncodingType = 0x5033;
constexpr uint32_t kContentCompression = 0x5034;
constexpr uint32_t kContentEncryption = 0x5035;
constexpr uint32_t kContentCompAlgo = 0x4254;
constexpr uint32_t kContentCompSettings = 0x4255;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kClusterTimecode = 0xE7;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kBlockDuration = 0x9B;
constexpr uint64_t kUnknownSize = UINT64_MAX;
// Headers and block groups read whole; anything larger is taken for damage.
constexpr uint64_t kLargestHeader = 64 << 20;
constexpr uint64_t kLargestBlock = 32 << 20;
constexpr int kHeaderStripping = 3;

// Bytes that are not the Matroska structure they should be.
struct Damaged {};

bool IsTopLevel(uint32_t id) {
    switch (id) {
        case kCluster:
        case kInfo:
        case kTracks:
        case 0x114D9B74:  // SeekHead
        case 0x1C53BB6B:  // Cues
        case 0x1043A770:  // Chapters
        case 0x1254C367:  // Tags
        case 0x1941A469:  // Attachments
            return true;
        default:
            return false;
    }
}

// An EBML variable-length integer (RFC 8794, 4) in memory: its length, 0 when it does not fit or
// is not one. An all-ones value is the unknown size.
int MemoryVint(const uint8_t* p, size_t size, uint64_t& value, bool keepMarker = false) {
    if (size == 0 || p[0] == 0) {
        return 0;
    }
    int length = 1;
    while (!(p[0] & (0x80 >> (length - 1)))) {
        ++length;
    }
    if (size_t(length) > size) {
        return 0;
    }
    const uint64_t mask = 0xFFu >> length;
    value = keepMarker ? p[0] : p[0] & mask;
    bool allOnes = (p[0] & mask) == mask;
    for (int i = 1; i < length; ++i) {
        allOnes = allOnes && p[i] == 0xFF;
        value = value << 8 | p[i];
    }
    if (!keepMarker && allOnes) {
        value = kUnknownSize;
    }
    return length;
}

uint64_t MemoryUnsigned(const uint8_t* p, uint64_t size) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < size && i < 8; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}

double MemoryFloat(const uint8_t* p, uint64_t size) {
    const uint64_t bits = MemoryUnsigned(p, size);
    if (size == 4) {
        float f;
        const uint32_t b32 = uint32_t(bits);
        std::memcpy(&f, &b32, 4);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return size == 8 ? d : 0.0;
}

// Walks the child elements of a master element held whole in memory.
template <typename Visit>
bool ForEachChild(const uint8_t* p, uint64_t size, Visit visit) {
    uint64_t at = 0;
    while (at < size) {
        uint64_t id = 0, length = 0;
        const int idBytes = MemoryVint(p + at, size_t(size - at), id, true);
        if (idBytes == 0 || idBytes > 4) {
            return false;
        }
        const int sizeBytes = MemoryVint(p + at + idBytes, size_t(size - at - idBytes), length);
        if (sizeBytes == 0 || length == kUnknownSize ||
            length > size - at - uint64_t(idBytes + sizeBytes)) {
            return false;
        }
        const uint64_t data = at + uint64_t(idBytes + sizeBytes);
        if (!visit(uint32_t(id), p + data, length)) {
            return false;
        }
        at = data + length;
    }
    return true;
}

// A recovery point SEI message (ITU-T H.264, D.1.8) among the messages of an SEI NAL unit.
bool SeiHasRecoveryPoint(NalSpan nal) {
    const std::vector<uint8_t> rbsp = korvane::UnescapeRbsp(nal.subspan(1));
    size_t at = 0;
    while (rbsp.size() - at > 2 && (rbsp[at] != 0 || rbsp[at + 1] != 0)) {
        uint32_t type = 0, size = 0;
        do {
            if (at >= rbsp.size()) {
                return false;
            }
            type += rbsp[at];
        } while (rbsp[at++] == 0xFF);
        do {
            if (at >= rbsp.size()) {
                return false;
            }
            size += rbsp[at];
        } while (rbsp[at++] == 0xFF);
        if (size > rbsp.size() - at) {
            return false;
        }
        if (type == 6) {
            korvane::BitReader bits(std::span<const uint8_t>(rbsp.data() + at, size));
            if (bits.ue() < (1u << 16) && !bits.overrun()) {
                return true;
            }
        }
        at += size;
    }
    return false;
}

}  // namespace

bool H264AccessUnitIsKey(const uint8_t* data, size_t size, int nalLengthSize) {
    std::vector<NalSpan> nals;
    const NalSpan unit(data, size);
    if (nalLengthSize > 0) {
        // Length-prefixed units up to the first length that does not fit.
        size_t at = 0;
        while (size > size_t(nalLengthSize) && at < size - size_t(nalLengthSize)) {
            size_t length = 0;
            for (int i = 0; i < nalLengthSize; ++i) {
                length = length << 8 | data[at++];
            }
            if (length == 0 || length > size - at) {
                break;
            }
            nals.push_back(unit.subspan(at, length));
            at += length;
        }
    } else {
        SplitAnnexB(unit, nals);
    }
    bool recovery = false;
    for (const NalSpan nal : nals) {
        switch (NalTypeOf(nal)) {
            case kNalIdr:
                return true;
            case kNalSlice:
                return recovery;
            case kNalSei:
                recovery = recovery || SeiHasRecoveryPoint(nal);
                break;
            default:
                break;
        }
    }
    return false;
}

struct MkvBlockReader::Track {
    uint64_t number = 0;
    int streamIndex = -1;  // -1: not wanted
    bool h264 = false;
    int nalLengthSize = 0;
    uint64_t defaultDuration = 0;   // nanoseconds
    std::vector<uint8_t> stripped;  // header bytes removed from every frame
};

// The file, read forward in large pieces; a packet keeps its piece alive. A piece of a regular
// file is a window of it mapped into memory, so that the frames are read straight out of the
// page cache with no copy of their own; near the end of the file, and for a file that cannot be
// mapped, a piece is a buffer of a pool that the file is read into.
struct MkvBlockReader::Input {
    int fd = -1;
    AVBufferPool* pool = nullptr;
    AVBufferRef* chunk = nullptr;
    size_t cur = 0, end = 0;  // the unread bytes of the piece
    uint64_t endOffset = 0;   // file offset of chunk->data[end]
    uint64_t mappable = 0;    // the file's size where windows of it can be mapped, else 0
    bool mapped = false;      // the reads stopped at the file's own position, the windows went on

    ~Input() {
        av_buffer_unref(&chunk);
        av_buffer_pool_uninit(&pool);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    uint64_t pos() const { return endOffset - (end - cur); }
    const uint8_t* data() const { return chunk->data + cur; }
    size_t available() const { return end - cur; }

    // At least `n` unread bytes in the piece; false at the end of the file. Throws on a read error.
    bool ensure(size_t n) {
        if (end - cur >= n) {
            return true;
        }
        if (map(n)) {
            return true;
        }
        const size_t capacity = std::max(n, kChunkBytes);
        AVBufferRef* next = capacity == kChunkBytes
                                ? av_buffer_pool_get(pool)
                                : av_buffer_alloc(capacity + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!next) {
            throw MuxError("out of memory");
        }
        if (mapped) {
            // The file's own position stayed where reading left it before the windows.
            if (::lseek(fd, off_t(endOffset), SEEK_SET) < 0) {
                throw MuxError(std::string("seek error: ") + std::strerror(errno));
            }
            mapped = false;
        }
        size_t have = end - cur;
        if (have) {
            std::memcpy(next->data, chunk->data + cur, have);
        }
        av_buffer_unref(&chunk);
        chunk = next;
        cur = 0;
        end = have;
        while (end < n) {
            const ssize_t got = ::read(fd, chunk->data + end, capacity - end);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw MuxError(std::string("read error: ") + std::strerror(errno));
            }
            if (got == 0) {
                break;
            }
            end += size_t(got);
            endOffset += uint64_t(got);
        }
        std::memset(chunk->data + end, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        return end - cur >= n;
    }
    // The piece from the read position on as a window of the file holding at least `n` bytes;
    // false where none can be mapped (the end of the file is near, or the file is no regular
    // one), and the caller reads instead.
    bool map(size_t n) {
        static const uint64_t kPage = uint64_t(::sysconf(_SC_PAGESIZE));
        // Mapped bytes past the piece's end stand for the zeroed padding that libavcodec's
        // readers may look at after a packet: the file's last bytes are always read.
        constexpr size_t kPadding = AV_INPUT_BUFFER_PADDING_SIZE;
        constexpr size_t kFaultAround = 64 << 10;
        const uint64_t from = pos();
        if (mappable == 0 || from + n + kPadding > mappable) {
            return false;
        }
        const uint64_t start = from & ~(kPage - 1);
        const size_t lead = size_t(from - start);
        const size_t wanted =
            size_t(std::min<uint64_t>(std::max(n, kChunkBytes), mappable - from - kPadding));
        const size_t length = lead + wanted + kPadding;
        void* window = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, off_t(start));
        if (window == MAP_FAILED) {
            mappable = 0;
            return false;
        }
        AVBufferRef* next = av_buffer_create(
            static_cast<uint8_t*>(window), length,
            [](void* size, uint8_t* data) { ::munmap(data, reinterpret_cast<size_t>(size)); },
            reinterpret_cast<void*>(length), AV_BUFFER_FLAG_READONLY);
        if (!next) {
            ::munmap(window, length);
            throw MuxError("out of memory");
        }
        // One read in every 64 KiB maps the window's pages here, on the reading thread, in the
        // batches the fault handler maps around a fault, rather than when the packetizer
        // copies the frames.
        const volatile uint8_t* bytes = static_cast<const uint8_t*>(window);
        for (size_t at = 0; at < length; at += kFaultAround) {
            (void)bytes[at];
        }
        av_buffer_unref(&chunk);
        chunk = next;
        cur = lead;
        end = lead + wanted;
        endOffset = start + end;
        mapped = true;
        return true;
    }
    void skip(uint64_t n) {
        if (end - cur >= n) {
            cur += size_t(n);
            return;
        }
        seek(pos() + n);
    }
    // Moves the read position to a file offset.
    void seek(uint64_t to) {
        const uint64_t chunkStart = endOffset - end;
        if (chunk && to >= chunkStart && to <= endOffset) {
            cur = size_t(to - chunkStart);
            return;
        }
        cur = end;
        // A damaged size can point far past the end, where the file system refuses to go: the
        // end of the file is as far as reading gets anyway.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && to > uint64_t(st.st_size)) {
            to = uint64_t(st.st_size);
        }
        if (::lseek(fd, off_t(to), SEEK_SET) < 0) {
            throw MuxError(std::string("seek error: ") + std::strerror(errno));
        }
        endOffset = to;
    }
    // An element's ID and size at the read position; false at the end of the file (also where an
    // element is cut short by it). Throws Damaged where the bytes are not an element header.
    bool header(uint32_t& id, uint64_t& size) {
        ensure(12);  // fewer near the end of the file
        if (available() == 0) {
            return false;
        }
        if (data()[0] == 0) {
            throw Damaged{};
        }
        uint64_t value = 0;
        const int length = MemoryVint(data(), available(), value, true);
        if (length == 0) {
            return false;
        }
        if (length > 4) {
            throw Damaged{};
        }
        if (available() == size_t(length)) {
            return false;
        }
        if (data()[length] == 0) {
            throw Damaged{};
        }
        const int sizeLength = MemoryVint(data() + length, available() - size_t(length), size);
        if (sizeLength == 0) {
            return false;
        }
        id = uint32_t(value);
        cur += size_t(length + sizeLength);
        return true;
    }
};

MkvBlockReader::~MkvBlockReader() = default;

std::unique_ptr<MkvBlockReader> MkvBlockReader::open(const std::string& path,
                                                     const std::vector<MkvWantedTrack>& wanted) {
    std::unique_ptr<MkvBlockReader> reader(new MkvBlockReader);
    reader->in_ = std::make_unique<Input>();
    Input& in = *reader->in_;
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        in.mappable = uint64_t(st.st_size);
    }
    in.pool = av_buffer_pool_init(kChunkBytes + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
    if (!in.pool) {
        return nullptr;
    }
    try {
        uint32_t id = 0;
        uint64_t size = 0;
        if (!in.header(id, size) || id != kEbmlHeader || size == kUnknownSize) {
            return nullptr;
        }
        in.skip(size);
        if (!in.header(id, size) || id != kSegment) {
            return nullptr;
        }
        reader->segmentEnd_ = size == kUnknownSize ? UINT64_MAX : in.pos() + size;
        bool tracksSeen = false;
        for (;;) {
            if (!in.header(id, size)) {
                return nullptr;
            }
            if (id == kCluster) {
                reader->inCluster_ = true;
                reader->clusterEnd_ = size == kUnknownSize ? UINT64_MAX : in.pos() + size;
                reader->clusterTime_ = 0;
                break;
            }
            if (size == kUnknownSize) {
                return nullptr;
            }
            if (id != kInfo && id != kTracks) {
                in.skip(size);
                continue;
            }
            if (size > kLargestHeader || !in.ensure(size_t(size))) {
                return nullptr;
            }
            const uint8_t* p = in.data();
            bool ok = true;
            if (id == kInfo) {
                ok = ForEachChild(p, size, [&](uint32_t child, const uint8_t* d, uint64_t n) {
                    if (child == kTimecodeScale) {
                        reader->timecodeScale_ = MemoryUnsigned(d, n);
                    }
                    return true;
                });
            } else if (!tracksSeen) {
                tracksSeen = true;
                ok = ForEachChild(p, size, [&](uint32_t child, const uint8_t* d, uint64_t n) {
                    if (child != kTrackEntry) {
                        return true;
                    }
                    Track track;
                    std::string codec;
                    bool usable = true;
                    int encodings = 0;
                    const bool parsed =
                        ForEachChild(d, n, [&](uint32_t field, const uint8_t* v, uint64_t len) {
                            switch (field) {
                                case kTrackNumber:
                                    track.number = MemoryUnsigned(v, len);
                                    break;
                                case kCodecId:
                                    codec.assign(reinterpret_cast<const char*>(v), size_t(len));
                                    break;
                                case kDefaultDuration:
                                    track.defaultDuration = MemoryUnsigned(v, len);
                                    break;
                                case kTrackTimecodeScale:
                                    usable = usable && MemoryFloat(v, len) == 1.0;
                                    break;
                                case kCodecDelay:
                                    usable = usable && MemoryUnsigned(v, len) == 0;
                                    break;
                                case kContentEncodings:
                                    return ForEachChild(
                                        v, len, [&](uint32_t e, const uint8_t* ev, uint64_t elen) {
                                            if (e != kContentEncoding) {
                                                return true;
                                            }
                                            ++encodings;
                                            uint64_t scope = 1, type = 0, algo = 0;
                                            bool compression = false;
                                            const bool fine = ForEachChild(
                                                ev, elen,
                                                [&](uint32_t c, const uint8_t* cv, uint64_t clen) {
                                                    if (c == kContentEncodingScope) {
                                                        scope = MemoryUnsigned(cv, clen);
                                                    } else if (c == kContentEncodingType) {
                                                        type = MemoryUnsigned(cv, clen);
                                                    } else if (c == kContentEncryption) {
                                                        usable = false;
                                                    } else if (c == kContentCompression) {
                                                        compression = true;
                                                        return ForEachChild(
                                                            cv, clen,
                                                            [&](uint32_t s, const uint8_t* sv,
                                                                uint64_t slen) {
                                                                if (s == kContentCompAlgo) {
                                                                    algo = MemoryUnsigned(sv, slen);
                                                                } else if (s ==
                                                                           kContentCompSettings) {
                                                                    track.stripped.assign(
                                                                        sv, sv + slen);
                                                                }
                                                                return true;
                                                            });
                                                    }
                                                    return true;
                                                });
                                            usable = usable && fine && scope == 1 && type == 0 &&
                                                     compression && algo == kHeaderStripping;
                                            return true;
                                        });
                                default:
                                    break;
                            }
                            return true;
                        });
                    if (!parsed || encodings > 1) {
                        usable = false;
                    }
                    for (const MkvWantedTrack& want : wanted) {
                        if (want.number != track.number) {
                            continue;
                        }
                        const bool known =
                            codec == "V_MPEG4/ISO/AVC" || codec == "A_AC3" || codec == "A_DTS";
                        if (!usable || !known || track.streamIndex >= 0) {
                            return false;
                        }
                        track.streamIndex = want.streamIndex;
                        track.h264 = want.h264;
                        track.nalLengthSize = want.nalLengthSize;
                    }
                    if (!usable) {
                        track.stripped.clear();
                    }
                    reader->tracks_.push_back(std::move(track));
                    return true;
                });
            }
            if (!ok) {
                return nullptr;
            }
            in.skip(size);
        }
        if (reader->timecodeScale_ == 0) {
            return nullptr;
        }
        // Every wanted track found once, every track number once.
        for (const MkvWantedTrack& want : wanted) {
            int found = 0;
            for (const Track& track : reader->tracks_) {
                found += track.number == want.number && track.streamIndex == want.streamIndex;
            }
            if (found != 1) {
                return nullptr;
            }
        }
        for (size_t i = 0; i < reader->tracks_.size(); ++i) {
            for (size_t j = i + 1; j < reader->tracks_.size(); ++j) {
                if (reader->tracks_[i].number == reader->tracks_[j].number) {
                    return nullptr;
                }
            }
        }
    } catch (const MuxError&) {
        return nullptr;
    } catch (const Damaged&) {
        return nullptr;
    }
    return reader;
}

int64_t MkvBlockReader::position() const {
    return int64_t(in_->pos());
}

// One Block or SimpleBlock, held whole at the read position; its frames go to ready_.
bool MkvBlockReader::readBlock(uint64_t size, uint64_t blockDuration) {
    const uint8_t* p = in_->data();
    uint64_t number = 0;
    const int numberBytes = MemoryVint(p, size_t(size), number);
    if (numberBytes == 0) {
        throw Damaged{};
    }
    Track* track = nullptr;
    for (Track& t : tracks_) {
        if (t.number == number) {
            track = &t;
        }
    }
    if (!track) {
        throw Damaged{};
    }
    p += numberBytes;
    size -= uint64_t(numberBytes);
    if (size <= 3 || track->streamIndex < 0) {
        return true;
    }
    const int16_t blockTime = int16_t(uint16_t(p[0] << 8 | p[1]));
    const uint8_t flags = p[2];
    p += 3;
    size -= 3;

    // Lacing (RFC 9559, 10.3): none, Xiph, fixed size or EBML.
    std::vector<uint64_t> laceSizes;
    const int lacing = (flags & 0x06) >> 1;
    if (lacing == 0) {
        laceSizes.push_back(size);
    } else {
        if (size == 0) {
            throw Damaged{};
        }
        const size_t laces = size_t(p[0]) + 1;
        ++p;
        --size;
        laceSizes.resize(laces);
        if (lacing == 1) {
            uint64_t total = 0;
            for (size_t n = 0; n + 1 < laces; ++n) {
                uint8_t byte = 0;
                do {
                    if (size <= total) {
                        throw Damaged{};
                    }
                    byte = *p++;
                    --size;
                    total += byte;
                    laceSizes[n] += byte;
                } while (byte == 0xFF);
            }
            if (size < total) {
                throw Damaged{};
            }
            laceSizes[laces - 1] = size - total;
        } else if (lacing == 2) {
            if (size % laces) {
                throw Damaged{};
            }
            for (auto& lace : laceSizes) {
                lace = size / laces;
            }
        } else {
            uint64_t first = 0;
            int n = MemoryVint(p, size_t(std::min<uint64_t>(size, 8)), first);
            if (n == 0 || first > uint64_t(INT32_MAX)) {
                throw Damaged{};
            }
            p += n;
            size -= uint64_t(n);
            laceSizes[0] = first;
            uint64_t total = first;
            for (size_t i = 1; i + 1 < laces; ++i) {
                uint64_t raw = 0;
                n = MemoryVint(p, size_t(std::min<uint64_t>(size, 8)), raw);
                if (n == 0) {
                    throw Damaged{};
                }
                const int64_t delta = raw == kUnknownSize
                                          ? INT64_MAX
                                          : int64_t(raw) - ((int64_t(1) << (7 * n - 1)) - 1);
                const uint64_t lace = laceSizes[i - 1] + uint64_t(delta);
                if (lace > uint64_t(INT32_MAX)) {
                    throw Damaged{};
                }
                p += n;
                size -= uint64_t(n);
                laceSizes[i] = lace;
                total += lace;
            }
            if (size < total) {
                throw Damaged{};
            }
            laceSizes[laces - 1] = size - total;
        }
    }
    const uint64_t laces = laceSizes.size();
    if (!blockDuration) {
        blockDuration = track->defaultDuration * laces / timecodeScale_;
    }
    int64_t timecode = AV_NOPTS_VALUE;
    if (clusterTime_ != UINT64_MAX && (blockTime >= 0 || clusterTime_ >= uint64_t(-blockTime))) {
        timecode = int64_t(clusterTime_ + uint64_t(int64_t(blockTime)));
    }
    for (uint64_t n = 0; n < laces; ++n) {
        const int64_t laceDuration =
            int64_t(blockDuration * (n + 1) / laces - blockDuration * n / laces);
        const uint64_t length = laceSizes[n];
        if (length > size) {
            break;  // a lace past the block's end: the rest is dropped
        }
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            throw MuxError("out of memory");
        }
        if (track->stripped.empty() && length >= kCopyBelow) {
            packet->buf = av_buffer_ref(in_->chunk);
            if (!packet->buf) {
                throw MuxError("out of memory");
            }
            packet->data = const_cast<uint8_t*>(p);
            packet->size = int(length);
        } else {
            const size_t total = track->stripped.size() + size_t(length);
            if (av_new_packet(packet.get(), int(total)) < 0) {
                throw MuxError("out of memory");
            }
            if (!track->stripped.empty()) {
                std::memcpy(packet->data, track->stripped.data(), track->stripped.size());
            }
            std::memcpy(packet->data + track->stripped.size(), p, size_t(length));
        }
        packet->stream_index = track->streamIndex;
        packet->pts = timecode;
        packet->duration = laceDuration;
        if (track->h264) {
            packet->flags =
                H264AccessUnitIsKey(packet->data, size_t(packet->size), track->nalLengthSize)
                    ? AV_PKT_FLAG_KEY
                    : 0;
        } else {
            // AC3 and DTS frames each decode on their own: libavformat marks every one a key
            // frame, laced or not.
            packet->flags = AV_PKT_FLAG_KEY;
        }
        ready_.push_back(std::move(packet));
        if (timecode != AV_NOPTS_VALUE) {
            timecode = laceDuration ? timecode + laceDuration : AV_NOPTS_VALUE;
        }
        p += length;
        size -= length;
    }
    return true;
}

// Reads elements until a block gave packets or the file ended; false at the end.
bool MkvBlockReader::parseCluster() {
    Input& in = *in_;
    while (ready_.empty()) {
        const uint64_t elementStart = in.pos();
        try {
            if (!step()) {
                return false;
            }
        } catch (const Damaged&) {
            // As a player would: drop what was read of the damaged element and go on from the
            // next top-level element (a cluster, most likely) after its first byte.
            ready_.clear();
            inCluster_ = false;
            if (!resync(elementStart + 1)) {
                return false;
            }
        }
    }
    return true;
}

bool MkvBlockReader::resync(uint64_t from) {
    Input& in = *in_;
    in.seek(from);
    while (in.ensure(4)) {
        const uint8_t* p = in.data();
        const size_t n = in.available();
        for (size_t i = 0; i + 4 <= n; ++i) {
            const uint32_t id = uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 |
                                uint32_t(p[i + 2]) << 8 | p[i + 3];
            if (IsTopLevel(id)) {
                in.cur += i;
                return true;
            }
        }
        in.cur += n - 3;
    }
    return false;
}

// One element of the segment or of the cluster being read; false at the end of the file.
bool MkvBlockReader::step() {
    Input& in = *in_;
    {
        if (in.pos() >= segmentEnd_) {
            return false;
        }
        if (inCluster_ && in.pos() >= clusterEnd_) {
            inCluster_ = false;
        }
        uint32_t id = 0;
        uint64_t size = 0;
        if (!in.header(id, size)) {
            return false;
        }
        if (inCluster_ && clusterEnd_ == UINT64_MAX && IsTopLevel(id)) {
            inCluster_ = false;  // an unknown-size cluster ends where the next top element starts
        }
        // An element that runs past the end of the one holding it is damage, not the end of the
        // file (a file cut short ends inside what holds it).
        const uint64_t holderEnd = inCluster_ ? clusterEnd_ : segmentEnd_;
        if (size != kUnknownSize && holderEnd != UINT64_MAX &&
            (size > holderEnd || in.pos() > holderEnd - size)) {
            throw Damaged{};
        }
        if (size == kUnknownSize) {
            if (id != kCluster) {
                throw Damaged{};
            }
        } else if (size > kLargestBlock && (id == kSimpleBlock || id == kBlockGroup)) {
            throw Damaged{};
        }
        if (!inCluster_) {
            if (id == kCluster) {
                inCluster_ = true;
                clusterEnd_ = size == kUnknownSize ? UINT64_MAX : in.pos() + size;
                clusterTime_ = 0;
            } else {
                in.skip(size);
            }
            return true;
        }
        switch (id) {
            case kClusterTimecode:
                if (!in.ensure(size_t(std::min<uint64_t>(size, 8)))) {
                    return false;
                }
                clusterTime_ = MemoryUnsigned(in.data(), size);
                in.skip(size);
                break;
            case kSimpleBlock:
                if (!in.ensure(size_t(size))) {
                    return false;  // cut short at the end of the file
                }
                readBlock(size, 0);
                in.skip(size);
                break;
            case kBlockGroup: {
                if (!in.ensure(size_t(size))) {
                    return false;
                }
                const uint8_t* group = in.data();
                const uint8_t* block = nullptr;
                uint64_t blockSize = 0, duration = 0;
                const bool parsed =
                    ForEachChild(group, size, [&](uint32_t child, const uint8_t* d, uint64_t n) {
                        if (child == kBlock) {
                            block = d;
                            blockSize = n;
                        } else if (child == kBlockDuration) {
                            duration = MemoryUnsigned(d, n);
                        }
                        return true;
                    });
                if (!parsed) {
                    throw Damaged{};
                }
                if (block && blockSize > 0) {
                    const uint64_t offset = uint64_t(block - group);
                    in.cur += size_t(offset);
                    readBlock(blockSize, duration);
                    in.cur -= size_t(offset);
                }
                in.skip(size);
                break;
            }
            default:
                in.skip(size);
                break;
        }
    }
    return true;
}

PacketPtr MkvBlockReader::next() {
    if (readyAt_ >= ready_.size()) {
        ready_.clear();
        readyAt_ = 0;
        if (!parseCluster()) {
            return nullptr;
        }
    }
    return std::move(ready_[readyAt_++]);
}

}  // namespace tsmuxer
