// Files that do not develop through the program: a missing file, a cut copy of each maker's raw
// and a file of no known format each get one line on stderr naming the file and the reason, and
// the run fails.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/app/launch/failure_text.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/heif_grid_files.h"
#include "tests/platform/imageio/heif_item_files.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_coded_files.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/ciff_fixture.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"
#include "tests/support/icc_profile_edits.h"
#include "tests/support/raw_preview_ifd.h"
#include "tests/support/fax_g4_page.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;
using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

using app_test::escaped;
using app_test::withThousands;

class FailureLinesTest : public app_test::QuillmarkTest {
 protected:
  // The whole file's first `keep` parts of `of`, under root_ as `name`.
  fs::path writeCut(const std::string& name, const std::vector<uint8_t>& whole, size_t keep,
                    size_t of) {
    const std::vector<uint8_t> cut(
        whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * keep / of));
    const fs::path path = root_ / name;
    test_support::write_file_bytes(path, cut);
    return path;
  }

  // Both commands on `file`: exit 1 and stderr one line, matching each pattern.
  void expectOneLine(const fs::path& file, const std::string& infoPattern,
                     const std::string& batchPattern) {
    const RunResult info = run({"--info", file.string()});
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_TRUE(std::regex_match(info.err, std::regex(infoPattern))) << info.err << infoPattern;
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(batchPattern))) << batch.err << batchPattern;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }

  // `file` shows its fields, and its develop fails with `reason` alone, writing nothing.
  void expectFieldsButNoDevelop(const fs::path& file, const std::string& reason) {
    EXPECT_EQ(run({"--info", file.string()}).status, 0);
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1);
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    EXPECT_TRUE(std::regex_match(batch.err,
                                 std::regex(named + "Loading of image file failed: " +
                                            escaped(reason) + " \\(Error -?[0-9]+\\)\\.\n")))
        << batch.err;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }

  // Both commands on `bytes` as `name` under root_ give `reason`: --batch as a failed load when
  // the file opens, else as a skipped file.
  void expectRefusal(const std::string& name, const std::vector<uint8_t>& bytes,
                     const std::string& reason, bool opens) {
    const fs::path file = root_ / name;
    test_support::write_file_bytes(file, bytes);
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string pattern = escaped(reason);
    expectOneLine(file, named + pattern + "\n",
                  opens ? named + "Loading of image file failed: " + pattern +
                              " \\(Error -?[0-9]+\\)\\.\n"
                        : named + "skipped: " + pattern + "\n");
  }

  // Both commands on `file` succeed and say `note` of it in one line; the batch develops it.
  void expectDevelopedWithNote(const fs::path& file, const std::string& note) {
    const std::string line = "quillmark: " + file.string() + ": " + note + "\n";
    const RunResult info = run({"--info", file.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, line);
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, line);
    fs::path developed = root_ / "out" / file.filename();
    EXPECT_TRUE(fs::exists(developed.replace_extension(".tif")));
  }

  // A file `name` of `bytes` refused for `reason`, opening or not.
  struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string reason;
    bool opens;
  };

  void expectRefusals(std::span<const Refusal> refusals) {
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.name);
      expectRefusal(r.name, r.bytes, r.reason, r.opens);
    }
  }
};

std::vector<uint8_t> kitNef() {
  nikon_fixtures::NefSpec spec;
  spec.coding = nikon_fixtures::NefCoding::kUnpacked16;
  spec.width = 96;
  spec.height = 64;
  return nikon_fixtures::write_nef(spec);
}

std::vector<uint8_t> kitArw() {
  sony_fixtures::ArwSpec spec;
  spec.coding = sony_fixtures::ArwCoding::kUncompressed;
  spec.width = 96;
  spec.height = 64;
  return sony_fixtures::write_arw(spec);
}

// Cut within its raw data, each maker's file is named with where its data ends and where the
// file does; the batch adds the loader's message and code.
TEST_F(FailureLinesTest, ACutRawOfEachMakerSaysWhereItsDataStops) {
  OR_REQUIRE_SAMPLE(dng, "colorchart.dng");
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> whole;
  } makers[] = {
      {"cut.cr2", canon_fixtures::write_kit_cr2},
      {"cut.nef", kitNef},
      {"cut.arw", kitArw},
      {"cut.dng", [&] { return test_support::read_file_bytes(dng); }},
  };
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.name);
    const fs::path file = writeCut(maker.name, maker.whole(), 3, 4);
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string reason = "the file is truncated: the raw data ends at byte " +
                               withThousands(fs::file_size(file)) +
                               " of the [0-9,]+ (the strips need|the tiles need|it needs)";
    expectOneLine(file, named + reason + "\n",
                  named + "Loading of image file failed: " + reason + " \\(Error -?[0-9]+\\)\\.\n");
  }
}

// A Fotoman Pixtura's coded rows run to the file's end, with no length in any table: cut inside
// them, the file still opens, and its load finds the end and names the file truncated.
TEST_F(FailureLinesTest, ACutPixturaIsNamedTruncatedByItsLoad) {
  const std::vector<uint8_t> whole = pixtura_fixtures::write_pixtura();
  const uint64_t data = pixtura_fixtures::kDataOffset;
  for (const uint64_t keep : {data + (whole.size() - data) / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    const fs::path file = root_ / "cut.raw";
    test_support::write_file_bytes(
        file, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep)));
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    const std::string line = "quillmark: " + escaped(file.string()) +
                             ": Loading of image file failed: the file is truncated: the raw data "
                             "ends at byte " +
                             withThousands(keep) +
                             ", before its last coded row \\(Error -?[0-9]+\\)\\.\n";
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(line))) << batch.err << line;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }
}

// Where a whole raw file's data starts, as its own tables place it: the data offset, or the
// first strip or tile.
uint64_t firstRawDataByte(const std::vector<uint8_t>& whole) {
  _QVImageInfo info;
  clear_image_info(&info);
  open_raw_image_on_bytes(whole, "whole", &info, 0, false, 0, 0, 0, 0);
  uint64_t first = whole.size();
  const auto see = [&first](int64_t offset) {
    if (offset > 0) first = std::min(first, static_cast<uint64_t>(offset));
  };
  see(info.data_offset);
  for (int32_t i = 0; info.strip_offsets && i < info.strip_count; ++i) see(info.strip_offsets[i]);
  for (int32_t i = 0; info.tile_offsets && i < info.tile_count; ++i) see(info.tile_offsets[i]);
  release_image_info(&info);
  return first;
}

std::vector<uint8_t> kitRaf() {
  fuji_fixtures::RafSpec spec;
  spec.raw_width = 96;
  spec.raw_height = 64;
  return fuji_fixtures::write_raf(spec);
}

std::vector<uint8_t> kitMrw() {
  minolta_fixtures::MrwSpec spec;
  spec.raw_width = spec.width = 96;
  spec.raw_height = spec.height = 64;
  return minolta_fixtures::write_mrw(spec, minolta_fixtures::mrw_samples(spec));
}

std::vector<uint8_t> kitIiq() {
  const phaseone_fixtures::IiqSpec spec;
  return phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
}

// A stub that keeps a raw file's header and directories but none of its data, or only the data's
// first bytes, is identified for its fields and named truncated with the bytes its data needs.
TEST_F(FailureLinesTest, ADataLessStubOfEachFamilySaysWhereItsDataStops) {
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> whole;
  } families[] = {
      {"stub.cr2", canon_fixtures::write_kit_cr2},
      {"stub.nef", kitNef},
      {"stub.dng",
       [this] {
         app_test::writeKitDng(root_ / "whole.dng");
         return test_support::read_file_bytes(root_ / "whole.dng");
       }},
      {"stub.raf", kitRaf},
      {"stub.mrw", kitMrw},
      {"stub.iiq", kitIiq},
  };
  constexpr uint64_t kKeptDataBytes = 16;
  for (const auto& family : families) {
    const std::vector<uint8_t> whole = family.whole();
    const uint64_t data = firstRawDataByte(whole);
    ASSERT_LT(data + kKeptDataBytes, whole.size()) << family.name;
    for (const uint64_t keep : {data, data + kKeptDataBytes}) {
      SCOPED_TRACE(std::string(family.name) + " cut to " + std::to_string(keep));
      const fs::path file = root_ / family.name;
      test_support::write_file_bytes(
          file, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep)));
      const std::string named = "quillmark: " + escaped(file.string()) + ": ";
      const std::string reason = "the file is truncated: the raw data ends at byte " +
                                 withThousands(keep) +
                                 " of the [0-9,]+ (the strips need|the tiles need|it needs)";
      expectOneLine(
          file, named + reason + "\n",
          named + "Loading of image file failed: " + reason + " \\(Error -?[0-9]+\\)\\.\n");
      EXPECT_NE(run({"--info", file.string()}).out.find("Make: "), std::string::npos);
    }
  }
}

// An 8-bit RGB TIFF of 40 x 30 pixels in three strips, its directory before its data, as
// cameras and many writers lay it out.
std::vector<uint8_t> directoryFirstTiff(int64_t claimedWidth = 40) {
  using test_support::TiffType;
  test_support::TiffBuilder tiff;
  test_support::TiffIfd& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {claimedWidth});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {30});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  ifd.set(TiffTag::kCompression, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {10});
  ifd.set_strips(std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(40 * 10 * 3, 0x80)));
  return tiff.bytes();
}

// A standard TIFF cut short inside its strips, and one whose width claims more than its strips
// hold, are refused at once as truncated TIFF files, like a TIFF whose directory is cut off.
TEST_F(FailureLinesTest, ACutOrOverclaimingTiffSaysWhereItsDataStops) {
  const fs::path wide = root_ / "wide.tif";
  test_support::write_file_bytes(wide, directoryFirstTiff(65535));
  for (const fs::path& file : {writeCut("cut.tif", directoryFirstTiff(), 3, 4),
                               writeCut("cut_early.tif", directoryFirstTiff(), 3, 5), wide}) {
    SCOPED_TRACE(file.filename().string());
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string reason = "the file is truncated: a TIFF file whose data ends at byte " +
                               withThousands(fs::file_size(file)) + " of the [0-9,]+ it needs";
    expectOneLine(file, named + reason + "\n",
                  named + "Loading of image file failed: " + reason + " \\(Error -?[0-9]+\\)\\.\n");
  }
}

TEST_F(FailureLinesTest, AMissingFileAndAnUnknownFormatAreNamed) {
  const fs::path missing = root_ / "missing.cr2";
  expectOneLine(missing, "quillmark: " + escaped(missing.string()) + ": no such file\n",
                "quillmark: " + escaped(missing.string()) + ": no such file or folder\n");
  const fs::path unknown = root_ / "unknown.nef";
  test_support::write_file_bytes(unknown, std::vector<uint8_t>(4096, 0x5A));
  const std::string notRead = "the file is not an image or raw format this program reads\n";
  expectOneLine(unknown, "quillmark: " + escaped(unknown.string()) + ": " + notRead,
                "quillmark: " + escaped(unknown.string()) + ": skipped: " + notRead);
}

// A CRW whose directory is whole: the G2's names, sensor frame and capture time, no raw data.
std::vector<uint8_t> kitCrwWithoutData() {
  using namespace ciff_fixtures;
  constexpr uint32_t kCaptureTime = 1000000000;  // 2001-09-09
  Entry captured{0x180E, {}, 0};
  put32(captured.data, kCaptureTime);
  captured.data.resize(12);
  return file({nested(0x300A, {names("Canon", "Canon PowerShot G2"),
                               sensor(2376, 1728, 60, 12, 2355, 1721), captured})});
}

uint32_t littleU32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
         uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}

// A package whose IIQ keeps its header alone, as a package's stub does: the raw-data entry
// claims `claimed` bytes and the pixels are gone.
std::vector<uint8_t> eipOfIiqHeader(const phaseone_fixtures::IiqSpec& spec, uint32_t claimed) {
  std::vector<uint8_t> iiq =
      phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
  constexpr uint8_t kRawDataEntry[] = {0x0F, 0x01, 0, 0, 0x01, 0, 0, 0};  // tag 0x10F, type 1
  const auto entry =
      std::search(iiq.begin(), iiq.end(), std::begin(kRawDataEntry), std::end(kRawDataEntry));
  EXPECT_NE(entry, iiq.end());
  if (entry == iiq.end()) return {};
  const auto at = static_cast<size_t>(entry - iiq.begin());
  constexpr size_t kHeaderBase = 8;  // offsets count from the IIQ header after the TIFF part's
  const size_t data = kHeaderBase + littleU32(iiq, at + 12);
  for (size_t i = 0; i < 4; ++i) iiq.at(at + 8 + i) = static_cast<uint8_t>(claimed >> (8 * i));
  iiq.resize(data);
  return eip_fixtures::write_eip({eip_fixtures::settings_member(), {"0.IIQ", iiq}});
}

std::vector<uint8_t> kitEipWithoutPixels() { return eipOfIiqHeader({}, 0); }

// A P65+ header whose sizes are zero, or whose sensor size is, so that no frame is left once
// the back's margins are taken; its raw-data entry claims a P65+ frame.
std::vector<uint8_t> kitEipOfP65HeaderWithoutFrame(bool keepImageSize) {
  phaseone_fixtures::IiqSpec spec;
  spec.model = "P 65+";
  spec.raw_width = spec.raw_height = 0;
  if (!keepImageSize) spec.width = spec.height = 0;
  constexpr uint32_t kP65FrameBytes = 8984u * 6732u * 2u;
  return eipOfIiqHeader(spec, kP65FrameBytes);
}

// A DNG of IFD0 with the DNG tags and a preview, and its raw image in a sub-IFD; with `xmp`,
// IFD0 names that XMP packet, which lies after everything else.
std::vector<uint8_t> kitSubIfdDng(std::string_view xmp = {}) {
  TiffBuilder tiff(ByteOrder::little);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "Canon", "Canon EOS 550D");
  ifd0.set_bytes(TiffTag::kDngVersion, TiffType::u8, std::vector<uint8_t>{1, 4, 0, 0});
  TiffIfd& raw = ifd0.add_sub_ifd();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  test_support::set_cfa16_image(raw, 32, 24);
  raw.set(TiffTag::kCfaRepeatPatternDim, TiffType::u16, {2, 2});
  raw.set_bytes(TiffTag::kCfaPattern, TiffType::u8, std::vector<uint8_t>{0, 1, 1, 2});
  raw.set(TiffTag::kRowsPerStrip, TiffType::u32, {24});
  raw.set_strips({std::vector<uint8_t>(32 * 24 * 2, 0x10)});
  if (!xmp.empty()) {
    constexpr uint32_t kPacketAt = 1 << 16;  // past the directories, the preview and the strips
    tiff.add_payload(std::vector<uint8_t>(xmp.begin(), xmp.end()), kPacketAt);
    ifd0.add_raw(TiffTag::kXmpPacket, static_cast<uint16_t>(TiffType::u8),
                 static_cast<uint32_t>(xmp.size()), kPacketAt);
  }
  return tiff.bytes();
}

// The DNG above cut two bytes into its raw image's IFD: IFD0 is whole.
std::vector<uint8_t> kitDngCutInItsDirectories() {
  std::vector<uint8_t> bytes = kitSubIfdDng();
  // IFD0's SubIFDs entry names the raw image's directory.
  const uint32_t ifd0At = littleU32(bytes, 4);
  const uint32_t entries = bytes.at(ifd0At) | uint32_t{bytes.at(ifd0At + 1)} << 8;
  constexpr uint16_t kSubIfds = 330;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = ifd0At + 2 + 12 * i;
    if ((bytes.at(entry) | bytes.at(entry + 1) << 8) != kSubIfds) continue;
    const uint32_t rawAt = littleU32(bytes, entry + 8);
    EXPECT_GT(rawAt, ifd0At + 2 + 12 * entries + 4) << "the raw IFD must follow IFD0";
    bytes.resize(rawAt + 2);
    return bytes;
  }
  ADD_FAILURE() << "no SubIFDs entry";
  return {};
}

// A DNG whose XMP packet, after its pixels, is cut short opens and develops as it would without
// the packet: neither command says a word about it, nor lets the XMP toolkit say one.
TEST_F(FailureLinesTest, AnXmpPacketCutShortAddsNoLine) {
  constexpr std::string_view kPacket =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF>"
      "</x:xmpmeta><?xpacket end=\"w\"?>";
  const std::vector<uint8_t> whole = kitSubIfdDng(kPacket);
  const fs::path file = root_ / "cut_xmp.dng";
  test_support::write_file_bytes(
      file, std::vector<uint8_t>(whole.begin(), whole.end() - kPacket.size() / 2));
  const RunResult info = run({"--info", file.string()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err, "");
  const RunResult batch =
      run({"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  EXPECT_TRUE(fs::exists(root_ / "out" / "cut_xmp.tif"));
}

// Kit X3F stubs of the header, preview, properties and metadata, without the raw image section;
// the header gives the image's size.
std::vector<uint8_t> kitX3fStub(const char* model, x3f_fixtures::X3fCoding coding,
                                int32_t size = x3f_fixtures::X3fSpec{}.width) {
  x3f_fixtures::X3fSpec spec;
  spec.model = model;
  spec.coding = coding;
  spec.width = spec.height = size;
  spec.raw_section = false;
  return x3f_fixtures::write_x3f(spec);
}

// Kit X3F files of the SD10 (2268 x 1512, the older coding) and DP2 as small public samples of
// them are: stripped to their tables, every image and metadata section cut to its head.
std::vector<uint8_t> kitStrippedX3f(const char* model) {
  x3f_fixtures::X3fSpec spec;
  spec.model = model;
  if (spec.model == "SIGMA SD10") {
    spec.coding = x3f_fixtures::X3fCoding::kSd9;
    spec.width = 2268;
    spec.height = 1512;
    spec.minor_version = 2;
  } else {
    spec.width = 2640;
    spec.height = 1760;
    spec.camf_coding = 4;
  }
  return x3f_fixtures::write_stripped_x3f(spec);
}

// A whole X3F whose directory claims `extra` more bytes of raw image section than the file
// holds, and where that section would end.
struct X3fRawPastEnd {
  std::vector<uint8_t> bytes;
  uint64_t raw_end = 0;
};

X3fRawPastEnd kitX3fWithRawSectionPastItsEnd(uint32_t extra) {
  x3f_fixtures::X3fSpec spec;
  spec.model = "SIGMA DP2";
  X3fRawPastEnd file{x3f_fixtures::write_x3f(spec)};
  std::vector<uint8_t>& bytes = file.bytes;
  const uint32_t directory = littleU32(bytes, bytes.size() - 4);
  const uint32_t sections = littleU32(bytes, directory + 8);
  constexpr size_t kEntryBytes = 12;
  for (uint32_t i = 0; i < sections; ++i) {
    const size_t entry = directory + 12 + kEntryBytes * i;
    if (std::memcmp(bytes.data() + entry + 8, "IMAG", 4) != 0) continue;
    const uint32_t length = littleU32(bytes, entry + 4) + extra;
    x3f_fixtures::set_u32(bytes, entry + 4, length);
    file.raw_end = uint64_t{littleU32(bytes, entry)} + length;
    return file;
  }
  ADD_FAILURE() << "no raw image section";
  return file;
}

// Files whose format the program knows but whose pixels it cannot give: each is named as its
// format with the true reason. A file that opens shows its fields in --info and fails its load
// in --batch; one that does not is skipped by name.
TEST_F(FailureLinesTest, ARecognisedFormatIsNamedWithItsReason) {
  const fs::path dc120 = test_support::sample_path("camera/kodak_dc120_jpeg.kdc");
  const auto cutCrw = [] {
    std::vector<uint8_t> bytes = kitCrwWithoutData();
    bytes.resize(bytes.size() * 3 / 4);
    return bytes;
  };
  const auto cutX3f = [] {
    std::vector<uint8_t> bytes = x3f_fixtures::write_x3f({});
    bytes.resize(bytes.size() * 3 / 4);
    return bytes;
  };
  constexpr uint32_t kMissingRawBytes = 1000000;
  const X3fRawPastEnd rawPastEnd = kitX3fWithRawSectionPastItsEnd(kMissingRawBytes);
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    bool opens;
    std::string reason;
    std::string infoFields;  // a line --info prints for a file that opens
  } cases[] = {
      {"cut.crw", cutCrw, false,
       "the file is truncated: a Canon CRW file whose directory, kept at its end, is cut off", ""},
      {"nodata.crw", kitCrwWithoutData, true,
       "it holds no image data: a Canon CRW file whose directory names no raw data",
       "Model: Canon PowerShot G2\n"},
      {"nopixels.eip", kitEipWithoutPixels, true,
       "it holds no image data: an EIP package's raw file whose header names no pixel data",
       "Make: Phase One\n"},
      {"nosize.eip", [] { return kitEipOfP65HeaderWithoutFrame(false); }, false,
       "it holds no image data: an EIP package's raw file whose header names no image size", ""},
      {"nosensor.eip", [] { return kitEipOfP65HeaderWithoutFrame(true); }, false,
       "it holds no image data: an EIP package's raw file whose header names no image size", ""},
      {"cutdirectory.dng", kitDngCutInItsDirectories, false,
       "the file is truncated: a DNG file whose directory chain leads past its end", ""},
      {"dc120.kdc", [&] { return test_support::read_file_bytes(dc120); }, false,
       "DC120 JPEG-coded images have no decoder: a Kodak DC120 KDC file", ""},
      {"sd10.x3f", [] { return kitX3fStub("SIGMA SD10", x3f_fixtures::X3fCoding::kSd9); }, true,
       "it holds no image data: a Sigma X3F file whose directory names no raw image",
       "Model: SIGMA SD10\n"},
      {"dp2.x3f", [] { return kitX3fStub("SIGMA DP2", x3f_fixtures::X3fCoding::kTrue); }, true,
       "it holds no image data: a Sigma X3F file whose directory names no raw image",
       "Model: SIGMA DP2\n"},
      {"sd10_stripped.x3f", [] { return kitStrippedX3f("SIGMA SD10"); }, true,
       "it holds no image data: a Sigma X3F file whose raw image section holds no pixel data",
       "Width: 2268\nHeight: 1512\n"},
      {"dp2_stripped.x3f", [] { return kitStrippedX3f("SIGMA DP2"); }, true,
       "it holds no image data: a Sigma X3F file whose raw image section holds no pixel data",
       "Make: SIGMA\nModel: SIGMA DP2\n"},
      // A header size for which no memory is given: still refused for what it is.
      {"hugestub.x3f",
       [] { return kitX3fStub("SIGMA DP2", x3f_fixtures::X3fCoding::kTrue, 60000); }, true,
       "it holds no image data: a Sigma X3F file whose directory names no raw image",
       "Width: 59992\n"},
      {"rawpastend.x3f", [&] { return rawPastEnd.bytes; }, true,
       "the file is truncated: the raw data ends at byte " +
           withThousands(rawPastEnd.bytes.size()) + " of the " + withThousands(rawPastEnd.raw_end) +
           " it needs",
       "Make: SIGMA\n"},
      {"cut.x3f", cutX3f, false,
       "the file is truncated: a Sigma X3F file whose directory, kept at its end, is cut off", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "dc120.kdc" && !fs::exists(dc120)) {
      std::printf("sample file not available: %s\n", dc120.c_str());
      continue;
    }
    const fs::path file = root_ / c.name;
    test_support::write_file_bytes(file, c.bytes());
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    expectOneLine(file, named + escaped(c.reason) + "\n",
                  c.opens ? named + "Loading of image file failed: " + escaped(c.reason) +
                                " \\(Error -?[0-9]+\\)\\.\n"
                          : named + "skipped: " + escaped(c.reason) + "\n");
    if (c.opens) {
      EXPECT_NE(run({"--info", file.string()}).out.find(c.infoFields), std::string::npos);
    }
  }
}

// A gradient, so that coded files are not all runs.
test_support::SampleImage gradient(uint32_t components, uint32_t bits) {
  return test_support::make_sample_image(
      64, 48, components, bits, false, [bits](uint32_t x, uint32_t y, uint32_t c) {
        return (x * 5 + y * 3 + c * 40) % 256 * (bits == 16 ? 257.0 : 1.0);
      });
}

std::vector<uint8_t> writtenBy(const std::function<void(const fs::path&)>& write) {
  test_support::TempFile file(std::vector<uint8_t>{}, ".img");
  write(file.path());
  return test_support::read_file_bytes(file.path());
}

// A HEIC of 64 x 48 pixels whose 'ispe' claims `width` x `height`.
std::vector<uint8_t> heifClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes =
      writtenBy([](const fs::path& p) { test_support::write_heif(p, {gradient(3, 8)}); });
  EXPECT_TRUE(test_support::declare_heif_frame_size(bytes, gradient(3, 8), width, height));
  return bytes;
}

// A JPEG of 64 x 48 pixels whose frame claims `rows` rows, and `columns` columns when given.
std::vector<uint8_t> jpegClaiming(uint16_t rows, uint16_t columns = 64) {
  std::vector<uint8_t> bytes =
      writtenBy([](const fs::path& p) { test_support::write_jpeg(p, gradient(3, 8)); });
  EXPECT_TRUE(test_support::declare_jpeg_frame_size(bytes, columns, rows));
  return bytes;
}

// A BMP of the gradient's 64 x 48 pixels: 8 bits an index into the palette of its 256
// colours, or run-length coded (RLE4 of sixteen colours in bands).
std::vector<uint8_t> bmpOf(uint16_t bits, bool rle) {
  test_support::BmpOptions options;
  options.bits = bits;
  options.rle = rle;
  if (bits == 8) return test_support::bmp_bytes(gradient(3, 8), options);
  return test_support::bmp_bytes(
      test_support::make_sample_image(
          64, 48, 3, 8, false,
          [](uint32_t x, uint32_t y, uint32_t c) { return ((x / 8 + y / 6) % 16) * 16 + c * 5; }),
      options);
}

// An OpenEXR file of 64 x 48 pixels in `layout`.
std::vector<uint8_t> exrIn(test_support::ExrFileLayout layout) {
  return writtenBy([&](const fs::path& p) { test_support::write_exr_layout(p, layout, 64, 48); });
}

// Standard images cut short: both commands say the file is truncated and name its format,
// whether the reader knows the bytes its data needs, or the least of them (PNG, Photoshop,
// OpenEXR of every layout, WebP, BMP, HEIF), or finds the end while decoding (JPEG, Radiance). Most open for their fields but give no pixels;
// a WebP whose chunks are cut, a GIF cut anywhere before its first frame's coded data ends, and a
// HEIF or AVIF file cut anywhere (libheif reads every item's extent) do not open.
TEST_F(FailureLinesTest, AStandardImageCutShortIsTruncated) {
  const auto radiance = [](bool runLength) {
    test_support::RadianceOptions options;
    options.run_length = runLength;
    return test_support::radiance_bytes(
        64, 48, [](int x, int y, int c) { return float(x + y + c) / 64.0f; }, options);
  };
  const auto psd = [](bool packbits) {
    test_support::PsdOptions options;
    options.packbits = packbits;
    return test_support::psd_bytes(gradient(3, 8), options);
  };
  const struct {
    const char* name;
    const char* format;
    std::function<std::vector<uint8_t>()> whole;
    bool opens = true;
    size_t unread = 0;  // closing bytes no reader of the first image needs (a GIF's trailer)
  } kinds[] = {
      {"photo.jpg", "a JPEG file",
       [] {
         return writtenBy([](const fs::path& p) { test_support::write_jpeg(p, gradient(3, 8)); });
       }},
      {"photo.png", "a PNG file",
       [] {
         return writtenBy([](const fs::path& p) { test_support::write_png(p, gradient(3, 8)); });
       }},
      {"grey16.png", "a PNG file",
       [] {
         return writtenBy([](const fs::path& p) { test_support::write_png(p, gradient(1, 16)); });
       }},
      {"raw.psd", "a Photoshop document", [&] { return psd(false); }},
      {"packbits.psd", "a Photoshop document", [&] { return psd(true); }},
      {"runs.hdr", "a Radiance HDR file", [&] { return radiance(true); }},
      {"flat.hdr", "a Radiance HDR file", [&] { return radiance(false); }},
      {"photo.webp", "a WebP file",
       [] {
         return writtenBy(
             [](const fs::path& p) { test_support::write_webp(p, gradient(3, 8), 90); });
       },
       false},
      {"photo.gif", "a GIF file",
       [] {
         return writtenBy([](const fs::path& p) { test_support::write_gif(p, gradient(3, 8)); });
       },
       false, 1},
      {"photo.bmp", "a BMP file", [] { return test_support::bmp_bytes(gradient(3, 8)); }},
      {"rle8.bmp", "a BMP file", [] { return bmpOf(8, true); }},
      {"rle4.bmp", "a BMP file", [] { return bmpOf(4, true); }},
      {"photo.jp2", "a JPEG 2000 file",
       [] {
         return writtenBy(
             [](const fs::path& p) { test_support::write_jpeg2000(p, gradient(3, 8)); });
       }},
      {"tiles.j2c", "a JPEG 2000 file",
       [] {
         return test_support::tiled_jpeg2000(gradient(3, 8), 32,
                                             test_support::Jpeg2000Wrapping::kCodestream);
       }},
      {"scene.exr", "an OpenEXR file",
       [] {
         return writtenBy([](const fs::path& p) {
           test_support::write_exr(p, 64, 48, [](int x, int y, int c) { return float(x * y + c); });
         });
       }},
      {"mipmap.exr", "an OpenEXR file", [] { return exrIn(test_support::ExrFileLayout::kMipmap); }},
      {"ripmap.exr", "an OpenEXR file", [] { return exrIn(test_support::ExrFileLayout::kRipmap); }},
      {"parts.exr", "an OpenEXR file",
       [] { return exrIn(test_support::ExrFileLayout::kTwoParts); }},
      // A deep file whose tables do not hold is not handed to OpenEXR.
      {"deep.exr", "an OpenEXR file",
       [] { return exrIn(test_support::ExrFileLayout::kDeepScanLines); },
       false},
      {"deep_tiles.exr", "an OpenEXR file",
       [] { return exrIn(test_support::ExrFileLayout::kDeepTiles); },
       false},
      {"photo.heic", "a HEIF file",
       [] {
         return writtenBy([](const fs::path& p) { test_support::write_heif(p, {gradient(3, 8)}); });
       },
       false},
      {"photo.avif", "a HEIF file",
       [] {
         return writtenBy([](const fs::path& p) {
           test_support::write_heif(p, {gradient(3, 8)}, 0, test_support::HeifCoding::kAv1);
         });
       },
       false},
  };
  const std::string reason =
      "the file is truncated: (%s) whose (data ends at byte [0-9,]+ of (the|at least) "
      "[0-9,]+ it needs|image data stops short of what its header declares)";
  const auto check = [&](const fs::path& file, const char* format, bool opens = true) {
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string cut = std::regex_replace(reason, std::regex("%s"), escaped(format));
    expectOneLine(
        file, named + cut + "\n",
        opens ? named + "Loading of image file failed: " + cut + " \\(Error -?[0-9]+\\)\\.\n"
              : named + "skipped: " + cut + "\n");
  };
  for (const auto& kind : kinds) {
    const std::vector<uint8_t> whole = kind.whole();
    // Halfway through the data, and short of the data's last byte only.
    for (const size_t keep : {whole.size() * 3 / 5, whole.size() - kind.unread - 1}) {
      SCOPED_TRACE(std::string(kind.name) + " cut to " + std::to_string(keep));
      const fs::path file = root_ / kind.name;
      test_support::write_file_bytes(
          file, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep)));
      check(file, kind.format, kind.opens);
      fs::remove_all(root_ / "out");
      fs::create_directories(root_ / "out");
    }
  }
  SCOPED_TRACE("a JPEG frame taller than its data");
  const fs::path tall = root_ / "tall.jpg";
  test_support::write_file_bytes(tall, jpegClaiming(0x7FFF));
  check(tall, "a JPEG file");
  SCOPED_TRACE("a BMP cut inside its palette");
  const fs::path palette = writeCut("palette.bmp", bmpOf(8, false), 1, 8);
  ASSERT_LT(fs::file_size(palette), 14 + 40 + 1024u);
  check(palette, "a BMP file");
  SCOPED_TRACE("a GIF cut inside the extension that holds its profile, before its frame");
  const std::vector<uint8_t> profile = test_support::srgb_profile_bytes();
  const std::vector<uint8_t> tagged = writtenBy(
      [&](const fs::path& p) { test_support::write_gif(p, gradient(3, 8), false, 1, profile); });
  constexpr char kLabel[] = "ICCRGBG1012";
  const auto label = std::search(tagged.begin(), tagged.end(), kLabel, kLabel + 11);
  ASSERT_NE(label, tagged.end());
  const fs::path extension = root_ / "extension.gif";
  test_support::write_file_bytes(
      extension,
      std::vector<uint8_t>(tagged.begin(), label + static_cast<ptrdiff_t>(profile.size() / 2)));
  check(extension, "a GIF file", false);
}

// A header that declares a frame its data cannot describe (run-length codes that paint little of
// it, a GIF screen far larger than what its frame's LZW codes make, a HEIF grid whose tiles do
// not reach its frame's edges or whose tiles' coded pictures are smaller than their cells), or
// more pixels than any picture, is refused without the frame being decoded: both commands name
// the rule, and nothing is written.
TEST_F(FailureLinesTest, AFrameItsDataCannotDescribeIsRefused) {
  // Run-length codes for 64 x 48 pixels under a header of 1,747,626 x 48: 84 megapixels.
  std::vector<uint8_t> wide = bmpOf(4, true);
  constexpr uint32_t kWideWidth = 1747626;
  for (int b = 0; b < 4; ++b) wide[18 + b] = static_cast<uint8_t>(kWideWidth >> (8 * b));
  std::vector<uint8_t> screen =
      writtenBy([](const fs::path& p) { test_support::write_gif(p, gradient(3, 8)); });
  // A 60000 x 1000 screen around the 64 x 48 frame.
  for (const auto& [at, value] : {std::pair{6, 60000}, std::pair{8, 1000}}) {
    screen[at] = static_cast<uint8_t>(value);
    screen[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  const std::vector<uint8_t> jp2 =
      writtenBy([](const fs::path& p) { test_support::write_jpeg2000(p, gradient(3, 8)); });
  // Four 64 x 48 tiles in cells of 80 x 60.
  const std::vector<uint8_t> smallTiles = test_support::heif_grid(
      {160, 120, 2, 2},
      {{writtenBy([](const fs::path& p) { test_support::write_heif(p, {gradient(3, 8)}); }), 80,
        60}},
      {0, 0, 0, 0});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"wide.bmp", wide,
       "the frame is beyond its data: a BMP file whose header declares a frame larger than its "
       "coded data can make"},
      {"screen.gif", screen,
       "the frame is beyond its data: a GIF file whose header declares a frame larger than its "
       "coded data can make"},
      {"huge.jpg", jpegClaiming(60000, 60000),
       "the image is too large: a JPEG file whose header declares more than the 1,073,741,824 "
       "pixels this program decodes"},
      {"huge.jp2", test_support::jpeg2000_declaring(jp2, 60000, 40000),
       "the image is too large: a JPEG 2000 file whose header declares more than the "
       "1,073,741,824 pixels this program decodes"},
      // 6000 x 6000 in tiles of 64 x 48: the codestream holds one of its 11,750 tiles.
      {"tiles.jp2", test_support::jpeg2000_declaring(jp2, 6000, 6000),
       "the file is truncated: a JPEG 2000 file whose image data stops short of what its header "
       "declares"},
      {"huge.heic", heifClaiming(60000, 40000),
       "the image is too large: a HEIF file whose header declares more than the 1,073,741,824 "
       "pixels this program decodes"},
      {"gaps.heic", test_support::flat_heif_grid({600, 600, 1, 1}),
       "the frame is beyond its data: a HEIF file whose header declares a frame larger than its "
       "coded data can make"},
      {"small_tiles.heic", smallTiles,
       "the frame is beyond its data: a HEIF file whose header declares a frame larger than its "
       "coded data can make"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusal(c.name, c.bytes, c.reason, true);
  }
}

// A TIFF whose strip or tile starts inside its header or a directory, and a whole JPEG whose coded
// data break off at a marker, are damaged, not cut. The TIFF's tables tell it, so both commands
// name the block; the JPEG's coded data tell it only when decoded: --info shows its fields, and
// its develop names the damage.
TEST_F(FailureLinesTest, AWholeFileWithMisplacedOrCorruptDataIsDamaged) {
  // 64 x 48 pixels: 6 strips of 8 rows, or 4 x 3 tiles of 16; block `index` moved to `offset`,
  // or without one inside the first directory, after its entry count.
  const auto tiff = [](bool tiled, bool big, uint32_t index, std::optional<uint64_t> offset) {
    test_support::TiffOptions options;
    options.tiled = tiled;
    options.big = big;
    std::vector<uint8_t> bytes =
        writtenBy([&](const fs::path& p) { test_support::write_tiff(p, gradient(3, 8), options); });
    constexpr uint64_t kClassicEntryCountBytes = 2;
    EXPECT_TRUE(test_support::place_tiff_block(
        bytes, index,
        offset.value_or(test_support::tiff_first_directory(bytes) + kClassicEntryCountBytes)));
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"tile_at_0.tif", tiff(true, false, 5, 0),
       "the file is damaged: a TIFF file whose tile 5 starts inside its header"},
      {"strip_in_directory.tif", tiff(false, false, 1, std::nullopt),
       "the file is damaged: a TIFF file whose strip 1 starts inside one of its directories"},
      {"strip_in_header.btf", tiff(false, true, 4, 8),
       "the file is damaged: a TIFF file whose strip 4 starts inside its header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusal(c.name, c.bytes, c.reason, true);
  }
  const fs::path zeroed = root_ / "zeroed.jpg";
  test_support::write_file_bytes(
      zeroed, test_support::zero_jpeg_data(test_support::smooth_jpeg(), 0.5, 300));
  EXPECT_EQ(run({"--info", zeroed.string()}).status, 0);
  const RunResult batch = run(
      {"--batch", "TIFF 16 bits/channel", zeroed.string(), "--output", (root_ / "out").string()});
  EXPECT_EQ(batch.status, 1);
  const std::string reason =
      "the file is damaged: a JPEG file whose coded data end before its frame is whole";
  const std::string line = "quillmark: " + escaped(zeroed.string()) +
                           ": Loading of image file failed: " + escaped(reason) +
                           " \\(Error -?[0-9]+\\)\\.\n";
  EXPECT_TRUE(std::regex_match(batch.err, std::regex(line))) << batch.err << line;
  EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
}

// A strip whose coded data its decoder rejects is damaged, not a streaked picture: --info shows
// the file's fields, and its develop names the strip and the line of it where the decoder said
// so, whether it stopped there (a fax page's bad code, LZW) or only warned (JPEG data cut short).
TEST_F(FailureLinesTest, CodedDataTheTiffDecoderRejectsAreDamageAtTheirStripAndLine) {
  std::vector<uint8_t> lzw = test_support::coded_tiff_bytes(
      test_support::coded_tiff_options(PHOTOMETRIC_RGB, COMPRESSION_LZW), 3);
  ASSERT_TRUE(test_support::fill_tiff_block(lzw, 1, 500, 8, 0xFF));
  std::vector<uint8_t> jpeg = test_support::coded_tiff_bytes(
      test_support::coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), 1);
  ASSERT_TRUE(test_support::cut_tiff_block(jpeg, 1, 3, 5));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"one_strip.tif", test_support::fax_document_tiff({.bad_code_row = 5}),
       "the file is damaged: a TIFF file whose strip 0 holds coded data its decoder rejects at "
       "line 5"},
      {"two_strips.tif", test_support::fax_document_tiff({.bad_code_row = 8, .strips = 2}),
       "the file is damaged: a TIFF file whose strip 1 holds coded data its decoder rejects at "
       "line 2"},
      {"lzw.tif", lzw,
       "the file is damaged: a TIFF file whose strip 1 holds coded data its decoder rejects at "
       "line 2"},
      {"jpeg.tif", jpeg,
       "the file is damaged: a TIFF file whose strip 1 holds coded data its decoder rejects at "
       "line 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_ / c.name;
    test_support::write_file_bytes(file, c.bytes);
    EXPECT_EQ(run({"--info", file.string()}).status, 0);
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1);
    const std::string line = "quillmark: " + escaped(file.string()) +
                             ": Loading of image file failed: " + escaped(c.reason) +
                             " \\(Error -?[0-9]+\\)\\.\n";
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(line))) << batch.err << line;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }
}

// A file of a kind the program reads is named by its kind and the true reason when its header
// lies or its reader can make nothing of it, never "not an image": an OpenEXR window over the
// pixel limit or beyond its offset table, a WebP canvas around a smaller frame, a Radiance
// header wider than its coded rows, a HEIF image whose frame is smaller than its coded picture,
// a HEIF or OpenEXR file of garbage after its first bytes.
TEST_F(FailureLinesTest, ARecognisedKindIsNamedWithItsTrueReason) {
  const std::vector<uint8_t> exr = writtenBy([](const fs::path& p) {
    test_support::write_exr(p, 64, 48, [](int x, int y, int c) { return float(x * y + c); });
  });
  const auto exrDeclaring = [&](int32_t width, int32_t height) {
    std::vector<uint8_t> bytes = exr;
    test_support::declare_exr_windows(bytes, width, height);
    return bytes;
  };
  const std::vector<uint8_t> webp =
      writtenBy([](const fs::path& p) { test_support::write_webp(p, gradient(3, 8), 80); });
  const std::vector<uint8_t> radiance = test_support::radiance_bytes(
      64, 48, [](int x, int y, int c) { return float(x + y + c) / 64.0f; });
  // 600 bytes: a HEIF's 'free' box fills them after its 'ftyp', leaving no 'meta' box.
  const auto garbageAfter = [](std::string_view head) {
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.resize(600, 0x13);
    return bytes;
  };
  using namespace std::string_view_literals;
  const std::string beyond = "whose header declares a frame larger than its coded data can make";
  const std::string damaged = "whose data holds no picture its decoder can read";
  const Refusal cases[] = {
      {"huge.exr", exrDeclaring(60000, 40000),
       "the image is too large: an OpenEXR file whose header declares more than the "
       "1,073,741,824 pixels this program decodes",
       false},
      {"tall.exr", exrDeclaring(30000, 30000),
       "the frame is beyond its data: an OpenEXR file " + beyond, false},
      {"canvas.webp", test_support::webp_in_canvas(webp, 30000, 30000),
       "the frame is beyond its data: a WebP file " + beyond, true},
      {"rows.hdr", test_support::radiance_declaring(radiance, 64, 48, 30000, 30000),
       "the frame is beyond its data: a Radiance HDR file " + beyond, true},
      {"narrow.heic", heifClaiming(32, 24),
       "the file is damaged: a HEIF file whose header declares a frame smaller than the picture "
       "its coded data make",
       true},
      {"garbage.heic",
       garbageAfter("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic"
                    "\0\0\x02\x40"
                    "free"sv),
       "the file is damaged: a HEIF file " + damaged, false},
      // OpenEXR reads no header here, and the reader names no fault it finds.
      {"garbage.exr", garbageAfter("\x76\x2F\x31\x01\x02\0\0\0"sv),
       "its image data is damaged or in a form this program does not decode: an OpenEXR file",
       false},
  };
  expectRefusals(cases);
}

// A BMP of a coding no reader here decodes is named as that form; one whose run-length codes
// leave its frame opens for its fields and is refused as damaged; a GIF of no frame holds no
// image. Each exits 1 and writes nothing.
TEST_F(FailureLinesTest, ABmpOrGifIsNamedForWhatItHolds) {
  const test_support::SampleImage grey = test_support::make_sample_image(
      64, 48, 3, 8, false, [](uint32_t, uint32_t, uint32_t) { return 128.0; });
  test_support::BmpOptions png_inside;
  std::vector<uint8_t> holding_png = test_support::bmp_bytes(grey, png_inside);
  test_support::put_little_endian(holding_png, test_support::kBmpCompressionAt, 5, 4);
  test_support::BmpOptions moving_off;
  moving_off.bits = 8;
  moving_off.rle = true;
  moving_off.colours = 1;
  moving_off.rle_codes = {0, 0, 0, 2, 0, 255, 0, 1};  // a move past the top row
  const Refusal cases[] = {
      {"holding_png.bmp", holding_png,
       "the file is in a form this program does not decode: a BMP file holding PNG data", false},
      {"moving_off.bmp", test_support::bmp_bytes(grey, moving_off),
       "the file is damaged: a BMP file whose coded data reach past the edge of its frame", true},
      {"empty.gif", test_support::coded_gif_bytes(64, 48, 4, {}),
       "it holds no image data: a GIF file with no frame", false},
  };
  expectRefusals(cases);
}

// A valid HEIF file of a form no decoder here makes is named by that form, never damaged, and
// does not open: a predictively coded picture, a sequence without an image item and an
// AVC-coded base item.
TEST_F(FailureLinesTest, AHeifFormNotDecodedIsNamed) {
  const test_support::CodedPicture square =
      test_support::coded_picture(writtenBy([](const fs::path& p) {
        test_support::write_heif(
            p, {test_support::make_sample_image(64, 64, 3, 8, false,
                                                [](uint32_t x, uint32_t y, uint32_t c) {
                                                  return double((x * 5 + y * 3 + c * 40) % 256);
                                                })});
      }));
  const auto of = [&](test_support::HeifItemKind kind) {
    return test_support::heif_of_kind(kind, square, {}, {});
  };
  const std::string form = "the file is in a form this program does not decode: ";
  const Refusal cases[] = {
      {"predicted.heic", of(test_support::HeifItemKind::kPredicted),
       form + "a HEIF file of a predictively coded image", false},
      {"sequence.heic", of(test_support::HeifItemKind::kSequence), form + "a HEIF image sequence",
       false},
      {"avc.heic", of(test_support::HeifItemKind::kAvcBaseLayer),
       form + "a HEIF file of an AVC-coded image", false},
  };
  expectRefusals(cases);
}

// A valid file of a form no reader here decodes is named for that form, never damaged: JPEGs of
// 12-bit samples and of the lossless process, multichannel and ZIP-coded Photoshop documents, an
// OpenEXR file without colour channels.
TEST_F(FailureLinesTest, AValidFormNotDecodedIsNamedForIt) {
  const std::vector<uint8_t> jpeg = test_support::smooth_jpeg();
  const auto psd = [](uint16_t mode) {
    test_support::PsdOptions options;
    options.mode = mode;
    return test_support::psd_bytes(gradient(mode == 7 ? 2 : 3, 8), options);
  };
  // The merged image's coding, after the header and three empty sections.
  constexpr size_t kPsdCodingAt = 26 + 3 * 4 + 1;
  std::vector<uint8_t> zip = psd(3);
  zip[kPsdCodingAt] = 2;
  const std::vector<uint8_t> depth = writtenBy([](const fs::path& p) {
    test_support::write_exr_channels(p, 64, 48, {"depth.Z"});
  });
  const std::string form = "the file is in a form this program does not decode: ";
  const Refusal cases[] = {
      {"twelve.jpg", test_support::jpeg_with_frame(jpeg, 0xC1, 12),
       form + "a JPEG file of 12-bit samples", false},
      {"lossless.jpg", test_support::jpeg_with_frame(jpeg, 0xC3, 8),
       form + "a lossless JPEG file", false},
      {"channels.psd", psd(7), form + "a multichannel Photoshop document", false},
      {"zip.psd", zip, form + "a Photoshop document of ZIP-coded image data", true},
      {"depth.exr", depth, form + "an OpenEXR file without R, G and B channels", false},
  };
  expectRefusals(cases);
}

// A JPEG 2000 file cut anywhere is named truncated in one line: before its codestream box, inside
// its SIZ segment or later in its main header, or at 70 % in its tile-parts. The figure is the
// size its codestream box declares, or without one the least the cut shows the file needs.
TEST_F(FailureLinesTest, ACutJpeg2000FileNamesTheWholeNeedOrTheLeast) {
  using test_support::Jpeg2000Wrapping;
  const std::vector<uint8_t> jp2 =
      test_support::tiled_jpeg2000(gradient(3, 8), 32, Jpeg2000Wrapping::kJp2);
  const std::vector<uint8_t> j2k =
      test_support::tiled_jpeg2000(gradient(3, 8), 32, Jpeg2000Wrapping::kCodestream);
  const size_t box = test_support::jp2_box_extent(jp2, "jp2c").start;
  const size_t mainHeaderEnd = test_support::jpeg2000_tile_part_starts(jp2).front();
  const size_t jp2Seventy = jp2.size() * 7 / 10, j2kSeventy = j2k.size() * 7 / 10;
  constexpr size_t kEndMarkerBytes = 2;
  // The SOC and SIZ markers, and the SIZ segment of three components.
  constexpr uint64_t kSizeSegmentEnd = 4 + 38 + 3 * 3;
  const auto cut = [](const std::vector<uint8_t>& whole, size_t keep) {
    return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep));
  };
  const auto endsAt = [](size_t keep, uint64_t needed, bool atLeast) {
    return "the file is truncated: a JPEG 2000 file whose data ends at byte " +
           withThousands(keep) + (atLeast ? " of at least " : " of the ") + withThousands(needed) +
           " it needs";
  };
  const Refusal cases[] = {
      {"codestream_box.jp2", cut(jp2, box),
       "the file is truncated: a JPEG 2000 file whose image data stops short of what its header "
       "declares",
       false},
      {"size_segment.jp2", cut(jp2, box + 20), endsAt(box + 20, jp2.size(), false), false},
      {"main_header.jp2", cut(jp2, mainHeaderEnd - 4), endsAt(mainHeaderEnd - 4, jp2.size(), false),
       true},
      {"forty_bytes.j2k", cut(j2k, 40), endsAt(40, kSizeSegmentEnd, true), false},
      {"tiles.jp2", cut(jp2, jp2Seventy), endsAt(jp2Seventy, jp2.size(), false), true},
      {"tiles.j2k", cut(j2k, j2kSeventy),
       endsAt(j2kSeventy, test_support::jpeg2000_tile_part_end(j2k, j2kSeventy) + kEndMarkerBytes,
              true),
       true},
  };
  expectRefusals(cases);
}

// An OpenEXR file whose offsets and chunk headers are whole but whose chunk data OpenEXR decodes
// nothing from shows its header's fields; its develop names it a damaged OpenEXR file.
TEST_F(FailureLinesTest, AnOpenExrWhoseChunksDecodeToNothingIsADamagedOpenExrFile) {
  std::vector<uint8_t> garbled = writtenBy([](const fs::path& p) {
    test_support::write_exr(p, 64, 48, [](int x, int y, int c) { return float(x * y + c); });
  });
  // Inside the last chunk's compressed data, past its header.
  std::fill(garbled.end() - 120, garbled.end() - 40, uint8_t{0x5A});
  const fs::path file = root_ / "garbled.exr";
  test_support::write_file_bytes(file, garbled);
  expectFieldsButNoDevelop(
      file, "the file is damaged: an OpenEXR file whose data holds no picture its decoder can read");
}

// libtiff writes a TIFF's directory after its pixels, so a cut copy keeps its header but no
// directory: it is named a truncated TIFF, not an unknown file.
TEST_F(FailureLinesTest, ATiffCutBeforeItsDirectoryIsTruncated) {
  const std::vector<uint8_t> whole =
      writtenBy([](const fs::path& p) { test_support::write_tiff(p, gradient(3, 8)); });
  ASSERT_EQ(whole[0], 'I');
  const uint64_t directory = whole[4] | whole[5] << 8 | whole[6] << 16 | uint64_t{whole[7]} << 24;
  const fs::path cut = writeCut("directory_last.tif", whole, 3, 4);
  ASSERT_GE(directory, fs::file_size(cut)) << "the directory is not written last";
  constexpr uint64_t kEntryCountBytes = 2;
  const std::string named = "quillmark: " + escaped(cut.string()) + ": ";
  const std::string reason = escaped("the file is truncated: a TIFF file whose data ends at byte " +
                                     withThousands(fs::file_size(cut)) + " of the " +
                                     withThousands(directory + kEntryCountBytes) + " it needs");
  expectOneLine(cut, named + reason + "\n", named + "skipped: " + reason + "\n");
}

// JPEG XL files that end early (a bare signature, a codestream's image header alone, a container
// without its codestream box) are named truncated JPEG XL files in one line, without the
// decoder's own messages; one whose header is there opens for its fields. A container cut inside
// its codestream box gives the bytes the box declares.
TEST_F(FailureLinesTest, AJpegXlEndingEarlyIsATruncatedJpegXlFile) {
  const std::vector<uint8_t> codestream =
      writtenBy([](const fs::path& p) { test_support::write_jxl(p, gradient(3, 8)); });
  ASSERT_EQ(codestream[0], 0xFF);
  ASSERT_EQ(codestream[1], 0x0A);
  const std::vector<uint8_t> boxed = test_support::jxl_in_container(codestream);
  const size_t boxed_keep = boxed.size() * 3 / 5;
  const std::string truncated =
      "the file is truncated: a JPEG XL file whose image data stops "
      "short of what its header declares";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    std::string reason;
  } stubs[] = {
      {"signature.jxl", {codestream.begin(), codestream.begin() + 2}, false, truncated},
      {"header.jxl", {codestream.begin(), codestream.begin() + 8}, true, truncated},
      {"boxes.jxl",
       {boxed.begin(), boxed.begin() + test_support::kJxlContainerHeadBytes},
       false,
       truncated},
  };
  for (const auto& stub : stubs) {
    SCOPED_TRACE(stub.name);
    const fs::path file = root_ / stub.name;
    test_support::write_file_bytes(file, stub.bytes);
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string reason = escaped(stub.reason);
    expectOneLine(file, named + reason + "\n",
                  stub.opens ? named + "Loading of image file failed: " + reason +
                                   " \\(Error -?[0-9]+\\)\\.\n"
                             : named + "skipped: " + reason + "\n");
  }
  // Cut inside its frame's data, it shows its fields; its develop names the bytes its codestream
  // box declares.
  const fs::path cut = root_ / "cut_box.jxl";
  test_support::write_file_bytes(cut, std::span(boxed.data(), boxed_keep));
  expectFieldsButNoDevelop(cut, "the file is truncated: a JPEG XL file whose data ends at byte " +
                                    withThousands(boxed_keep) + " of the " +
                                    withThousands(boxed.size()) + " it needs");
}

// ImageMagick writes a TIFF's profile after its directory; cut inside it, the file still opens
// and develops without the profile, and both commands say so in one line.
TEST_F(FailureLinesTest, ATiffCutInsideItsProfileSaysItIsIgnored) {
  test_support::TiffOptions options;
  options.icc = test_support::srgb_profile_bytes();
  const std::vector<uint8_t> whole =
      writtenBy([&](const fs::path& p) { test_support::write_tiff(p, gradient(3, 8), options); });
  ASSERT_EQ(whole[0], 'I');
  const auto field = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int b = size - 1; b >= 0; --b) v = v << 8 | whole[at + size_t(b)];
    return v;
  };
  constexpr uint32_t kIccProfileTag = 34675;
  const size_t directory = field(4, 4);
  size_t profile = 0;
  for (size_t e = 0; e < field(directory, 2); ++e)
    if (field(directory + 2 + 12 * e, 2) == kIccProfileTag)
      profile = field(directory + 10 + 12 * e, 4);
  ASSERT_GT(profile, directory) << "the profile is not written after the directory";
  const fs::path cut = root_ / "cut_profile.tif";
  test_support::write_file_bytes(
      cut,
      std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(profile + 100)));
  expectDevelopedWithNote(cut,
                          "the file ends inside its embedded colour profile, which is ignored");
}

// A profile no sound conversion can be built from is left out like a cut one: the file develops
// as untagged, and both commands say so in one line.
TEST_F(FailureLinesTest, AnUnusableProfileSaysItIsIgnored) {
  test_support::JpegOptions options;
  options.icc = test_support::srgb_profile_with(test_support::ProfileFault::kBroken);
  const fs::path file = root_ / "unusable_profile.jpg";
  test_support::write_jpeg(file, gradient(3, 8), options);
  expectDevelopedWithNote(file,
                          "the file's embedded colour profile is unusable (no sound colour "
                          "conversion can be built from it), which is ignored");
}

}  // namespace
