/*
 * Turns a job's subtitle file or embedded track into options for the encoder.
 * PrepareSubtitleRendering leads: it takes the encoding from the file's first bytes, or failing
 * that from the language or two probe runs for Chinese, converts the text to UTF-8 where needed,
 * and then builds burn-in options or, for AVCHD, the padding filter. The StageContext runs the
 * outside tools and gives access to the run log, which serves as error list for the probes and as
 * the converted text. Links and private files made on the way are listed in madefiles and must
 * outlive the encoder's run.
 */
#include "converter/output/subtitle_render_options.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/file_helpers.h"
#include "common/path_helpers.h"
#include "common/text_helpers.h"
#include "converter/output/output_plan.h"
#include "converter/output/subtitle_font.h"

namespace korvane {

namespace {

// Serves both to recognise a UTF-8 file and as the prefix of converted text, so MarkerEncoding
// reads a converted file as UTF-8.
constexpr char kUtf8Marker[] = "\xEF\xBB\xBF";

struct LanguagePage {
    const char* languages;  // three-letter codes separated by blanks
    const char* codepage;
};

// Windows code pages of the languages whose subtitles are commonly written without Unicode.
constexpr LanguagePage kCodePages[] = {
    {"GRE GRC", "windows-1253"},
    {"POL CZE SLO HUN SLV SCR SCC RUM ALB", "CP1250"},
    {"MON MAC MKD UZB UKR AZE TAT KAZ BEL KIR BUL SRP RUS", "CP1251"},
    {"TUR", "CP1254"},
    {"ARA URD", "CP1256"},
    {"JAP", "CP932"},
    {"KOR", "CP949"},
    {"HEB", "windows-1255"},
    {"THA", "CP874"},
    {"EST LAV LIT", "windows-1257"},
    {"VIE", "CP1258"},
};

// A temp file that does not exist yet makes equivalent answer false through ec instead of
// throwing, so it counts as a different file. Two spellings of one path, or a link and its target,
// count as the same.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// A new, empty file "<stem>.korvane-XXXXXX.srt" in folder, made exclusively; "" on failure.
// A stem near the 255-byte limit is cut to leave room for what follows it.
std::string PrivateSrt(const std::string& folder, std::string stem) {
    constexpr std::string_view kTail = ".korvane-XXXXXX.srt";
    // The tail takes 19 bytes, so a stem may keep 236 of the 255: a 250-byte stem loses its last
    // 14.
    if (stem.size() > kFileNameMax - kTail.size()) {
        stem.resize(kFileNameMax - kTail.size());
    }
    std::string name = folder + "/" + stem + std::string(kTail);
    // The 4 is the length of ".srt", which mkstemps leaves alone behind the six X it fills in. It
    // writes the final name into name itself, so the string returned names the file just made.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return name;
}

// The encoder's "-sub" takes a comma-separated list of files: a name holding a comma is
// handed over through a link without one.
std::string SubPathForEncoder(const std::string& path, const std::string& workdir,
                              std::vector<std::string>& madefiles) {
    if (path.find(',') == std::string::npos) {
        return path;
    }
    for (int n = 0; n < 100; ++n) {
        const std::string link = workdir + "/.korvane-sub-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(n) + ".srt";
        std::error_code ec;
        // The target is made absolute because a relative one would be looked up from the link's
        // own folder. A name already taken sets ec, and the next n is tried.
        std::filesystem::create_symlink(std::filesystem::absolute(path, ec), link, ec);
        if (!ec) {
            madefiles.push_back(link);
            return link;
        }
    }
    return path;
}

// The file fontconfig picks for a family; with exact, only when the pick is that family itself
// and not a fallback.
std::string FontFileOfFamily(const std::string& family, bool exact) {
    if (!FcInit()) {
        return {};
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) {
        return {};
    }
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
    // configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    FcChar8* name = nullptr;
    // FcFontMatch answers with the nearest font even when the family is not installed, so exact
    // compares the family name that came back, ignoring case. path and name point into match, so
    // the file name is copied before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        (!exact || (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
                    ToLower(reinterpret_cast<const char*>(name)) == ToLower(family)))) {
        file = reinterpret_cast<const char*>(path);
    }
    if (match) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// The face that serves one of the Windows faces on a system without it.
std::string StandInOf(const std::string& face) {
    return face == "SimHei"     ? "WenQuanYi Zen Hei"
           : face == "DFKai-SB" ? "AR PL UKai TW"
                                : "Liberation Sans";
}

}  // namespace

SrtEncoding MarkerEncoding(const std::string& firstbytes) {
    const std::string head = firstbytes.substr(0, 3);
    if (head == kUtf8Marker) {
        return {"-utf8", "UTF8"};
    }
    const bool le = head.size() >= 2 && head[0] == '\xFF' && head[1] == '\xFE';
    const bool be = head.size() >= 2 && head[0] == '\xFE' && head[1] == '\xFF';
    // UTF-16 text without a marker shows itself by zero bytes: the digit 1 that usually opens an
    // SRT file is stored as 31 00 or 00 31. Without any of these signs both strings stay empty and
    // the caller decides.
    if (le || be || head.find('\0') != std::string::npos) {
        return {"-unicode", "CP1200"};
    }
    return {};
}

std::string CodePageForLanguage(const std::string& language) {
    for (const LanguagePage& entry : kCodePages) {
        // Blanks around the list and the code make whole entries match, the first and last
        // included. The length test keeps out a longer text such as "GRE GRC", which would be
        // found as well.
        const std::string list = std::string(" ") + entry.languages + " ";
        if (language.size() == 3 && list.find(" " + language + " ") != std::string::npos) {
            return entry.codepage;
        }
    }
    return "windows-1252";
}

bool NeedsUtf8Conversion(const std::string& sourceencoding) {
    return sourceencoding != "UTF8";
}

int CountRecodingErrors(const std::string& log) {
    static const std::string kLine = "SUB: error recoding line.";
    int count = 0;
    for (size_t at = log.find(kLine); at != std::string::npos; at = log.find(kLine, at + 1)) {
        ++count;
    }
    return count;
}

std::string ChooseChineseCodePage(int errors950, int errors936) {
    // A tie goes to cp936: 0 against 0 gives cp936, while 2 against 5 gives cp950.
    return errors950 < errors936 ? "cp950" : "cp936";
}

std::vector<std::string> ChineseProbeCommand(const std::string& mencoder,
                                             const std::string& codepage,
                                             const std::string& srtfile,
                                             const std::string& source) {
    // The encoded film goes to /dev/null and sound is left out, since the run is made for the
    // recoding messages it leaves in the log.
    return {mencoder,    "-noconfig",
            "all",       "-nosound",
            "-of",       "mpeg",
            "-mpegopts", "format=mpeg2",
            "-o",        "/dev/null",
            "-ovc",      "lavc",
            "-lavcopts", "vcodec=mpeg2video:vrc_maxrate=1:vbitrate=4:keyint=250",
            "-fps",      "123/999",
            "-ofps",     "123/999",
            "-noskip",   "-mc",
            "0",         "-subcp",
            codepage,    "-sub",
            srtfile,     source};
}

std::string GuessChineseCodePage(StageContext& context, const std::string& mencoder,
                                 const std::string& srtfile, const std::string& source) {
    int errors[2] = {0, 0};
    const char* pages[2] = {"cp950", "cp936"};
    for (int i = 0; i < 2; ++i) {
        context.run(ChineseProbeCommand(mencoder, pages[i], srtfile, source), true);
        // The log is counted before the next probe starts, so errors[0] belongs to cp950 and
        // errors[1] to cp936, the order ChooseChineseCodePage takes them in.
        errors[i] = CountRecodingErrors(context.runlog(true));
    }
    return ChooseChineseCodePage(errors[0], errors[1]);
}

std::string SubtitleFontFile(const std::string& language) {
    const std::string face = SubtitleFontFace(language);
    // The face when it is installed, otherwise the stand-in that serves it on this system.
    const std::string standin = StandInOf(face);
    for (const std::string& family : {face, standin}) {
        if (std::string file = FontFileOfFamily(family, true); !file.empty()) {
            return file;
        }
    }
    return FontFileOfFamily(standin, false);
}

std::string SubtitleFontFamily(const std::string& language) {
    const std::string face = SubtitleFontFace(language);
    const std::string standin = StandInOf(face);
    std::string family = standin;
    if (!FontFileOfFamily(face, true).empty()) {
        family = face;
    }
    // The encoder reads the name as a fontconfig pattern, where '-', ':' and ',' mean more than
    // a letter.
    std::string pattern;
    // The name DFKai-SB would go out as DFKai\-SB; unescaped, the part after the '-' would be read
    // as a point size.
    for (char c : family) {
        if (c == '-' || c == ':' || c == ',' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

std::vector<std::string> BurnInOptions(const BurnInInput& in) {
    if (in.srtfile.empty() && in.substream.empty()) {
        return {};
    }
    // The position is a percentage of the picture height, so 90 lifts the text off the bottom edge
    // that an overscanning screen cuts away. Other heights keep 99 even with overscan set.
    const std::string position =
        in.overscan && (in.vheight == 720 || in.vheight == 1080) ? "90" : "99";
    std::vector<std::string> args = {
        "-subfont",      in.fontfamily, "-subfont-text-scale", in.largesubs ? "3" : "2",
        "-subfont-blur", "1",           "-subfont-outline",    "1"};
    if (in.styled) {
        // Positions, colours, fonts and sizes as the script sets them, the MKV's attached fonts
        // included.
        args.insert(args.end(), {"-ass", "-embeddedfonts"});
    }
    // A subtitle file wins over the source's own track when both are given. The encoding option
    // goes with the file alone.
    if (!in.srtfile.empty()) {
        if (!in.encodingoption.empty()) {
            args.push_back(in.encodingoption);
        }
        args.insert(args.end(), {"-subpos", position, "-sid", "99", "-sub", in.srtfile});
    } else {
        args.insert(args.end(), {"-subpos", position, "-sid", std::to_string(in.subid)});
    }
    return args;
}

std::vector<std::string> PaddingFilter(int vwidth, int vheight) {
    if ((vwidth == 1280 && vheight == 720) || (vwidth == 1920 && vheight == 1080)) {
        return {};
    }
    // A 720x576 picture goes to 1280 and a 1440x1080 one to 1920; 1280x800 also goes to 1920,
    // because its height exceeds 720. The frame's height stays empty in the filter, which derives
    // it from 16/9.
    const int width = vwidth <= 1280 && vheight <= 720 ? 1280 : 1920;
    return {"-vf", "expand=" + std::to_string(width) + ":::::16/9"};
}

SubtitleRenderResult PrepareSubtitleRendering(StageContext& context,
                                              const SubtitleRenderInput& in) {
    SubtitleRenderResult result;
    result.srtfile = in.srtfile;
    std::string encodingoption;

    if (!in.srtfile.empty()) {
        SrtEncoding encoding = MarkerEncoding(ReadWholeFile(in.srtfile).substr(0, 3));
        encodingoption = encoding.option;
        // A marker settles the code page at once, so the two probe runs over the source are spent
        // on Chinese files without one.
        if (encoding.source.empty()) {
            encoding.source =
                in.language == "CHI"
                    ? ToUpper(GuessChineseCodePage(context, in.mencoder, in.srtfile, in.source))
                    : CodePageForLanguage(in.language);
        }
        if (NeedsUtf8Conversion(encoding.source)) {
            // The converted text is read back from the run log, so the log of an earlier run is
            // removed first.
            RemoveFile(context.runlogpath());
            if (context.stoprequested()) {
                result.status = StageStatus::Stopped;
                return result;
            }
            context.status("Converting SRT to UTF-8");
            context.bar(0);
            context.run({in.win_iconv, "-f", encoding.source, "-t", "UTF-8", in.srtfile}, false);
            context.bar(100);
            // Checked again before anything is written, so a conversion cut short by a stop never
            // becomes the subtitle file.
            if (context.stoprequested()) {
                result.status = StageStatus::Stopped;
                return result;
            }
            // The converted copy never replaces the user's own file: with the temp folder set
            // to the source's folder, the temp ".srt" can be that very file.
            std::string target = in.tempsrt;
            if (!in.avchd && SameFile(in.srtfile, in.tempsrt)) {
                target = PrivateSrt(in.workdir, FileNameOf(in.tempsrt));
                if (!target.empty()) {
                    result.madefiles.push_back(target);
                }
            }
            const std::string converted = kUtf8Marker + context.runlog(true);
            // When no private file could be made, the unconverted file stays in use with the
            // option its marker gave. Otherwise "-utf8" replaces that option, since "-unicode"
            // would no longer fit the new text.
            if (!target.empty()) {
                WriteWholeFile(target, converted);
                result.srtfile = target;
                encodingoption = "-utf8";
            }
        }
    }

    // AVCHD gets no burn-in options; the converted file is still handed back in srtfile.
    if (in.avchd) {
        result.options = PaddingFilter(in.vwidth, in.vheight);
        return result;
    }
    BurnInInput burn;
    burn.fontfamily = SubtitleFontFamily(in.language);
    burn.encodingoption = encodingoption;
    // The link goes into the options alone, while result.srtfile keeps the real path.
    burn.srtfile = result.srtfile.empty()
                       ? std::string()
                       : SubPathForEncoder(result.srtfile, in.workdir, result.madefiles);
    burn.substream = in.substream;
    burn.subid = in.subid;
    burn.styled = in.subtype == "text/ass" || in.subtype == "text/ssa";
    burn.overscan = in.overscan;
    burn.largesubs = in.largesubs;
    burn.vheight = in.vheight;
    result.options = BurnInOptions(burn);
    return result;
}

}  // namespace korvane
