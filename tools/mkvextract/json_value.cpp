/*
 * Turns JSON text into a tree of JsonValue by recursive descent, with one forward-moving cursor
 * shared by all of Parser's methods. Document starts Value, which picks a reader by the first
 * character; Object and Array call Value again for their contents. A reader that fails returns
 * false, its callers pass that on, and Document then drops the half-filled tree. Numbers stay text
 * until AsUnsigned converts them.
 */
#include "json_value.h"

#include <cctype>
#include <charconv>

#include "common/text_helpers.h"

namespace korvane::mkvextract {

namespace {

// Deeper documents are refused rather than allowed to exhaust the stack.
constexpr int kMaxDepth = 64;

bool IsOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// pos_ never passes text_.size(); the substr calls rely on that, since substr throws beyond the
// end. text_ is only a view, so the caller's text must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        SkipBlanks();
        // Only blanks may follow the value: "{} x" is refused here.
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

  private:
    void SkipBlanks() {
        while (pos_ < text_.size() && IsOneOf(text_[pos_], " \t\r\n")) {
            ++pos_;
        }
    }

    // A mismatch consumes nothing but blanks, so a caller can try one character and then another,
    // as Object does with ',' and '}'.
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth) {
        // The outermost value has depth 0, so 65 nested arrays pass and the 66th is refused.
        if (depth > kMaxDepth) {
            return false;
        }
        SkipBlanks();
        if (pos_ >= text_.size()) {
            return false;
        }
        switch (text_[pos_]) {
            case '{':
                value.kind = JsonValue::Kind::Object;
                return Object(value, depth);
            case '[':
                value.kind = JsonValue::Kind::Array;
                return Array(value, depth);
            case '"':
                value.kind = JsonValue::Kind::String;
                return String(value.text);
            case 't':
                value.kind = JsonValue::Kind::Boolean;
                value.boolean = true;
                return Word("true");
            case 'f':
                value.kind = JsonValue::Kind::Boolean;
                return Word("false");
            case 'n':
                // Null is the default kind, and callers hand in a fresh JsonValue, so nothing
                // needs setting.
                return Word("null");
            default:
                value.kind = JsonValue::Kind::Number;
                return Number(value.text);
        }
    }

    bool Object(JsonValue& value, int depth) {
        ++pos_;
        if (Take('}')) {
            return true;
        }
        do {
            std::string name;
            SkipBlanks();
            // A name must follow every comma, which refuses {"a":1,} here.
            if (pos_ >= text_.size() || text_[pos_] != '"' || !String(name) || !Take(':')) {
                return false;
            }
            value.members.push_back({std::move(name), JsonValue{}});
            // The nested call grows only the new member's own vectors, so this reference into
            // members stays valid throughout.
            if (!Value(value.members.back().second, depth + 1)) {
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, int depth) {
        ++pos_;
        if (Take(']')) {
            return true;
        }
        do {
            value.items.emplace_back();
            if (!Value(value.items.back(), depth + 1)) {
                return false;
            }
        } while (Take(','));
        return Take(']');
    }

    bool Number(std::string& out) {
        const size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') {
            ++pos_;
        }
        // Marks where the first digit must stand: in "-5" start is 0 and digits is 1, and the sign
        // is kept in the result.
        const size_t digits = pos_;
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                       IsOneOf(text_[pos_], ".eE+-"))) {
            ++pos_;
        }
        // Value sends every character it doesn't recognise to Number, so this also refuses stray
        // text. Testing pos_ first keeps text_[digits] from being read at the end of the text.
        if (pos_ == digits || !std::isdigit(static_cast<unsigned char>(text_[digits]))) {
            return false;
        }
        out = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    bool Hex4(uint32_t& code) {
        if (pos_ + 4 > text_.size()) {
            return false;
        }
        const char* begin = text_.data() + pos_;
        const auto [end, error] = std::from_chars(begin, begin + 4, code, 16);
        // from_chars stops quietly at the first character that is no hex digit, so "00g1" is
        // caught only by comparing end.
        if (error != std::errc() || end != begin + 4) {
            return false;
        }
        pos_ += 4;
        return true;
    }

    bool Escape(std::string& out) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const char c = text_[pos_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        uint32_t code = 0;
        if (!Hex4(code)) {
            return false;
        }
        // Characters beyond the first plane come as a pair of surrogates (RFC 8259, 7).
        if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    // Expects pos_ on the opening quote, which both callers have checked, and appends to out. Text
    // that ends before the closing quote is a failure.
    bool String(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            // Escape consumes the character after the backslash, so an escaped quote doesn't end
            // the string.
            if (c == '\\') {
                if (!Escape(out)) {
                    return false;
                }
            } else {
                out += c;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
    for (const auto& [key, value] : members) {
        // With duplicate names the first one wins. The pointer leads into members and holds only
        // while this value is neither changed nor destroyed.
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<uint64_t> JsonValue::AsUnsigned() const {
    if (kind != Kind::Number) {
        return std::nullopt;
    }
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A sign, a fraction or an exponent leaves characters unread ("1.0" stops at the point), and
    // 18446744073709551616 is reported as out of range.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Parser(text).Document();
}

}  // namespace korvane::mkvextract
