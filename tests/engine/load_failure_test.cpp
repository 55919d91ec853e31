#include "engine/load_failure.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/develop_memory.h"
#include "platform/foundation/machine_memory.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/tiled_chart_dng.h"
#include "tests/platform/imageio/heif_item_files.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_coded_files.h"
#include "tests/platform/imageio/tiff_jpeg_files.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

void dummy_loader(_QVImageInfo*) {}

// The reason a failed load is given, by what the record and the file say.
TEST(LoadFailureReason, NamesWhatWentWrongInWords) {
  const std::vector<uint8_t> bytes(1000, 0);
  test_support::TempFile file(bytes, ".raw");
  struct Case {
    const char* name;
    int32_t status;
    int64_t dataOffset;
    uint32_t dataLength;
    bool loader;
    const char* reason;
  };
  const Case cases[] = {
      {"data past the end", -1, 800, 400, true,
       "the file is truncated: the raw data ends at byte 1,000 of the 1,200 it needs"},
      {"data starting past the end", -1, 4000, 0, true,
       "the file is truncated: the raw data ends at byte 1,000 of the 4,001 it needs"},
      {"not identified", status_code(kStatusNotIdentified), 0, 0, false,
       "the file is not an image or raw format this program reads"},
      {"data inside, broken", -1, 100, 800, true,
       "its image data is damaged or in a form this program does not decode"},
      {"no loader", status_code(kStatusUnusableInput), 100, 800, false,
       "its image data is in a format this program does not decode"},
      {"no memory", status_code(kStatusOutOfMemory), 100, 800, true,
       "there is not enough memory to load it"},
      {"no memory for a cut file", status_code(kStatusOutOfMemory), 800, 400, true,
       "the file is truncated: the raw data ends at byte 1,000 of the 1,200 it needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _QVImageInfo info;
    clear_image_info(&info);
    info.data_offset = c.dataOffset;
    info.data_length = c.dataLength;
    info.load_raw = c.loader ? &dummy_loader : nullptr;
    info.phase_one.phase_one_eip_offset = kNotEipMember;
    EXPECT_EQ(loadFailureReason(file.path(), c.status, info), c.reason);
  }
  _QVImageInfo info;
  clear_image_info(&info);
  EXPECT_EQ(
      loadFailureReason(file.path().string() + ".gone", status_code(kStatusCannotOpenFile), info),
      "no such file");
  EXPECT_EQ(openFailureReason(file.path().parent_path()), "it is a folder, not a file");
  EXPECT_EQ(openFailureReason(file.path()),
            "the file is not an image or raw format this program reads");
}

// Two causes that show one number are told apart by the code the record keeps: only a cause
// that ran out of memory says so.
TEST(LoadFailureReason, EachCauseOfASharedNumberGetsItsOwnSentence) {
  test_support::TempFile file(std::vector<uint8_t>(1000, 0), ".raw");
  const std::string damaged = "its image data is damaged or in a form this program does not decode";
  const std::string memory = "there is not enough memory to load it";
  struct Case {
    const char* name;
    int32_t stored;
    int32_t shown;
    const std::string& reason;
  };
  const Case cases[] = {
      {"a data error", status_code(kLoaderDataError), -1, damaged},
      {"a seek outside the file", status_code(kStatusSeekFailed), -1, damaged},
      {"no row buffer", status_code(kNoMemoryShownAsDataError), -1, memory},
      {"a DNG without blocks", status_code(kDngMissingInput), -9292, damaged},
      {"LibRaw without a path", status_code(kLibRawMissingInput), -9292, damaged},
      {"no pixel-shift sum", status_code(kNoMemoryShownAsMissingInput), -9292, memory},
      {"LibRaw cannot open", status_code(kLibRawOpenFailedA), -2002, damaged},
      {"no unslicing buffer", status_code(kNoMemoryShownAsOpenFailure), -2002, memory},
      {"LibRaw without memory", status_code(kLibRawOutOfMemoryA), -2003, memory},
      {"no DNG block buffer", status_code(kDngBlockBuffer), -9294, memory},
      {"no memory for the file", status_code(kStatusOutOfMemory), 1001, memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _QVImageInfo info;
    clear_image_info(&info);
    info.data_offset = 100;
    info.data_length = 800;
    info.load_raw = &dummy_loader;
    info.phase_one.phase_one_eip_offset = kNotEipMember;
    info.error_code = c.stored;
    const int32_t status = load_result_code(c.stored);
    EXPECT_EQ(status, c.shown);
    EXPECT_EQ(
        loadFailureLine(file.path(), status, info),
        "Loading of image file failed: " + c.reason + " (Error " + std::to_string(c.shown) + ").");
  }
  // A memory failure the record kept from before says nothing of a load that showed another
  // number.
  _QVImageInfo info;
  clear_image_info(&info);
  info.load_raw = &dummy_loader;
  info.phase_one.phase_one_eip_offset = kNotEipMember;
  info.error_code = status_code(kNoMemoryShownAsDataError);
  EXPECT_EQ(loadFailureReason(file.path(), status_code(kDngMissingInput), info), damaged);
}

// A refusal the opening recorded is worded by its reason and names the format; a need the
// reader knew, or the least of it where the file tells no more, becomes the byte counts; cut raw
// data tables come first.
TEST(LoadFailureReason, ARecordedRefusalNamesTheFormat) {
  const std::vector<uint8_t> bytes(1000, 0);
  test_support::TempFile file(bytes, ".img");
  struct Case {
    RefusalFields refusal;
    int64_t dataOffset;
    const char* reason;
  };
  const Case cases[] = {
      {{RefusalReason::kTruncated, "a Canon CRW file", "whose directory is cut off", 0},
       0,
       "the file is truncated: a Canon CRW file whose directory is cut off"},
      {{RefusalReason::kTruncated, "a PNG file", "whose data stop short", 4000},
       0,
       "the file is truncated: a PNG file whose data ends at byte 1,000 of the 4,000 it needs"},
      {{RefusalReason::kTruncatedAtLeast, "a JPEG 2000 file", "whose data stop short", 4000},
       0,
       "the file is truncated: a JPEG 2000 file whose data ends at byte 1,000 of at least 4,000 "
       "it needs"},
      {{RefusalReason::kTruncated, "a PNG file", "whose data stop short", 1000},
       0,
       "the file is truncated: a PNG file whose data stop short"},
      {{RefusalReason::kNoImageData, "an IIQ file", "whose header names no pixel data", 0},
       0,
       "it holds no image data: an IIQ file whose header names no pixel data"},
      {{RefusalReason::kNoDecoder, "a Kodak KDC file", "JPEG-coded images have no decoder", 0},
       0,
       "JPEG-coded images have no decoder: a Kodak KDC file"},
      {{RefusalReason::kFormNotDecoded, "a HEIF file", "a HEIF image sequence", 0},
       0,
       "the file is in a form this program does not decode: a HEIF image sequence"},
      {{RefusalReason::kDamaged, "a DNG file", "whose data is too small for its frame", 4000},
       0,
       "the file is damaged: a DNG file whose data is too small for its frame (it needs at least "
       "4,000 bytes, the file has 1,000)"},
      {{RefusalReason::kNoImageData, "an IIQ file", "whose header names no pixel data", 0},
       4000,
       "the file is truncated: the raw data ends at byte 1,000 of the 4,001 it needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    _QVImageInfo info;
    clear_image_info(&info);
    info.load_raw = &dummy_loader;
    info.phase_one.phase_one_eip_offset = kNotEipMember;
    info.data_offset = c.dataOffset;
    info.refusal = c.refusal;
    EXPECT_EQ(loadFailureReason(file.path(), -1, info), c.reason);
    EXPECT_EQ(pixelRefusalReason(file.path(), info), c.reason);
    // A load that found no memory for the frame of such a file still says why it has no pixels.
    EXPECT_EQ(loadFailureReason(file.path(), status_code(kStatusOutOfMemory), info), c.reason);
  }
  _QVImageInfo none;
  clear_image_info(&none);
  EXPECT_EQ(pixelRefusalReason(file.path(), none), std::nullopt);
}

// A frame whose develop needs more than the machine gives is named with both sizes, after the
// file's own faults: a cut file is named as cut.
TEST(LoadFailureReason, PixelsBeyondTheMachinesMemoryAreNamedWithBothSizes) {
  const std::vector<uint8_t> bytes(1000, 0);
  test_support::TempFile file(bytes, ".dng");
  _QVImageInfo info;
  clear_image_info(&info);
  info.load_raw = &dummy_loader;
  info.phase_one.phase_one_eip_offset = kNotEipMember;
  info.use_bag_interpolation = 1;
  info.geometry.width = info.geometry.raw_width = 4000;
  info.geometry.height = info.geometry.raw_height = 3000;
  info.data_offset = 100;
  info.data_length = 800;
  const uint64_t needed = *developMemoryNeeded(info, 0);
  const foundation::MemoryCeiling machine{needed - 1, foundation::MemoryBound::kPhysical};
  {
    const foundation::ScopedMemoryCeiling small(machine);
    EXPECT_EQ(pixelRefusalReason(file.path(), info), developMemorySentence(needed, machine));
    info.data_length = 4000;
    EXPECT_EQ(pixelRefusalReason(file.path(), info),
              "the file is truncated: the raw data ends at byte 1,000 of the 4,100 it needs");
  }
  info.data_length = 800;
  const foundation::ScopedMemoryCeiling large({needed, foundation::MemoryBound::kPhysical});
  EXPECT_EQ(pixelRefusalReason(file.path(), info), std::nullopt);
}

// A standard image whose data the record places past the end is named by its own format, as
// its reader recorded the cut, not as raw data.
TEST(LoadFailureReason, AStandardImageNamesItsOwnCut) {
  test_support::TempFile file(std::vector<uint8_t>(1000, 0), ".tif");
  _QVImageInfo info;
  clear_image_info(&info);
  info.load_raw = &dummy_loader;
  info.phase_one.phase_one_eip_offset = kNotEipMember;
  info.is_standard_image = true;
  info.data_offset = 600;
  info.data_length = 3400;
  ImageSourceProperties seen;
  seen.type = ImageSourceType::kTIFF;
  seen.truncated = true;
  seen.needed_bytes = 4000;
  info.refusal = standardImageRefusal(seen).value();
  const std::string reason =
      "the file is truncated: a TIFF file whose data ends at byte 1,000 of the 4,000 it needs";
  EXPECT_EQ(pixelRefusalReason(file.path(), info), reason);
  EXPECT_EQ(loadFailureReason(file.path(), -1, info), reason);
}

// A valid form that no reader here decodes is named as that form, never as damage.
TEST(LoadFailureReason, AStandardImageOfAFormNotDecodedNamesTheForm) {
  test_support::TempFile file(std::vector<uint8_t>(1000, 0), ".heic");
  _QVImageInfo info;
  clear_image_info(&info);
  info.load_raw = &dummy_loader;
  info.is_standard_image = true;
  ImageSourceProperties seen;
  seen.type = ImageSourceType::kHEIF;
  refuse_undecoded_form(seen, "a HEIF image sequence");
  info.refusal = standardImageRefusal(seen).value();
  EXPECT_EQ(loadFailureReason(file.path(), -1, info),
            "the file is in a form this program does not decode: a HEIF image sequence");
}

// A standard image that does not open, or opens only for its metadata, is named for what its
// reader found: a form not decoded, damage with its evidence, no frame, or, when the reader
// found nothing in the file's structure, neither damage nor the unknown.
TEST(LoadFailureReason, AStandardImageIsNamedForWhatItsReaderFound) {
  const test_support::SampleImage two_colours = test_support::make_sample_image(
      16, 8, 3, 8, false, [](uint32_t x, uint32_t, uint32_t) { return x < 8 ? 20.0 : 230.0; });
  test_support::BmpOptions os2_one_bit;
  os2_one_bit.bits = 1;
  os2_one_bit.header_bytes = 64;
  std::vector<uint8_t> huffman = test_support::bmp_bytes(two_colours, os2_one_bit);
  test_support::put_little_endian(huffman, test_support::kBmpCompressionAt, 3, 4);
  std::vector<uint8_t> deep = test_support::bmp_bytes(two_colours);
  test_support::put_little_endian(deep, test_support::kBmpBitsAt, 30000, 2);
  test_support::BmpOptions leaving;
  leaving.bits = 8;
  leaving.rle = true;
  leaving.rle_codes = {0, 2, 200, 0, 0, 1};  // a move 200 pixels right in a 16-pixel row
  test_support::BmpOptions short_palette;
  short_palette.bits = 8;
  short_palette.colours = 1;
  test_support::TempFile cmy(std::vector<uint8_t>{}, ".tif");
  test_support::TiffOptions separated;
  separated.photometric = 5;  // three samples of the four its ink set, CMYK by default, needs
  test_support::write_tiff(cmy.path(), two_colours, separated);
  // JPEG tables read before any strip, and a predictor for floating-point samples on integers
  // met as the coding is set up: no strip is named.
  std::vector<uint8_t> tables_cut = test_support::coded_tiff_bytes(
      test_support::coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), 1);
  ASSERT_TRUE(test_support::cut_tiff_entry_bytes(tables_cut, TIFFTAG_JPEGTABLES, 1, 2));
  // JPEG data sampled 2x2 under a directory that says they are not subsampled.
  std::vector<uint8_t> unsampled =
      test_support::jpeg_tiff_bytes(test_support::JpegTiffForm::kTabledStrips);
  for (const uint32_t direction : {0u, 1u})
    ASSERT_TRUE(
        test_support::set_tiff_entry_value(unsampled, TIFFTAG_YCBCRSUBSAMPLING, 1, direction));
  test_support::TiffOptions differenced =
      test_support::coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
  differenced.predictor = PREDICTOR_HORIZONTAL;
  std::vector<uint8_t> float_predictor = test_support::coded_tiff_bytes(differenced, 1);
  ASSERT_TRUE(test_support::set_tiff_entry_value(float_predictor, TIFFTAG_PREDICTOR,
                                                 PREDICTOR_FLOATINGPOINT));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"tables_cut.tif", tables_cut,
       "the file is damaged: a TIFF file whose JPEG tables hold data its decoder rejects"},
      {"unsampled.tif", unsampled,
       "the file is damaged: a TIFF file whose strip 0 holds JPEG data its directory's fields do "
       "not describe"},
      {"float_predictor.tif", float_predictor,
       "the file is damaged: a TIFF file whose header holds values its format does not allow"},
      {"huffman.bmp", huffman,
       "the file is in a form this program does not decode: a BMP file of Huffman-coded 1-bit "
       "pixels"},
      {"deep.bmp", deep,
       "the file is damaged: a BMP file whose header holds values its format does not allow"},
      {"leaving.bmp", test_support::bmp_bytes(two_colours, leaving),
       "the file is damaged: a BMP file whose coded data reach past the edge of its frame"},
      {"short_palette.bmp", test_support::bmp_bytes(two_colours, short_palette),
       "the file is damaged: a BMP file whose pixels name colours past the end of its palette"},
      {"no_frame.gif", test_support::coded_gif_bytes(16, 8, 2, {}),
       "it holds no image data: a GIF file with no frame"},
      {"cmy.tif", test_support::read_file_bytes(cmy.path()),
       "the file is damaged: a TIFF file whose header holds values its format does not allow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string extension = std::filesystem::path(c.name).extension().string();
    test_support::TempFile file(c.bytes, extension);
    EXPECT_EQ(openFailureReason(file.path()), c.reason);
  }
}

// A file that does not open is named for what it is: a motion picture and an image whose data
// lie in another item are forms not decoded, and a TIFF that may hold a camera's raw data does
// not open under a raw's name, also a package's name on a file that is no zip archive.
TEST(LoadFailureReason, AFileThatDoesNotOpenIsNamedForWhatItIs) {
  const test_support::SampleImage picture = test_support::make_sample_image(
      24, 16, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) { return 9.0 * x + y + c; });
  test_support::TempFile tiff(std::vector<uint8_t>{}, ".tif");
  test_support::write_tiff(tiff.path(), picture);
  const std::vector<uint8_t> plain_tiff = test_support::read_file_bytes(tiff.path());
  const std::vector<uint8_t> jp2 =
      test_support::tiled_jpeg2000(picture, 16, test_support::Jpeg2000Wrapping::kJp2);
  const test_support::SampleImage square = test_support::make_sample_image(
      64, 64, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t) { return 3.0 * x + y; });
  test_support::TempFile coded(std::vector<uint8_t>{}, ".heic");
  test_support::write_heif(coded.path(), {square});
  const char* const kUnderRawName =
      "it is a TIFF file this program does not open under a raw file's name";
  const struct {
    const char* extension;
    std::vector<uint8_t> bytes;
    OpenedName name;
    const char* reason;
  } cases[] = {
      {".mj2", test_support::motion_jpeg2000(jp2, "mjp2", false), OpenedName::kAnyName,
       "the file is in a form this program does not decode: a Motion JPEG 2000 file"},
      {".heic",
       test_support::heif_of_kind(
           test_support::HeifItemKind::kUncompressedInAnotherItem,
           test_support::coded_picture(test_support::read_file_bytes(coded.path())), {},
           square.bytes),
       OpenedName::kAnyName,
       "the file is in a form this program does not decode: a HEIF file of an uncompressed "
       "image whose data lie in another item's data"},
      {".nef", plain_tiff, OpenedName::kCameraRawName, kUnderRawName},
      {".eip", plain_tiff, OpenedName::kCameraRawName, kUnderRawName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    test_support::TempFile file(c.bytes, c.extension);
    EXPECT_EQ(openFailureReason(file.path(), c.name), c.reason);
  }
}

// Strips far past the end of a large file: the furthest strip, with thousands grouped, on one
// line that keeps the loader's message and ends with its code.
TEST(LoadFailureReason, CutStripsOnOneLine) {
  test_support::TempFile file(std::vector<uint8_t>(3477280, 0), ".cr2");
  int64_t offsets[] = {100000, 12000000};
  uint32_t counts[] = {11900000, 12117248};
  _QVImageInfo info;
  clear_image_info(&info);
  info.load_raw = &dummy_loader;
  info.phase_one.phase_one_eip_offset = kNotEipMember;
  info.strip_offsets = offsets;
  info.strip_byte_counts = counts;
  info.strip_count = 2;
  const std::string reason =
      "the file is truncated: the raw data ends at byte 3,477,280 of the 24,117,248 the strips "
      "need";
  EXPECT_EQ(pixelRefusalReason(file.path(), info), reason);
  EXPECT_EQ(loadFailureLine(file.path(), -1, info),
            "Loading of image file failed: " + reason + " (Error -1).");
  counts[0] = 3377280;  // the first strip ends at the file's last byte
  offsets[1] = 200;
  counts[1] = 0;
  EXPECT_EQ(pixelRefusalReason(file.path(), info), std::nullopt);
}

// Tile tables count as much as the data offset: the furthest tile decides.
TEST(LoadFailureReason, TheFurthestTileTellsACutFile) {
  const std::vector<uint8_t> bytes = tiled_chart_dng(32, 24, 4, 6, 0);
  const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
  test_support::TempFile file(half, ".dng");
  FileDocument document(file.path());
  ASSERT_EQ(document.status, 0);
  const std::string message = loadFailureMessage(file.path(), -1, *document.info());
  EXPECT_EQ(message.rfind("Loading of image file failed (Error -1).\n\"" +
                              file.path().filename().string() + "\": the file is truncated",
                          0),
            0u)
      << message;
}

// Records the load failures an interactive processor reports.
class FailureWindow : public ProcessorWindow {
 public:
  void displayCriticalAlertSheet(const std::string&, const std::string&) override {}
  void imageLoadFailed(const std::shared_ptr<ProcessorDocument>& document, const std::string&,
                       const std::string& message) override {
    std::lock_guard lock(mutex_);
    failures.emplace_back(document, message);
    reported_.notify_all();
  }
  void imageChanged(std::shared_ptr<const PreviewImage> full, std::shared_ptr<const PreviewImage>,
                    double, double, double, double, double, double, const IccProfile*) override {
    std::lock_guard lock(mutex_);
    if (full) ++frames_;
    reported_.notify_all();
  }
  size_t waitForFailures(size_t count) {
    std::unique_lock lock(mutex_);
    reported_.wait_for(lock, 60s, [&] { return failures.size() >= count; });
    return failures.size();
  }
  bool waitForFrame() {
    std::unique_lock lock(mutex_);
    return reported_.wait_for(lock, 60s, [&] { return frames_ > 0; });
  }
  std::vector<std::pair<std::shared_ptr<ProcessorDocument>, std::string>> failures;

 private:
  std::mutex mutex_;
  std::condition_variable reported_;
  int frames_ = 0;
};

// A cut file reaches the window as a load failure of its document, the message naming the file
// and why; the next image develops as usual.
TEST_F(ProcessorTest, ACutImageIsReportedToTheWindowWithItsDocument) {
  const std::vector<uint8_t> bytes = tiled_chart_dng(32, 24, 4, 6, 0);
  const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
  test_support::TempFile cut(half, ".dng"), whole(bytes, ".dng");
  auto failed = std::make_shared<FileDocument>(cut.path());
  auto good = std::make_shared<FileDocument>(whole.path());
  ASSERT_EQ(failed->status, 0);
  auto p = processor(ProcessorMode::Interactive, false);
  auto window = std::make_shared<FailureWindow>();
  QVSettings settings;
  p->setImageWindowController(window);
  p->imageDocumentChanged(failed);
  p->settingsChanged(&settings);
  ASSERT_GE(window->waitForFailures(1), 1u);
  p->imageDocumentChanged(good);
  p->settingsChanged(&settings);
  ASSERT_TRUE(window->waitForFrame());
  p->killProcessingThread();
  for (const auto& [document, message] : window->failures) {
    EXPECT_EQ(document, failed);
    EXPECT_NE(message.find("\"" + cut.path().filename().string() + "\": the file is truncated"),
              std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace engine_test
