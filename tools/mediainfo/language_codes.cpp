/*
 * Turns the language tags of a value into bibliographic three-letter codes. BibliographicLanguage
 * splits a list at " / ", ConvertOne handles each entry, and the results are joined again with the
 * same separator.
 */
#include "language_codes.h"

#include <algorithm>
#include <cctype>

namespace korvane::mediainfo {

namespace {

struct CodePair {
    std::string_view from;  // two-letter code or terminology three-letter code
    std::string_view to;    // bibliographic three-letter code
};

// The search compares with lower-case text and takes the first match, so the from entries have to
// be lower case.
constexpr CodePair kBibliographic[] = {
#include "iso639_bibliographic.inc"
};

bool AllLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

std::string ConvertOne(std::string_view tag) {
    while (!tag.empty() && tag.front() == ' ') {
        tag.remove_prefix(1);
    }
    while (!tag.empty() && tag.back() == ' ') {
        tag.remove_suffix(1);
    }
    // BCP 47 tags ("pt-BR", "zh-Hans") and POSIX-style ones ("pt_BR") start with the language.
    std::string primary(tag.substr(0, tag.find_first_of("-_")));
    // Full names such as "English" and empty entries come back unconverted, only trimmed.
    if ((primary.size() != 2 && primary.size() != 3) || !AllLetters(primary)) {
        return std::string(tag);
    }
    for (char& c : primary) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const CodePair& pair : kBibliographic) {
        if (pair.from == primary) {
            return std::string(pair.to);
        }
    }
    // An unlisted three-letter code loses its region and capitals, so ENG-us gives eng if the
    // table has no entry for it; an unlisted two-letter tag keeps its spelling.
    return primary.size() == 3 ? primary : std::string(tag);
}

}  // namespace

std::string BibliographicLanguage(std::string_view value) {
    static constexpr std::string_view kJoin = " / ";
    std::string result;
    for (;;) {
        const size_t join = value.find(kJoin);
        // At the last entry join is npos, and substr then takes all that is left.
        result += ConvertOne(value.substr(0, join));
        if (join == std::string_view::npos) {
            return result;
        }
        result += kJoin;
        value.remove_prefix(join + kJoin.size());
    }
}

}  // namespace korvane::mediainfo
