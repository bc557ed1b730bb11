/*
 * Checks how PlanOutput turns the source size, split limit, file system, output type and names
 * into an OutputPlan: the space needed, the muxer's options, the paths, and whether names fit the
 * file system. Inputs builds a file-mode baseline for the table tests, which override the fields
 * of each row and compare the resulting plan. Many limits are tested on both sides, so a change of
 * one byte or one factor shows up.
 */
#include "converter/output/output_plan.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The flag copied goes into nompeg2 and decides whether the size estimate uses the small surcharge
// or the factor of the codec.
PlanInputs Inputs(double size, bool copied, const std::string& split, const std::string& fs) {
    PlanInputs in;
    in.sourcesize = size;
    in.nompeg2 = copied;
    in.destfilename = "/out/film.mpg";
    in.muxfileext = "mpg";
    in.split = split;
    in.codec = "MPEG-2";
    in.outputtype = "0";
    in.oldformat = "0";
    in.destfilesystem = fs;
    return in;
}

TEST(OutputPlan, NeededSpaceSplitAndSplitSize) {
    struct Case {
        double size;
        bool copied;
        std::string codec, split, fs;
        double needed;
        bool splitflag;
        std::string column6, options;
    };
    // The limit of 4194303 KiB is 4294966272 bytes: 4e9 x 1.06 = 4.24e9 fits under it, 5e9 x 1.06
    // = 5.3e9 does not. The column is filled even without a split; on NTFS it is the limit less
    // 2048, and a limit of 0 gives -2048 the same way. Re-encoding multiplies the source by 2 for
    // MPEG-2, 3.5 for x264 High Bitrate and 1.1 for XviD and plain x264.
    const Case cases[] = {
        // Copied: the source plus 6 %; a FAT32 split that it fits under leaves the flag clear.
        {4e9, true, "MPEG-2", "4194303", "VFAT", 4.24e9, false, "4095000", ""},
        {5e9, true, "MPEG-2", "4194303", "FAT32", 5.3e9, true, "4095000",
         "--split-size=4095000KiB "},
        {5e9, true, "MPEG-2", "4194303", "NTFS", 5.3e9, true, "4192255",
         "--split-size=4192255KiB "},
        {5e9, true, "MPEG-2", "0", "EXT4", 5.3e9, false, "-2048", ""},
        {5e9, true, "MPEG-2", "0", "NTFS", 5.3e9, false, "-2048", ""},
        {5e9, true, "MPEG-2", "976562", "", 5.3e9, true, "953000", "--split-size=953000KiB "},
        // Re-encoded: a factor per codec.
        {4e9, false, "MPEG-2", "0", "EXT4", 8e9, false, "-2048", ""},
        {4e9, false, "x264 High Bitrate", "0", "EXT4", 14e9, false, "-2048", ""},
        {4e9, false, "XviD", "0", "EXT4", 4.4e9, false, "-2048", ""},
        {4e9, false, "x264", "0", "EXT4", 4.4e9, false, "-2048", ""},
    };
    for (const Case& c : cases) {
        PlanInputs in = Inputs(c.size, c.copied, c.split, c.fs);
        in.codec = c.codec;
        const OutputPlan plan = PlanOutput(in);
        // The size is a product of doubles, so it is compared with a tolerance of a few rounding
        // steps instead of exactly.
        EXPECT_DOUBLE_EQ(plan.neededspace, c.needed) << c.codec << " " << c.size;
        EXPECT_EQ(plan.splitflag, c.splitflag) << c.split << " " << c.size;
        EXPECT_EQ(plan.splitcolumn, c.column6) << c.split << " " << c.fs;
        EXPECT_EQ(plan.muxoptions, c.options) << c.split << " " << c.fs;
        // In file mode the muxer's name is the full output name with .ts added, whether or not the
        // output is split.
        EXPECT_EQ(plan.brpath, "/out/film.mpg.ts");
        EXPECT_EQ(plan.currentoutput, "/out/film.mpg");
    }
}

TEST(OutputPlan, OutputTypesPathsChaptersAndTimeshift) {
    struct Case {
        std::string type, oldformat, chapters;
        int delay;
        std::string brpath, options, timeshift;
    };
    // Without chapters the muxer sets its own; a given list loses its last semicolon and gains
    // 00:00:00.000 in front unless it already starts there. A delay of 0 gives no timeshift text
    // at all. In file mode, oldformat "1" changes the added ending from .ts to .m2ts.
    const Case cases[] = {
        {"0", "1", "", 0, "/out/film.mpg.m2ts", "--split-size=4095000KiB ", ""},
        {"1", "0", "", -120, "/out/film", "--auto-chapters=5 --blu-ray ", ", timeshift=-120ms"},
        {"2", "0", "00:05:00.000;00:10:00.000;", 250, "/out/film/AVCHD",
         "--custom-chapters=00:00:00.000;00:05:00.000;00:10:00.000 --blu-ray "
         "--split-size=4095999KiB ",
         ", timeshift=250ms"},
        {"1", "0", "00:00:00.000;00:07:00.000;", 0, "/out/film",
         "--custom-chapters=00:00:00.000;00:07:00.000 --blu-ray ", ""},
    };
    for (const Case& c : cases) {
        // Every row needs 5.3e9 bytes against the same limit, so the missing split option of type
        // "1" comes from the type and not from a smaller size.
        PlanInputs in = Inputs(5e9, true, "4194303", "VFAT");
        in.outputtype = c.type;
        in.oldformat = c.oldformat;
        in.chapters = c.chapters;
        in.audiodelay = c.delay;
        const OutputPlan plan = PlanOutput(in);
        EXPECT_EQ(plan.brpath, c.brpath) << c.type;
        EXPECT_EQ(plan.muxoptions, c.options) << c.type;
        EXPECT_EQ(plan.timeshift, c.timeshift) << c.type;
    }
}

TEST(OutputPlan, NamesNearTheFileNameLimit) {
    struct Case {
        size_t stem;  // bytes of the output's name before its extension
        std::string ext, type, codec;
        bool copied, split;
        bool muxprivately;
        std::string toolong;  // the name that cannot exist, after the stem; "" for none
    };
    // A name may have 255 bytes. With .mpg.ts (7 bytes) a stem of 248 just fits and 249 needs the
    // private folder; the final .mpg fits up to 251. For a split, .mpg.split.999.ts takes 17
    // bytes, so 238 is the last that fits, and .part1.mpg takes 10, so 245 is. The two results are
    // independent: at 252 both are set, and the long XviD name sets toolong alone.
    const Case cases[] = {
        // NAME.mpg.ts is the muxer's name: 255 bytes at most, else a private folder.
        {248, "mpg", "0", "MPEG-2", true, false, false, ""},
        {249, "mpg", "0", "MPEG-2", true, false, true, ""},
        {251, "mpg", "0", "MPEG-2", true, false, true, ""},
        {252, "mpg", "0", "MPEG-2", true, false, true, ".mpg"},
        {251, "m2ts", "0", "MPEG-2", true, false, true, ".m2ts"},
        // Split: the muxer's NAME.mpg.split.N.ts for up to three digits, then NAME.part1.mpg.
        {238, "mpg", "0", "MPEG-2", true, true, false, ""},
        {239, "mpg", "0", "MPEG-2", true, true, true, ""},
        {245, "mpg", "0", "MPEG-2", true, true, true, ""},
        {246, "mpg", "0", "MPEG-2", true, true, true, ".part1.mpg"},
        // XviD parts NAME.00.avi come from the encoder's copy, never from the muxer.
        {248, "avi", "0", "XviD", false, true, false, ""},
        {249, "avi", "0", "XviD", false, true, false, ".00.avi"},
        // AVCHD: the tree's folder is the name without its extension.
        {251, "mpg", "1", "MPEG-2", true, false, false, ""},
        {251, "mpg", "2", "MPEG-2", true, false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string stem(c.stem, 'n');
        // The size alone switches the split: 5e9 bytes exceed the limit for copied and XviD rows
        // alike, and 1e6 stay far below it.
        PlanInputs in = Inputs(c.split ? 5e9 : 1e6, c.copied, "4194303", "EXT4");
        in.destfilename = "/out/" + stem + "." + c.ext;
        in.muxfileext = c.ext;
        in.outputtype = c.type;
        in.codec = c.codec;
        const OutputPlan plan = PlanOutput(in);
        const std::string name = std::to_string(c.stem) + " " + c.ext + " " + c.type;
        EXPECT_EQ(plan.splitflag, c.split) << name;
        EXPECT_EQ(plan.muxprivately, c.muxprivately) << name;
        EXPECT_EQ(plan.toolong, c.toolong.empty() ? "" : "/out/" + stem + c.toolong) << name;
    }
    // An AVCHD folder name itself too long.
    PlanInputs in = Inputs(1e6, true, "0", "EXT4");
    in.destfilename = "/out/" + std::string(256, 'n') + ".mpg";
    in.outputtype = "1";
    EXPECT_EQ(PlanOutput(in).toolong, "/out/" + std::string(256, 'n'));
}

// The second name is shorter than the extension it is asked to drop and must come back whole.
TEST(OutputPlan, OutputBaseDropsTheDotAndExtension) {
    EXPECT_EQ(OutputBase("/out/film.m2ts", "m2ts"), "/out/film");
    EXPECT_EQ(OutputBase("x", "mpg"), "x");
}

}  // namespace
}  // namespace korvane
