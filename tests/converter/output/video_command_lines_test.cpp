// The encoder's rates and command lines, checked against worked examples.

#include <gtest/gtest.h>

#include "converter/output/video_command_lines.h"

namespace korvane {
namespace {

// The rates over 1001 arrive rounded, so 23.976, 29.97 and 59.94 become exact fractions, with or
// without a trailing zero. Other texts pass unchanged, including 25.000 with its zeros and an
// empty one.
TEST(EncoderRates, FrameRatesBecomeExactFractions) {
    const std::pair<const char*, const char*> cases[] = {{"23.976", "24000/1001"},
                                                         {"24000/1001", "24000/1001"},
                                                         {"29.97", "30000/1001"},
                                                         {"29.970", "30000/1001"},
                                                         {"30000/1001", "30000/1001"},
                                                         {"59.94", "60000/1001"},
                                                         {"59.940", "60000/1001"},
                                                         {"60000/1001", "60000/1001"},
                                                         {"25.000", "25.000"},
                                                         {"24", "24"},
                                                         {"", ""}};
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(EncoderFrameRate(given), expected) << given;
        EncoderSettings s;
        s.codec = "x264";
        s.framerate = given;
        s.vbitrate = 1000;
        const EncoderRates r = PlanEncoderRates(s);
        // Both options carry the same rate, as nothing asks for a change. For the empty rate the
        // expected text has two blanks after -ofps, so an empty argument is kept and joined like
        // the others.
        EXPECT_EQ(JoinedCommand(r.rateoptions),
                  std::string("-noskip -mc 0 -ofps ") + expected + " -fps " + expected);
    }
}

// Zero means that a bit rate is absent. With 9000 from the stream and 12000 from the encoder
// settings the result is 12000; with 0, 0 and 15000 it is the file's 15000. The High Bitrate codec
// still reports a rate but is driven by crf=1.
TEST(EncoderRates, FallbacksAndVariableFrameRate) {
    struct Case {
        const char* codec;
        bool vfr;
        const char* oframerate;
        int32_t vbitrate, xvbitrate, mibitrate;
        int32_t width, height;
        int32_t expectedrate;
        const char* prefix;
        const char* options;
        const char* framerate;
    };
    const Case cases[] = {
        // The encoder settings' rate wins; then the stream's; then the file's; then 10000.
        {"x264", false, "", 9000, 12000, 0, 1920, 1080, 12000, "bitrate=12000",
         "-noskip -mc 0 -ofps 25 -fps 25", "25"},
        {"x264", false, "", 8000, 0, 15000, 1920, 1080, 8000, "bitrate=8000", nullptr, "25"},
        {"x264", false, "", 0, 0, 15000, 1920, 1080, 15000, "bitrate=15000", nullptr, "25"},
        {"MPEG-2", false, "", 0, 0, 0, 720, 576, 10000, "bitrate=10000", nullptr, "25"},
        {"x264 High Bitrate", false, "", 0, 0, 0, 720, 576, 10000, "crf=1", nullptr, "25"},
        // Variable rate: the decoder hands over pictures at the job's fixed rate, so the
        // encoder runs at that rate, progressive, at the source's bit rate.
        {"x264", true, "25.000", 5000, 0, 0, 1920, 1080, 5000, "bitrate=5000",
         "-noskip -mc 0 -ofps 30000/1001 -fps 30000/1001", "30000/1001"},
        {"x264 High Bitrate", true, "25", 5000, 0, 0, 1920, 1080, 5000, "crf=1", nullptr,
         "30000/1001"},
        {"XviD", true, "25.000", 5000, 4000, 0, 720, 576, 4000, nullptr,
         "-noskip -mc 0 -ofps 30000/1001 -fps 30000/1001", "30000/1001"},
        {"MPEG-2", true, "25.000", 5000, 0, 0, 720, 576, 5000, nullptr,
         "-noskip -mc 0 -ofps 30000/1001 -fps 30000/1001", "30000/1001"},
    };
    for (const Case& c : cases) {
        EncoderSettings s;
        s.codec = c.codec;
        // In the variable rows the job's fixed rate is 29.970, while oframerate holds 25. The
        // expected 30000/1001 shows that oframerate does not win.
        s.framerate = c.vfr ? "29.970" : "25";
        s.oframerate = c.oframerate;
        s.vfr = c.vfr;
        s.vbitrate = c.vbitrate;
        s.xvbitrate = c.xvbitrate;
        s.mibitrate = c.mibitrate;
        s.vwidth = c.width;
        s.vheight = c.height;
        const EncoderRates r = PlanEncoderRates(s);
        const std::string label = std::string(c.codec) + " " + std::to_string(c.vbitrate);
        EXPECT_EQ(r.vbitrate, c.expectedrate) << label;
        // A null expectation marks a value that the row does not check. The guards are needed,
        // because comparing a string with a null pointer is undefined.
        if (c.prefix) {
            EXPECT_EQ(r.x264prefix, c.prefix) << label;
        }
        if (c.options) {
            EXPECT_EQ(JoinedCommand(r.rateoptions), c.options) << label;
        }
        if (c.framerate) {
            EXPECT_EQ(r.framerate, c.framerate) << label;
        }
    }
}

// For 8000 kbit/s the minimum is four fifths, 6400; the maximum five times, 40000, which is also
// its cap; the target one and a half times in bit/s, 12000000; and XviD's target twice, 16000000.
// At 20000 both targets would pass 24000000 and are held there. At 40000 the minimum stops at
// 24000. The rates 9 and -5 are worked as if they were 100.
TEST(EncoderRates, Mpeg2AndXvidRatesAreClamped) {
    struct Case {
        int32_t vbitrate;
        Mpeg2Rates mpeg2;
        int32_t xvid;
    };
    // The 999 row shows the rounding: 799.2 falls to 799, and the target's 1498.5 falls to 1498
    // before it becomes bit/s, giving 1498000 and not 1498500.
    const Case cases[] = {
        {8000, {6400, 40000, 12000000}, 16000000},
        {20000, {16000, 40000, 24000000}, 24000000},
        {10000, {8000, 40000, 15000000}, 20000000},
        {999, {799, 4995, 1498000}, 1998000},
        // A still picture analysed at a few kbit/s: the target must stay above 16000 bit/s,
        // below which mencoder reads it as kbit/s and refuses a target over the maximum.
        {9, {80, 500, 150000}, 200000},
        {-5, {80, 500, 150000}, 200000},
        {40000, {24000, 40000, 24000000}, 24000000},
        // Far beyond any analyser's figure: clamped, never wrapped negative.
        {2000000000, {24000, 40000, 24000000}, 24000000},
    };
    for (const Case& c : cases) {
        const Mpeg2Rates m = Mpeg2RatesFor(c.vbitrate);
        EXPECT_EQ(m.minrate, c.mpeg2.minrate) << c.vbitrate;
        EXPECT_EQ(m.maxrate, c.mpeg2.maxrate) << c.vbitrate;
        EXPECT_EQ(m.target, c.mpeg2.target) << c.vbitrate;
        EXPECT_EQ(XvidTargetFor(c.vbitrate), c.xvid) << c.vbitrate;
    }
    // nobiggerthan changes its argument as well as returning it: 50 against 40 leaves num at 40,
    // so the later limit of 90 has nothing to cut.
    int32_t num = 50;
    EXPECT_EQ(nobiggerthan(num, 40), 40);
    EXPECT_EQ(num, 40);
    EXPECT_EQ(nobiggerthan(num, 90), 40);
}

// Whole command lines are compared, so a moved, missing or added option fails. One input serves
// all rows; the codec, the rates planned for it and the audio type are what change.
TEST(EncoderCommand, TheFourCodecsInFull) {
    EncoderCommandInput in;
    in.mencoder = "/opt/k/tools/mencoder";
    in.output = "/tmp/w/film.out";
    in.source = "/films/a film.mkv";
    in.threads = 4;
    in.decoderthreads = 4;
    in.mendpos = " -endpos 00:01:02.500";
    in.subtitleoptions = {"-subpos", "99"};
    EncoderSettings s;
    s.framerate = "23.976";
    s.vbitrate = 8000;

    // The tail fixes an order: rates, subtitle options, end position, source. The blank that
    // starts mendpos must not show up as an empty argument.
    const std::string head = "/opt/k/tools/mencoder -noconfig all -msglevel all=1:statusline=5 ";
    const std::string tail =
        " -noskip -mc 0 -ofps 24000/1001 -fps 24000/1001 -subpos 99 -endpos 00:01:02.500 "
        "/films/a film.mkv";
    // Both x264 rows share these options and differ in bitrate=8000 or crf=1. The encoder gets
    // threads=0, which x264 takes as automatic, and not the input's 4; the 4 after -lavdopts is
    // decoderthreads.
    const std::string x264 =
        ":frameref=1:bframes=16:b_pyramid=none:weight_b:me=dia:subq=5:ip_factor=1.1:"
        "pb_factor=1.1:direct_pred=auto:nopsnr:nossim:level_idc=41:vbv_maxrate=40000:"
        "vbv_bufsize=40000:threads=0 -lavdopts threads=4";
    struct Case {
        const char* codec;
        const char* audiotype;
        std::string expected;
    };
    // MPEG-2 and x264 write pictures alone, hence -nosound. XviD writes an AVI with sound: ac3 is
    // copied from the source's track with -aid 3, while dts takes the separate file through
    // -audiofile. The bit rates are those of the 8000 row in the clamping test.
    const Case cases[] = {
        {"MPEG-2", "",
         head +
             "-nosound -of mpeg -mpegopts format=mpeg2 -o /tmp/w/film.out -ovc lavc -lavcopts "
             "vcodec=mpeg2video:vrc_buf_size=1835:vrc_minrate=6400:vrc_maxrate=40000:"
             "vbitrate=12000000:keyint=250:threads=4 -lavdopts threads=4" +
             tail},
        {"x264", "",
         head + "-nosound -of rawvideo -o /tmp/w/film.out -ovc x264 -x264encopts bitrate=8000" +
             x264 + tail},
        {"x264 High Bitrate", "",
         head + "-nosound -of rawvideo -o /tmp/w/film.out -ovc x264 -x264encopts crf=1" + x264 +
             tail},
        {"XviD", "ac3",
         head +
             "-aid 3 -oac copy -of avi -o /tmp/w/film.out -ovc lavc "
             "-lavcopts vcodec=mpeg4:vrc_buf_size=1835:vrc_minrate=6400:vrc_maxrate=40000:"
             "vbitrate=16000000:autoaspect:threads=4 -lavdopts threads=4 -ffourcc XVID" +
             tail},
        {"XviD", "dts",
         head +
             "-audiofile /tmp/w/film.ac3 -oac copy -of avi -o "
             "/tmp/w/film.out -ovc lavc -lavcopts vcodec=mpeg4:vrc_buf_size=1835:"
             "vrc_minrate=6400:vrc_maxrate=40000:vbitrate=16000000:autoaspect:threads=4 "
             "-lavdopts threads=4 -ffourcc XVID" +
             tail},
    };
    // The codec goes into both structures, since the rates and the command are planned from
    // separate inputs. The track number and the audio file are set for every row, so audiotype
    // decides which one is used.
    for (const Case& c : cases) {
        s.codec = c.codec;
        in.codec = c.codec;
        in.rates = PlanEncoderRates(s);
        in.audiotype = c.audiotype;
        in.audioid = 3;
        in.audiofile = "/tmp/w/film.ac3";
        const std::vector<std::string> args = EncoderCommand(in);
        EXPECT_EQ(JoinedCommand(args), c.expected) << c.codec;
        // One argument per piece: the source's blank stays inside its argument.
        EXPECT_EQ(args.back(), "/films/a film.mkv");
    }
    // A source's own subtitle track is only drawn when its decoder runs in one thread.
    in.decoderthreads = 1;
    // The input still holds the last row, XviD with dts. Lowering decoderthreads must change the
    // count after -lavdopts and leave the encoder's own at 4.
    const std::string line = JoinedCommand(EncoderCommand(in));
    EXPECT_NE(line.find(":threads=4 -lavdopts threads=1 "), std::string::npos) << line;
}

TEST(EncoderCommand, WithoutEndAndSubtitlesNothingIsAdded) {
    EncoderCommandInput in;
    in.mencoder = "m";
    in.codec = "x264";
    in.source = "s";
    EncoderSettings s;
    s.codec = "x264";
    s.framerate = "25";
    in.rates = PlanEncoderRates(s);
    const std::vector<std::string> args = EncoderCommand(in);
    // With no end position and no subtitle options, the argument before the source must be the
    // value of -fps. An empty argument added for either would stand here instead.
    EXPECT_EQ(args[args.size() - 2], "25");
    EXPECT_EQ(args.back(), "s");
    // Repeated, leading and trailing blanks give no empty words.
    EXPECT_EQ(OptionWords(" -endpos  00:00:01.000 "),
              (std::vector<std::string>{"-endpos", "00:00:01.000"}));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// What the console needs changed comes as filters that run before every other one (the AVCHD
// padding, the burnt-in subtitles), after the options that set them, with the rate halved
// where frames are dropped and the output described as BT.709.
TEST(EncoderCommand, ConsoleFiltersRunFirst) {
    struct Case {
        std::string name;
        EncoderSettings settings;
        std::string filters;  // after "-vf-pre", "" for none
        std::string ofps, fps;
    };
    // Starts each row from x264 at 59.94 and 1280x720 and applies that row's change, so a row
    // shows just what it is about.
    const auto with = [](auto change) {
        EncoderSettings s;
        s.codec = "x264";
        s.framerate = "59.94";
        s.vbitrate = 5000;
        s.vwidth = 1280;
        s.vheight = 720;
        change(s);
        return s;
    };
    // Without a pipe, -fps states the source's rate and -ofps the rate written. A plain halving is
    // done by framestep=2: 60000/1001 goes in and 30000/1001 comes out.
    const Case cases[] = {
        {"nothing to change", with([](EncoderSettings&) {}), "", "60000/1001", "60000/1001"},
        {"10-bit", with([](EncoderSettings& s) { s.to420 = true; }), "format=i420", "60000/1001",
         "60000/1001"},
        {"scaled", with([](EncoderSettings& s) { s.scaled = true; }), "scale=1280:720,format=i420",
         "60000/1001", "60000/1001"},
        {"half of 59.94", with([](EncoderSettings& s) {
             // The size changes too, yet no scale filter is expected: the scaled flag asks for
             // one, not the size.
             s.halfrate = true;
             s.vwidth = 1920;
             s.vheight = 1080;
         }),
         "framestep=2", "30000/1001", "60000/1001"},
        {"half of 60", with([](EncoderSettings& s) {
             s.halfrate = true;
             s.framerate = "60";
         }),
         "framestep=2", "30", "60"},
        // AVCHD: the encoder drops or repeats pictures itself to reach a rate the tree holds.
        {"30 for AVCHD", with([](EncoderSettings& s) {
             s.framerate = "30";
             s.outrate = "30000/1001";
         }),
         "", "30000/1001", "30"},
        {"half of 60 for AVCHD", with([](EncoderSettings& s) {
             s.framerate = "60";
             // outrate takes the place of the halving filter. Going from 60 to 30000/1001 already
             // drops about every second picture, and framestep=2 on top would halve the film
             // again.
             s.halfrate = true;
             s.outrate = "30000/1001";
         }),
         "", "30000/1001", "60"},
        // From a decoder that repeats or drops the pictures already: written as they come.
        {"10 fps from the decoder at 23.976", with([](EncoderSettings& s) {
             // The pictures arrive scaled and at the new rate, so neither a scale filter nor the
             // source's 10 may appear; both options carry 24000/1001.
             s.framerate = "10";
             s.scaled = true;
             s.outrate = "24000/1001";
             s.piped = true;
         }),
         "", "24000/1001", "24000/1001"},
        {"half of 60 from the decoder", with([](EncoderSettings& s) {
             // With no outrate the written rate is half of 60. The decoder has already dropped the
             // pictures, so -fps is 30 as well and framestep=2 must not follow.
             s.framerate = "60";
             s.halfrate = true;
             s.vfr = true;
             s.piped = true;
         }),
         "", "30", "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderCommandInput in;
        in.mencoder = "mencoder";
        in.codec = c.settings.codec;
        in.output = "out.h264";
        in.source = "film.mkv";
        in.rates = PlanEncoderRates(c.settings);
        // Stands for the padding or the burnt-in subtitles. Its -vf must come before -vf-pre,
        // which puts filters ahead of the chain set so far; a -vf placed later would replace that
        // chain.
        in.subtitleoptions = {"-vf", "expand=1920:::::16/9"};
        const std::string command = JoinedCommand(EncoderCommand(in));
        EXPECT_NE(command.find("-ofps " + c.ofps + " -fps " + c.fps), std::string::npos) << command;
        // Without skipping the encoder would stretch the film to the new rate.
        EXPECT_EQ(command.find("-noskip") == std::string::npos,
                  !c.settings.outrate.empty() && !c.settings.piped)
            << command;
        // Rows without filters still differ in their colour options. The unchanged film and 30 for
        // AVCHD must not have them; half of 60 for AVCHD and the two piped rows must, although no
        // filter is added.
        if (c.filters.empty()) {
            EXPECT_EQ(command.find("-vf-pre"), std::string::npos) << command;
            // A film at another rate than its own is a new picture, described as BT.709.
            EXPECT_EQ(command.find("colorprim") == std::string::npos,
                      !c.settings.halfrate && !c.settings.scaled)
                << command;
        } else {
            // Including the source's name pins the end of the list: an extra filter, or an option
            // after the filters, would break the match.
            EXPECT_NE(command.find("-vf expand=1920:::::16/9 -vf-pre " + c.filters + " film.mkv"),
                      std::string::npos)
                << command;
            EXPECT_NE(command.find(":colorprim=bt709:transfer=bt709:colormatrix=bt709"),
                      std::string::npos)
                << command;
        }
    }
}

}  // namespace
}  // namespace korvane
