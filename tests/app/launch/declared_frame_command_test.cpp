// Raw files whose header declares a frame far larger than their data can hold (60000 x 40000,
// wherever the format names its frame), whole and cut inside their raw data: the batch run
// names the damage or the cut at once, and never takes the memory the frame would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_data_extent.h"
#include "tests/app/launch/failure_text.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/libraw_road_kits.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_frame_sizes.h"

namespace {

namespace fs = std::filesystem;

using app_test::escaped;
using app_test::RunResult;
using app_test::withThousands;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBombWidth = 60000;
constexpr uint32_t kBombHeight = 40000;
// The unguarded load of such a frame takes gigabytes; the sanitizers' own share of a refusing
// run stays well below this.
constexpr uint64_t kMostPeakBytes = uint64_t{400} << 20;

using test_support::FrameEntries;

constexpr uint16_t kSubIfds = 330, kExifIfd = 34665, kMakerNote = 0x927C;
// Panasonic names its sensor size in entries of its own.
const FrameEntries kRw2Entries{{{256, 0, true}, {257, 0, false}, {2, 0, true}, {3, 0, false}},
                               {kSubIfds, kExifIfd}};
// Canon's maker note (an IFD) names the stored frame in its sensor information.
const FrameEntries kCr2Entries{{{0x00E0, 1, true}, {0x00E0, 2, false}},
                               {kSubIfds, kExifIfd, kMakerNote}};

Bytes withFrame(Bytes bytes, const FrameEntries& entries) {
  test_support::set_tiff_frame(bytes, 0, entries, kBombWidth, kBombHeight);
  return bytes;
}

// A CRW's sensor information (entry 0x1031 of its heap, nested or not): the stored frame's
// width and height are its second and third words.
void setCrwFrame(Bytes& bytes, uint64_t heap, uint64_t end, int depth = 0) {
  constexpr uint16_t kSensorInfo = 0x1031;
  constexpr uint16_t kStorage = 0x3800, kHeapOfHeaps = 0x2800, kHeapOfRecords = 0x3000;
  const auto u16 = [&](uint64_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
  const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
  if (depth > 4 || end < heap + 4 || end > bytes.size()) return;
  const uint64_t directory = heap + u32(end - 4);
  if (directory + 2 > end) return;
  const uint32_t count = u16(directory);
  for (uint32_t k = 0; k < count && directory + 2 + 10 * (k + 1) <= end; ++k) {
    const uint64_t at = directory + 2 + 10 * uint64_t(k);
    const uint32_t type = u16(at), size = u32(at + 2), offset = u32(at + 6);
    const uint64_t data = heap + offset;
    if ((type & kStorage) == kHeapOfHeaps || (type & kStorage) == kHeapOfRecords) {
      setCrwFrame(bytes, data, data + size, depth + 1);
    } else if (type == kSensorInfo && data + 6 <= end) {
      for (const auto& [word, value] : {std::pair{1u, kBombWidth}, std::pair{2u, kBombHeight}}) {
        bytes[data + 2 * word] = uint8_t(value);
        bytes[data + 2 * word + 1] = uint8_t(value >> 8);
      }
    }
  }
}

Bytes withCrwFrame(Bytes bytes) {
  if (bytes.size() < 6) return bytes;
  const uint64_t header = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | uint32_t(bytes[5]) << 24;
  setCrwFrame(bytes, header, bytes.size());
  return bytes;
}

// A kit file of a 96 x 64 frame (wider where the coding wants it) from a spec `setup` may
// change, written by `write`.
template <typename Spec>
std::function<Bytes()> kitFile(Bytes (*write)(const Spec&),
                               std::function<void(Spec&)> setup = nullptr) {
  return [write, setup] {
    Spec spec;
    spec.width = 96;
    spec.height = 64;
    if (setup) setup(spec);
    return write(spec);
  };
}

// A RAF of the enlarged frame holding a 96 x 64 frame's samples (coded, for compression codes
// LibRaw reads, as the kit codes them: one byte a sample).
Bytes raf(fuji_fixtures::RafCoding coding, uint32_t compression = 0) {
  fuji_fixtures::RafSpec spec;
  spec.coding = coding;
  spec.compression = compression;
  if (compression != 0) spec.model = "X-T4";
  spec.samples = fuji_fixtures::raf_values(spec);
  spec.samples.resize(96 * 64, spec.samples.empty() ? 0 : spec.samples[0]);
  spec.raw_width = int32_t(kBombWidth);
  spec.raw_height = int32_t(kBombHeight);
  return fuji_fixtures::write_raf(spec);
}

// The LibRaw road's kit of this name.
Bytes libRawKit(const std::string& name) {
  for (const libraw_road_kits::RoadKit& kit : libraw_road_kits::road_kits())
    if (kit.name == name) return kit.bytes;
  return {};
}

Bytes sample(const std::string& relative) {
  const std::string text = app_test::readAll(test_support::sample_path(relative));
  return Bytes(text.begin(), text.end());
}

// What the file holds besides its enlarged frame.
enum class Data {
  kWhole,          // all its raw data; a copy is cut half-way into them
  kDirectoryLast,  // all its raw data, and its directory after them: a cut copy does not open
  kCutAlready,     // only part of its raw data
};

struct Road {
  std::string name;  // the file name, with the format's extension
  std::function<Bytes()> enlarged;
  std::string sample{};  // the real sample it is made from; none for a kit file
  Data data = Data::kWhole;
};

std::vector<Road> roads() {
  using fuji_fixtures::RafCoding;
  using nikon_fixtures::NefSpec;
  using olympus_fixtures::OrfSpec;
  using panasonic_fixtures::Rw2Spec;
  using pentax_fixtures::PefSpec;
  using samsung_fixtures::SrwCoding;
  using samsung_fixtures::SrwSpec;
  using sony_fixtures::ArwCoding;
  using sony_fixtures::ArwSpec;
  const FrameEntries& plain = test_support::tiff_frame_entries();
  const auto tiff = [](std::function<Bytes()> kit, const FrameEntries& entries) {
    return [kit, &entries] { return withFrame(kit(), entries); };
  };
  const auto tiffSample = [&plain](const std::string& path) {
    return [path, &plain] { return withFrame(sample(path), plain); };
  };
  return {
      {"uncompressed.dng",
       tiff([] { return test_support::write_synthetic_dng(app_test::kitChart(), {}); }, plain)},
      {"lossless.nef", tiff(kitFile<NefSpec>(nikon_fixtures::write_nef), plain)},
      {"d1.nef", tiff([] { return nikon_fixtures::write_nef(nikon_fixtures::d1_spec()); }, plain)},
      {"arw2.arw", tiff(kitFile<ArwSpec>(sony_fixtures::write_arw,
                                         [](ArwSpec& spec) { spec.coding = ArwCoding::kArw2; }),
                        plain)},
      {"lossless.arw",
       tiff(kitFile<ArwSpec>(sony_fixtures::write_arw,
                             [](ArwSpec& spec) { spec.coding = ArwCoding::kLossless; }),
            plain)},
      {"compressed.orf", tiff(kitFile<OrfSpec>(olympus_fixtures::write_orf), plain)},
      // The classic Panasonic code takes whole groups of 14 samples.
      {"classic.rw2",
       tiff(kitFile<Rw2Spec>(panasonic_fixtures::write_rw2, [](Rw2Spec& spec) { spec.width = 98; }),
            kRw2Entries)},
      {"compressed.pef", tiff(kitFile<PefSpec>(pentax_fixtures::write_pef), plain)},
      {"v2.srw", tiff(kitFile<SrwSpec>(samsung_fixtures::write_srw), plain)},
      {"v3.srw",
       tiff(kitFile<SrwSpec>(samsung_fixtures::write_srw,
                             [](SrwSpec& spec) { spec.coding = SrwCoding::kV3OptionByte; }),
            plain)},
      {"lossless.cr2", tiff(canon_fixtures::write_kit_cr2, kCr2Entries)},
      {"x_t1.raf", [] { return raf(RafCoding::kUnpacked16); }},
      {"libraw_fuji.raf", [] { return raf(RafCoding::kCompressed, 2); }},
      {"libraw_sony.arw", tiff([] { return libRawKit("sony.arw"); }, plain)},
      {"libraw_olympus.orf", tiff([] { return libRawKit("olympus.orf"); }, plain)},
      {"libraw_panasonic.rw2", tiff([] { return libRawKit("panasonic.rw2"); }, kRw2Entries)},
      {"colorchart.dng", tiffSample("colorchart.dng"), "colorchart.dng"},
      {"ljpeg_tiles.dng", tiffSample("camera/blackmagic_pocket4k_ljpeg.dng"),
       "camera/blackmagic_pocket4k_ljpeg.dng"},
      {"vc5.gpr", tiffSample("camera/gopro_hero7.gpr"), "camera/gopro_hero7.gpr"},
      {"lossy_linear.dng", tiffSample("camera/canon_eos6d_lossy_linear.dng"),
       "camera/canon_eos6d_lossy_linear.dng"},
      {"ljpeg_linear.dng", tiffSample("camera/nikon_d90_linearraw_ljpeg.dng"),
       "camera/nikon_d90_linearraw_ljpeg.dng"},
      {"phone.dng", tiffSample("IMG_1361.dng"), "IMG_1361.dng", Data::kCutAlready},
      {"g2.crw", [] { return withCrwFrame(sample("camera/canon_powershot_g2.crw")); },
       "camera/canon_powershot_g2.crw", Data::kDirectoryLast},
  };
}

// Where the file's raw data tables end, and where that data begins.
struct DataExtent {
  uint64_t begin = 0;
  uint64_t end = 0;
};

std::optional<DataExtent> rawDataExtent(const Bytes& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::optional<DataExtent> extent;
  if (open_raw_image_on_bytes(bytes, "/nonexistent/kit.raw", &info, 0, false, 0, 0, 0, 0) ==
      kStatusSuccess) {
    const std::optional<RawDataEnd> end = recorded_raw_data_end(info);
    const int64_t begin = info.strip_count > 0 && info.strip_offsets ? info.strip_offsets[0]
                          : info.tile_count > 0 && info.tile_offsets ? info.tile_offsets[0]
                                                                     : info.data_offset;
    if (end && begin > 0) extent = DataExtent{uint64_t(begin), end->end};
  }
  release_image_info(&info);
  return extent;
}

class DeclaredFrameTest : public app_test::QuillmarkTest,
                          public ::testing::WithParamInterface<Road> {
 protected:
  // The batch run of `bytes` written as `name`: exit 1, the refusal `reason` (a pattern) on its
  // line, nothing written, and a peak far below what the declared frame would take.
  void expectRefused(const std::string& name, const Bytes& bytes, const std::string& reason) {
    const fs::path file = root_ / name;
    test_support::write_file_bytes(file, bytes);
    const RunResult batch = runMeasuringPeak(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    const std::string line = "quillmark: " + escaped(file.string()) +
                             ": Loading of image file failed: " + reason +
                             " \\(Error -?[0-9]+\\)\\.\n";
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(line))) << batch.err;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
    EXPECT_GT(batch.peak_bytes, 0u);
    EXPECT_LT(batch.peak_bytes, kMostPeakBytes);
  }
};

std::string truncated(uint64_t size, uint64_t needed) {
  return "the file is truncated: the raw data ends at byte " + withThousands(size) + " of the " +
         withThousands(needed) + " (the strips need|the tiles need|it needs)";
}

// Whole, the file holds too little for the frame; cut half-way into its raw data, it is cut.
TEST_P(DeclaredFrameTest, AFrameItsDataCannotHoldIsRefusedAtOnce) {
  const Road& road = GetParam();
  if (!road.sample.empty()) {
    OR_REQUIRE_SAMPLE(path, road.sample);
  }
  const Bytes enlarged = road.enlarged();
  const std::optional<DataExtent> extent = rawDataExtent(enlarged);
  ASSERT_TRUE(extent);
  ASSERT_LT(extent->begin, extent->end);
  if (road.data == Data::kCutAlready) {
    ASSERT_GT(extent->end, enlarged.size());
    return expectRefused(road.name, enlarged, truncated(enlarged.size(), extent->end));
  }
  expectRefused(road.name, enlarged,
                "the file is damaged: an? [A-Za-z0-9 ]+ file whose data is too small for the "
                "frame its header declares \\(it needs at least [0-9,]+ bytes, the file has " +
                    withThousands(enlarged.size()) + "\\)");
  if (road.data == Data::kDirectoryLast) return;
  const Bytes cut(enlarged.begin(),
                  enlarged.begin() + long(extent->begin + (extent->end - extent->begin) / 2));
  expectRefused(road.name, cut, truncated(cut.size(), extent->end));
}

INSTANTIATE_TEST_SUITE_P(Roads, DeclaredFrameTest, ::testing::ValuesIn(roads()),
                         [](const auto& road) {
                           std::string name = road.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
