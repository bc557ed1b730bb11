// Language values as mediainfo may report them, and the bibliographic code the converter gets.

#include "language_codes.h"

#include <gtest/gtest.h>

namespace {

using korvane::mediainfo::BibliographicLanguage;

// Every ISO 639-2 language whose bibliographic code differs from its terminology code.
struct Bibliographic {
    const char* twoLetter;
    const char* terminology;
    const char* bibliographic;
};
constexpr Bibliographic kDiffering[] = {
    {"de", "deu", "ger"}, {"zh", "zho", "chi"}, {"cs", "ces", "cze"}, {"fr", "fra", "fre"},
    {"el", "ell", "gre"}, {"nl", "nld", "dut"}, {"ro", "ron", "rum"}, {"sk", "slk", "slo"},
    {"is", "isl", "ice"}, {"fa", "fas", "per"}, {"mk", "mkd", "mac"}, {"ms", "msa", "may"},
    {"mi", "mri", "mao"}, {"hy", "hye", "arm"}, {"ka", "kat", "geo"}, {"eu", "eus", "baq"},
    {"sq", "sqi", "alb"}, {"bo", "bod", "tib"}, {"my", "mya", "bur"}, {"cy", "cym", "wel"},
};

TEST(LanguageCodes, EveryFormOfALanguageWithTwoCodesGivesTheBibliographicOne) {
    for (const Bibliographic& code : kDiffering) {
        SCOPED_TRACE(code.bibliographic);
        EXPECT_EQ(BibliographicLanguage(code.twoLetter), code.bibliographic);
        EXPECT_EQ(BibliographicLanguage(code.terminology), code.bibliographic);
        EXPECT_EQ(BibliographicLanguage(code.bibliographic), code.bibliographic);
    }
}

TEST(LanguageCodes, OtherValues) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"en", "eng"},  // two letters, one three-letter code
        {"ja", "jpn"},
        {"DE", "ger"},     // case does not matter
        {"de-CH", "ger"},  // BCP 47: only the language counts
        {"zh-Hans-CN", "chi"},
        {"pt_BR", "por"},
        {"haw", "haw"},  // three letters without a two-letter code
        {"FIL", "fil"},
        {"und", "und"},
        {"en / de", "eng / ger"},  // several languages
        {"English", "English"},    // not a code: unchanged
        {"x1", "x1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BibliographicLanguage(c.value), c.expected) << c.value;
    }
}

}  // namespace
