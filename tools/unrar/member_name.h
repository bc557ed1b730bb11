#pragma once

#include <string>
#include <string_view>

namespace korvane::unrar {

// The form in which a member's name is listed and in which the converter asks for it again.
// The converter reads the listing line by line and trims each line, so a name must stay on one
// line and must not start or end with a space: control characters become "?" and surrounding
// spaces go. Extraction names its file after this form too, because the converter looks for the
// extracted file under the file-name part of the listed name.
std::string ListedName(std::string_view stored);

// The name of the file that a member with this listed name gets in the destination folder: the
// last element of its path. Empty when there is no safe one: a ".." element anywhere (such a
// name is meant to reach outside the folder), or a last element that is "." or missing.
std::string ExtractedFileName(std::string_view listed);

// True when ".mkv" (case ignored) stands in the name somewhere before its end. The converter
// takes the first listing line that holds ".mkv" and reads the name up to there, so such a name
// would be cut short; the listing puts these names after all others.
bool HasInnerMkvMark(std::string_view listed);

}  // namespace korvane::unrar
