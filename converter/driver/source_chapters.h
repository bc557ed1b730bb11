#pragma once

#include <string>

namespace korvane {

// The source's own chapters from its media report, in the form of the job's chapter list:
// every start time as HH:MM:SS.mmm followed by ";", in time order, each time once. The report
// lists them in its "Menu" sections, one line per chapter with the start time as the key
// ("00:05:00.000 : en:Chapter 2"). "" when the source has none; the AVCHD outputs then mark
// every 5 minutes.
std::string ChaptersFromReport(const std::string& report);

}  // namespace korvane
