#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::mkvextract {

// One value of a JSON document (RFC 8259), enough to read mkvmerge's identification.
struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's contents (UTF-8), or a number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member of that name of an object; nullptr for other kinds or a missing member.
    const JsonValue* Member(std::string_view name) const;
    // A number written as a whole number from 0 to 2^64-1; empty for anything else.
    std::optional<uint64_t> AsUnsigned() const;
};

// The document, or nothing when the text is not one JSON value (or nests too deeply).
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace korvane::mkvextract
