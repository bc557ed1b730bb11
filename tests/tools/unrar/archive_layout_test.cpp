// The header walk that stored members are read by: where each member's data lies in which
// volume, and which members may be read from there at all.

#include "tools/unrar/archive_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "unrar_test_helpers.h"

namespace korvane::test {
namespace {

using unrar::ArchiveLayout;
using unrar::DataPart;
using unrar::LayoutMember;

// The bytes the parts point at, read back from the volume files.
std::string BytesOfParts(const std::vector<std::string>& paths,
                         const std::vector<DataPart>& parts) {
    std::string bytes;
    for (const DataPart& part : parts) {
        const std::string volume = ReadFile(paths.at(part.volume));
        EXPECT_LE(part.offset + part.size, volume.size());
        bytes += volume.substr(size_t(part.offset), size_t(part.size));
    }
    return bytes;
}

enum class Change {
    kNone,
    kCompressed,
    kEncrypted,
    kMissingLastVolume,
    kCutInData,
    kLaterHeaderByte,  // a byte of the film's name in the second volume's header
};

struct LayoutCase {
    Change change;
    size_t volumeData;
    bool readable;  // whether the film may be read straight from the volumes
    const char* label;
};

TEST(ArchiveLayout, StoredDataIsFoundAcrossVolumesAndOnlyPlainWholeMembersAreReadable) {
    const LayoutCase cases[] = {
        {Change::kNone, 0, true, "single"},
        {Change::kNone, 2500, true, "set"},
        {Change::kCompressed, 0, false, "compressed"},
        {Change::kCompressed, 2500, false, "compressed set"},
        {Change::kEncrypted, 0, false, "encrypted"},
        {Change::kEncrypted, 2500, false, "encrypted set"},
        {Change::kMissingLastVolume, 2500, false, "missing last volume"},
        {Change::kCutInData, 0, false, "cut in the data"},
        {Change::kLaterHeaderByte, 2500, false, "damaged later header"},
    };
    for (const RarFormat format : {RarFormat::kRar4, RarFormat::kRar5}) {
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(std::string(FormatName(format)) + " " + c.label);
            TempDir dir;
            const std::string intro = PatternData(700, 3);
            FixtureMember film{"Film.mkv", PatternData(6000, 9)};
            film.compressed = c.change == Change::kCompressed;
            film.encrypted = c.change == Change::kEncrypted;
            Volumes volumes =
                StoredRar(format, {{"Intro.mkv", intro}, {"Dir", "", true}, film}, c.volumeData);
            if (c.change == Change::kMissingLastVolume) {
                volumes.pop_back();
            } else if (c.change == Change::kLaterHeaderByte) {
                volumes[1][volumes[1].find("Film.mkv")] = 'G';
            } else if (c.change == Change::kCutInData) {
                volumes.back().resize(volumes.back().find(film.data.substr(0, 64)) + 3000);
            }
            const std::vector<std::string> paths = PartPaths(dir, "x", volumes.size());
            WriteVolumes(volumes, paths);

            const ArchiveLayout layout = unrar::ReadArchiveLayout(paths);
            ASSERT_EQ(layout.members.size(), 3u);
            // The intro lies whole in the first volume in every case.
            EXPECT_TRUE(layout.members[0].ReadableDirectly());
            EXPECT_TRUE(BytesOfParts(paths, layout.members[0].parts) == intro);
            const LayoutMember& found = layout.members[2];
            EXPECT_EQ(found.size, film.data.size());
            EXPECT_EQ(found.ReadableDirectly(), c.readable);
            if (c.readable) {
                EXPECT_EQ(found.parts.size(), c.volumeData ? 3u : 1u);
                EXPECT_TRUE(BytesOfParts(paths, found.parts) == film.data);
            }
        }
    }
}

}  // namespace
}  // namespace korvane::test
