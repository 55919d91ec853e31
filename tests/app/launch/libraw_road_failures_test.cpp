// Files whose raw data go to LibRaw, cut short, without their frame's data or with data LibRaw
// finds damaged: each is named for what it is, the run fails and the batch writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/launch/failure_text.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/canon_cr3_fixture.h"
#include "tests/rawdecoder/libraw_road_kits.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;
using Bytes = std::vector<uint8_t>;

using app_test::escaped;
using app_test::withThousands;

class LibRawRoadFailuresTest : public app_test::QuillmarkTest {
 protected:
  // Both commands on `file`: exit 1, one line on stderr naming the file as truncated, and no
  // output file.
  void expectTruncated(const fs::path& file, const std::string& reason) {
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const RunResult info = run({"--info", file.string()});
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_TRUE(std::regex_match(info.err, std::regex(named + reason + "\n"))) << info.err;
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(named + "Loading of image file failed: " +
                                                       reason + " \\(Error -?[0-9]+\\)\\.\n")))
        << batch.err;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }
};

// A cut copy of each road's kit file, inside its raw data.
TEST_F(LibRawRoadFailuresTest, ACutFileOfEachRoadIsTruncated) {
  for (const libraw_road_kits::RoadKit& kit : libraw_road_kits::road_kits()) {
    SCOPED_TRACE(kit.name);
    const Bytes cut = libraw_road_kits::cut_in_its_data(kit);
    const fs::path file = root_ / kit.name;
    test_support::write_file_bytes(file, cut);
    expectTruncated(file, "the file is truncated: the raw data ends at byte " +
                              withThousands(cut.size()) +
                              " of the [0-9,]+ (the strips need|the tiles need|it needs)");
  }
}

// The CR3 kit cut inside its media data: inside the frame's headers, and inside the timed
// metadata after a whole frame, where only the media data box tells the bytes the file needs.
TEST_F(LibRawRoadFailuresTest, ACr3CutInsideItsMediaDataIsTruncated) {
  canon_fixtures::Cr3Spec spec = libraw_road_kits::canon_cr3_spec();
  spec.ctmd_records = {canon_fixtures::ctmd_record(3, {{0x0001, Bytes(4000, 1)}})};
  const canon_fixtures::Cr3File cr3 = canon_fixtures::write_cr3(spec);
  const uint64_t frameEnd = cr3.raw_offset + spec.raw_data.size();
  const uint64_t mediaEnd = frameEnd + spec.ctmd_records[0].size();
  const struct {
    uint64_t keep;
    uint64_t needed;
    const char* cut;
  } cases[] = {{cr3.raw_offset + 40, frameEnd, "the raw data ends"},
               {frameEnd + 2000, mediaEnd, "a Canon CR3 file whose data ends"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    const fs::path file = root_ / "cut.cr3";
    test_support::write_file_bytes(file,
                                   Bytes(cr3.bytes.begin(), cr3.bytes.begin() + long(c.keep)));
    expectTruncated(file, std::string("the file is truncated: ") + c.cut + " at byte " +
                              withThousands(c.keep) + " of the " + withThousands(c.needed) +
                              " it needs");
  }
}

// A CR3 whose media data keep the frame's headers and its first bytes, with sizes rewritten to
// match: the headers still tell the bytes the frame needs.
TEST_F(LibRawRoadFailuresTest, ACr3PrunedToItsFramesHeadersIsTruncated) {
  canon_fixtures::Cr3Spec spec = libraw_road_kits::canon_cr3_spec();
  const size_t whole = spec.raw_data.size();
  const size_t kept = canon_fixtures::crx_frame_headers({0, 0}).size() + 1000;
  spec.raw_data.resize(kept);
  const canon_fixtures::Cr3File cr3 = canon_fixtures::write_cr3(spec);
  const fs::path file = root_ / "pruned.cr3";
  test_support::write_file_bytes(file, cr3.bytes);
  expectTruncated(file, "the file is truncated: the raw data ends at byte " +
                            withThousands(cr3.bytes.size()) + " of the " +
                            withThousands(cr3.raw_offset + whole) + " it needs");
}

// LibRaw 0.20 reads raw format 8 with the decoder of format 4, which reports the kit's 14-bit
// samples as damaged data but still gives a frame: the batch fails rather than develop it.
TEST_F(LibRawRoadFailuresTest, DataLibRawFindsDamagedDoNotDevelop) {
  const fs::path file = root_ / "damaged.rw2";
  test_support::write_file_bytes(file, libraw_road_kits::panasonic_format8());
  const RunResult batch =
      run({"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
  EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
  EXPECT_EQ(batch.err, "quillmark: " + file.string() +
                           ": Loading of image file failed: its image data is damaged or in a "
                           "form this program does not decode (Error -9110).\n");
  EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
}

// A real CR3 whose image data were cut away, its boxes and metadata kept: its raw track's data
// lie at 2,102,784 and take 3,051,024 bytes.
TEST_F(LibRawRoadFailuresTest, ARealCr3WithoutItsImageDataIsTruncated) {
  OR_REQUIRE_SAMPLE(cr3, "Canon-R6-pruned.CR3");
  expectTruncated(cr3, "the file is truncated: the raw data ends at byte " +
                           withThousands(fs::file_size(cr3)) + " of the 5,153,808 it needs");
}

}  // namespace
