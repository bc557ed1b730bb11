// The JSON reader on documents of the kind mkvmerge writes and on broken ones.

#include "json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::mkvextract::JsonValue;
using korvane::mkvextract::ParseJson;

TEST(JsonValue, ReadsNestedValuesAndEscapes) {
    // The leading blank and the closing CRLF check that white space around the document is
    // accepted.
    const auto document = ParseJson(
        " {\"name\": \"a\\\"b\\\\c\\/d\\n\\u00e9\\ud83c\\udfac\", \"list\": [0, -2.5e3, true, "
        "false, "
        "null, {}], \"empty\": [], \"big\": 18446744073709551615}\r\n");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->kind, JsonValue::Kind::Object);
    ASSERT_TRUE(document->Member("name"));
    // The surrogate pair d83c dfac must join into U+1F3AC, four bytes in UTF-8, while 00e9 gives
    // two.
    EXPECT_EQ(document->Member("name")->text, "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x8E\xAC");
    const JsonValue* list = document->Member("list");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 6u);
    EXPECT_EQ(list->items[0].AsUnsigned(), 0u);
    EXPECT_EQ(list->items[1].kind, JsonValue::Kind::Number);
    // -2.5e3 is a valid number, but a negative one has no unsigned value.
    EXPECT_FALSE(list->items[1].AsUnsigned());
    EXPECT_TRUE(list->items[2].boolean);
    EXPECT_EQ(list->items[3].kind, JsonValue::Kind::Boolean);
    EXPECT_FALSE(list->items[3].boolean);
    EXPECT_EQ(list->items[4].kind, JsonValue::Kind::Null);
    EXPECT_EQ(list->items[5].kind, JsonValue::Kind::Object);
    EXPECT_TRUE(document->Member("empty")->items.empty());
    // This is 2^64 - 1, which a double cannot hold, so the reader must not go through floating
    // point.
    EXPECT_EQ(document->Member("big")->AsUnsigned(), 18446744073709551615u);
    EXPECT_EQ(document->Member("missing"), nullptr);
}

TEST(JsonValue, RefusesWhatIsNotOneDocument) {
    // Besides broken syntax, the list has a second document after the first, and a high surrogate
    // followed by an escape that is not a low one.
    for (const std::string text :
         {"", "{", "{\"a\" 1}", "{\"a\": 1,}", "[1,]", "[1 2]", "tru", "nul", "\"open", "{} {}",
          "-", "[\"\\x\"]", "\"\\ud83c\\u0041\"", "\"\\u12G4\"", "{1: 2}"}) {
        EXPECT_FALSE(ParseJson(text)) << text;
    }
    // Nesting deep enough to exhaust a stack is refused, moderate nesting is read.
    EXPECT_FALSE(ParseJson(std::string(100000, '[') + std::string(100000, ']')));
    // Brackets balance in both texts, so depth alone decides the outcome.
    EXPECT_TRUE(ParseJson(std::string(40, '[') + std::string(40, ']')));
}

}  // namespace
