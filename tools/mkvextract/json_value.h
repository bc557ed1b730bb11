#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::mkvextract {

// One value of a JSON document (RFC 8259), enough to read mkvmerge's identification.
struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's contents (UTF-8), or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // a std::pair would need JsonValue complete here

    // The member of that name of an object; nullptr for other kinds or a missing member.
    const JsonValue* Member(std::string_view name) const;
    // A number written as a whole number from 0 to 2^64-1; empty for anything else.
    std::optional<uint64_t> AsUnsigned() const;
};

// One member of an object: its name and its value.
struct JsonMember {
    std::string first;
    JsonValue second;
};

// The document, or nothing when the text is not one JSON value (or nests too deeply).
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace korvane::mkvextract
