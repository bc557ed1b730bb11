#include "bluray/navigation_writer.h"

#include <array>

#include "bluray/byte_writer.h"

namespace tsmuxer {

namespace {

using Command = std::array<uint8_t, 12>;

// HDMV navigation commands (12 bytes: operation code 4, destination 4, source 4).
// Play_PL with an immediate playlist number 0.
constexpr Command kPlayPlaylist0 = {0x22, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
// Jump_Title with the immediate title number 1.
constexpr Command kJumpTitle1 = {0x21, 0x81, 0x00, 0x00, 0, 0, 0, 1, 0, 0, 0, 0};
// SetStream, immediate operands: primary audio 1 (flag bit 31, number in bits 27-16) and PG
// stream 1 (flag bit 15) shown (display flag bit 14).
constexpr Command kShowPg1 = {0x51, 0xC0, 0x00, 0x01, 0x80, 0x01, 0xC0, 0x01, 0, 0, 0, 0};

void WriteObject(ByteWriter& out, bool resume, const std::vector<Command>& commands) {
    // resume_intention_flag 1, menu_call_mask 1, title_search_mask 1, reserved 13.
    out.u16(resume ? 0x8000 : 0x0000);
    out.u16(uint32_t(commands.size()));
    for (const auto& command : commands) {
        for (const uint8_t byte : command) {
            out.u8(byte);
        }
    }
}

void WriteHdmvObject(ByteWriter& out, uint16_t movieObject) {
    out.u16(0);  // HDMV_Title_playback_type 0 (movie), reserved 14
    out.u16(movieObject);
    out.u32(0);
}

}  // namespace

std::vector<uint8_t> BuildMovieObject(const TreeFlavour& flavour, bool showFirstPg) {
    ByteWriter out;
    out.text("MOBJ" + flavour.version());
    out.u32(0);  // ExtensionData_start_address: none
    out.zeros(28);
    const size_t objects = out.openLength32();
    out.u32(0);
    out.u16(2);
    std::vector<Command> film;
    if (showFirstPg) {
        film.push_back(kShowPg1);
    }
    film.push_back(kPlayPlaylist0);
    WriteObject(out, true, film);
    WriteObject(out, false, {kJumpTitle1});
    out.closeLength32(objects);
    return out.take();
}

std::vector<uint8_t> BuildIndex(const TreeFlavour& flavour, uint8_t videoFormat,
                                uint8_t frameRate) {
    ByteWriter out;
    out.text("INDX" + flavour.version());
    const size_t indexesStart = out.reserve32();
    out.u32(0);  // ExtensionData_start_address: none
    out.zeros(24);

    // AppInfoBDMV(), 34 bytes after its length.
    const size_t appInfo = out.openLength32();
    out.u8(0);  // reserved, initial_output_mode_preference, SS_content_exist_flag, reserved
    out.u8(uint32_t(videoFormat) << 4 | frameRate);
    out.zeros(32);  // user data
    out.closeLength32(appInfo);

    out.set32(indexesStart, uint32_t(out.size()));
    const size_t indexes = out.openLength32();
    // FirstPlayback and TopMenu: object_type 1 (HDMV), reserved 30, then the HDMV object.
    for (int i = 0; i < 2; ++i) {
        out.u32(0x40000000);
        WriteHdmvObject(out, 1);
    }
    out.u16(1);  // number_of_Titles
    // object_type 1 (HDMV), access_type 0, reserved 28.
    out.u32(0x40000000);
    WriteHdmvObject(out, 0);
    out.closeLength32(indexes);
    return out.take();
}

}  // namespace tsmuxer
