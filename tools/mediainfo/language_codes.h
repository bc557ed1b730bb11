#pragma once

#include <string>
#include <string_view>

namespace korvane::mediainfo {

// The ISO 639-2 bibliographic code of a language value as mediainfo reports it: "de", "deu",
// "ger" and "de-CH" all give "ger". Only the primary language subtag counts, since the
// converter compares the whole value with a three-letter code. A three-letter code without a
// separate bibliographic form comes back in lower case; anything else comes back unchanged.
// Several languages joined by " / " are converted one by one.
std::string BibliographicLanguage(std::string_view value);

}  // namespace korvane::mediainfo
