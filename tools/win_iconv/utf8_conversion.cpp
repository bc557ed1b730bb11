#include "utf8_conversion.h"

#include <iconv.h>

#include <cerrno>

#include "tool_error.h"

namespace korvane::tools {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

class Iconv {
  public:
    Iconv(const std::string& from) : handle_(iconv_open("UTF-8", from.c_str())) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw ToolError("unknown code page \"" + from + "\"");
        }
    }
    ~Iconv() { iconv_close(handle_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const { return handle_; }

  private:
    iconv_t handle_;
};

}  // namespace

std::string DetectUtf16(const std::string& bytes, size_t& markBytes) {
    markBytes = 0;
    if (bytes.size() >= 2) {
        const auto b0 = uint8_t(bytes[0]), b1 = uint8_t(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            markBytes = 2;
            return "UTF-16LE";
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            markBytes = 2;
            return "UTF-16BE";
        }
    }
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < bytes.size() && i < 4096; ++i) {
        if (bytes[i] == 0) {
            ++(i % 2 == 0 ? evenZeros : oddZeros);
        }
    }
    // Windows writes UTF-16 little-endian unless told otherwise, so a tie stays there.
    return evenZeros > oddZeros ? "UTF-16BE" : "UTF-16LE";
}

Utf8Result ConvertToUtf8(const std::string& bytes, const SourceEncoding& encoding) {
    std::string from = encoding.iconvName;
    size_t skip = 0;
    size_t unit = 1;  // bytes to step over after an invalid sequence
    if (encoding.kind == SourceKind::kUtf16) {
        from = DetectUtf16(bytes, skip);
        unit = 2;
    } else if (encoding.kind == SourceKind::kUtf8 && bytes.compare(0, 3, kUtf8Mark) == 0) {
        skip = 3;
    } else if (from == "UTF-16BE" || from == "UTF-16LE") {
        unit = 2;
    }
    Iconv converter(from);

    Utf8Result result;
    result.text.reserve(bytes.size() * 2);
    char* in = const_cast<char*>(bytes.data()) + skip;
    size_t inLeft = bytes.size() - skip;
    char chunk[65536];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        const size_t done = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.text.append(chunk, size_t(out - chunk));
        if (done != size_t(-1)) {
            break;
        }
        if (error == E2BIG) {
            continue;
        }
        if (error == EILSEQ || error == EINVAL) {
            // Keep going past a bad sequence (EILSEQ) or a cut-off last character (EINVAL),
            // so that one damaged line does not cost the whole subtitle file.
            result.text += kReplacement;
            ++result.replaced;
            const size_t step = inLeft < unit ? inLeft : unit;
            in += step;
            inLeft -= step;
            continue;
        }
        throw ToolError("iconv: " + SystemMessage(error));
    }
    // Stateful code pages (glibc's CP1255 and CP1258 hold back a letter that a combining mark
    // may still follow) give their last character only when told that the input has ended.
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    if (iconv(converter.get(), nullptr, nullptr, &out, &outLeft) == size_t(-1)) {
        throw ToolError("iconv: " + SystemMessage(errno));
    }
    result.text.append(chunk, size_t(out - chunk));
    // A mark right at the start (UTF-16 detected by its zero bytes, or a mark doubled) would
    // come out as EF BB BF; the caller adds its own.
    while (result.text.compare(0, 3, kUtf8Mark) == 0) {
        result.text.erase(0, 3);
    }
    return result;
}

}  // namespace korvane::tools
