#pragma once

#include <string>
#include <vector>

#include "converter/job/stage_context.h"

namespace korvane {

// Subtitles burnt into the picture of a single output file: which encoding the SRT file is in,
// its conversion to UTF-8, the font, and the encoder options that draw it.

// The encoding an SRT file announces with its first bytes.
struct SrtEncoding {
    std::string option;  // encoder option: "-utf8", "-unicode" or ""
    std::string source;  // converter code page: "UTF8", "CP1200" or "" (decided by language)
};
// EF BB BF is UTF-8; FF FE, FE FF or a zero among the first three bytes is UTF-16.
SrtEncoding MarkerEncoding(const std::string& firstbytes);

// The code page a subtitle file without marker bytes is read in, by the job's subtitle
// language (column 4). Chinese is decided by GuessChineseCodePage and is not in this table.
std::string CodePageForLanguage(const std::string& language);

// True when the file must be converted to UTF-8 before use: everything but UTF-8, UTF-16 too,
// since this encoder draws every non-ASCII character of a UTF-16 file as '?' ("-unicode" is not
// honoured).
bool NeedsUtf8Conversion(const std::string& sourceencoding);

// The Chinese code-page probe: "cp950" only when its run failed on fewer lines than cp936's.
int CountRecodingErrors(const std::string& log);
std::string ChooseChineseCodePage(int errors950, int errors936);

// The probe's command line for one code page ("cp950" or "cp936").
std::vector<std::string> ChineseProbeCommand(const std::string& mencoder,
                                             const std::string& codepage,
                                             const std::string& srtfile, const std::string& source);

// Runs the probe for both code pages and answers "cp950" or "cp936". The probe's exit code and
// the stop request are not looked at: a failed run simply finds no bad lines.
std::string GuessChineseCodePage(StageContext& context, const std::string& mencoder,
                                 const std::string& srtfile, const std::string& source);

// The font file the subtitles are drawn with: the file fontconfig resolves for the face that
// SubtitleFontFace names (or its stand-in), "" when fontconfig knows no file for it.
std::string SubtitleFontFile(const std::string& language);

// The face the encoder draws the subtitles with, as the fontconfig name it reads: the face
// SubtitleFontFace names when installed, else its stand-in. The encoder looks its "-subfont" up
// through fontconfig, and a file path given there is taken for a family name and falls back to
// a face without Chinese, hence the name and not the file.
std::string SubtitleFontFamily(const std::string& language);

// What the burn-in options are built from.
struct BurnInInput {
    std::string fontfamily;      // a fontconfig name (SubtitleFontFamily)
    std::string encodingoption;  // "-utf8", "-unicode" or ""
    std::string srtfile;         // external or converted file, or ""
    std::string substream;       // the source's subtitle track, used when srtfile is ""
    int subid = 0;               // the encoder's id of that track
    bool styled = false;         // ASS or SSA: drawn by libass with the script's own styles
    bool overscan = false;       // column 19
    bool largesubs = false;      // column 21
    int vheight = 0;
};
// The encoder options that draw the subtitles; empty without subtitles.
std::vector<std::string> BurnInOptions(const BurnInInput& in);

// The AVCHD padding filter: a picture that is neither 1280x720 nor 1920x1080 is padded to 16:9
// in the width of the frame it goes to.
std::vector<std::string> PaddingFilter(int vwidth, int vheight);

// The subtitle step of the output stage, run before the free-space check.
struct SubtitleRenderInput {
    std::string mencoder;  // tool paths
    std::string win_iconv;
    std::string source;     // thefilename
    std::string srtfile;    // the job's subtitle file, or ""
    std::string substream;  // the source's subtitle track, or ""
    int subid = 0;
    std::string subtype;     // "text/ass", "text/ssa", "text/utf8", "hdmv/pgs", "vobsub" or ""
    std::string language;    // column 4
    bool avchd = false;      // column 23 "1" or "2"
    bool overscan = false;   // column 19
    bool largesubs = false;  // column 21
    int vheight = 0;
    int vwidth = 0;
    std::string tempsrt;  // the job's temp ".srt"
    std::string workdir;  // where links and private files may be made
};
struct SubtitleRenderResult {
    StageStatus status = StageStatus::Done;
    std::string srtfile;                 // the file in use afterwards
    std::vector<std::string> options;    // burn-in options, or the AVCHD padding filter
    std::vector<std::string> madefiles;  // made here besides the temp ".srt"; remove at the end
};
SubtitleRenderResult PrepareSubtitleRendering(StageContext& context, const SubtitleRenderInput& in);

}  // namespace korvane
