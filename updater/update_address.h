#pragma once

// Addresses on the update server: the base address, the list and every file of it, each request
// of one run carrying the same no-cache token.

#include <string>

namespace korvane {

// Percent-encodes every byte but ASCII letters and digits (so ".", "-", "_" and "~" too), as
// upper-case hexadecimal; a space is "+" when asked for.
std::string URLEncode(const std::string& StringToEncode, bool UsePlusRatherThanHexForSpace);
// A relative path ("tools/tsmuxer" or "tools\tsmuxer") as a URL path: its non-empty pieces,
// each encoded, joined by "/".
std::string urlify(const std::string& filename);
// A whole number from 100 to 1098, drawn once per run from a clock-seeded generator.
int NoCacheToken();

// The base address as it will be used (with its final "/"), or "" when it is not an HTTPS
// address with a host: updates travel over nothing else.
std::string CheckedBaseAddress(const std::string& base);
// The address names this machine by its loopback address ("127.0.0.1", "[::1]", "localhost").
bool IsLoopbackAddress(const std::string& address);
std::string UpdateListAddress(const std::string& base, int token);
std::string FileAddress(const std::string& base, const std::string& path, int token);

}  // namespace korvane
