// A JPEG-coded TIFF's strip or tile develops only when its data give every MCU and libjpeg warns
// of no pixel lost or made up anywhere in its stream, though libtiff passes on only its first
// warning: a writer's fill before a marker, a missing end marker, bytes after it, a misnumbered
// restart marker libjpeg steps over and a JPEGTables field padded or without its end marker lose
// nothing. Data the directory's fields do not describe are named as such. The files are
// libtiff's and libjpeg's own, patched in block 1; libtiff's own decode tells whether a patch
// lost pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jpeg_stream_edits.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_jpeg_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace tiff_jpeg_blocks_test {

namespace fs = std::filesystem;
using test_support::JpegTiffForm;
using Bytes = std::vector<uint8_t>;
using Edit = std::function<bool(Bytes&)>;

constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9, kFirstRestart = 0xD0;
constexpr uint32_t kEditedBlock = 1;

const std::vector<JpegTiffForm> kAllForms = {
    JpegTiffForm::kTabledStrips,  JpegTiffForm::kTabledTiles,      JpegTiffForm::kRgbStrips,
    JpegTiffForm::kRestartStrips, JpegTiffForm::kRestartStrips1x1, JpegTiffForm::kRestartTiles};
const std::vector<JpegTiffForm> kRestartForms = {
    JpegTiffForm::kRestartStrips, JpegTiffForm::kRestartStrips1x1, JpegTiffForm::kRestartTiles};
const std::vector<JpegTiffForm> kTabledForms = {
    JpegTiffForm::kTabledStrips, JpegTiffForm::kTabledTiles, JpegTiffForm::kRgbStrips};
const std::vector<JpegTiffForm> kSubsampledForms = {
    JpegTiffForm::kTabledStrips, JpegTiffForm::kTabledTiles, JpegTiffForm::kRestartStrips,
    JpegTiffForm::kRestartTiles};

bool tiled(JpegTiffForm form) {
  return form == JpegTiffForm::kTabledTiles || form == JpegTiffForm::kRestartTiles;
}

// Block 1's stream, or the JPEGTables stream, edited by `edit`.
Edit in_block(Edit edit) {
  return [=](Bytes& tiff) {
    auto block = test_support::tiff_block_bytes(tiff, kEditedBlock);
    return block && edit(*block) && test_support::replace_tiff_block(tiff, kEditedBlock, *block);
  };
}
Edit in_tables(Edit edit) {
  return [=](Bytes& tiff) {
    auto tables = test_support::tiff_entry_bytes(tiff, TIFFTAG_JPEGTABLES);
    return tables && edit(*tables) &&
           test_support::replace_tiff_entry_bytes(tiff, TIFFTAG_JPEGTABLES, *tables);
  };
}
Edit then(Edit first, Edit second) {
  return [=](Bytes& bytes) { return first(bytes) && second(bytes); };
}

Edit before_marker(uint8_t code, Bytes bytes) {
  return [=](Bytes& stream) {
    return test_support::insert_at_jpeg_marker(stream, code, 0, false, bytes);
  };
}
Edit after_start(Bytes bytes) {
  return [=](Bytes& stream) {
    return test_support::insert_at_jpeg_marker(stream, kStartOfImage, 0, true, bytes);
  };
}
Edit after_end(Bytes bytes) {
  return [=](Bytes& stream) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    return true;
  };
}
Edit without_marker(uint8_t code) {
  return [=](Bytes& stream) { return test_support::remove_jpeg_marker(stream, code, 0); };
}
Edit cut_at_half(Bytes tail = {}) {
  return [=](Bytes& stream) { return test_support::cut_jpeg_scan_data(stream, 0.5, tail); };
}
Edit written_over(double fraction, Bytes bytes) {
  return [=](Bytes& stream) {
    return test_support::overwrite_jpeg_scan_data(stream, fraction, bytes);
  };
}

Bytes zeros(size_t count) { return Bytes(count, 0x00); }
// What a writer leaves after a stream: anything.
Bytes writers_bytes(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  return bytes;
}
const Bytes kStray = {0x12, 0x34};
// 32 one bits: longer than any Huffman code.
const Bytes kBadCode = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
const Bytes kEndMarker = {0xFF, kEndOfImage};
// An APP14 segment of Adobe's, its transform code 5 known to none.
const Bytes kAdobeTransform5 = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b',
                                'e',  0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x05};

struct Case {
  const char* name;
  std::vector<JpegTiffForm> forms;
  Edit edit;
};

const char* form_name(JpegTiffForm form) {
  switch (form) {
    case JpegTiffForm::kTabledStrips:
      return "libtiff's strips";
    case JpegTiffForm::kTabledTiles:
      return "libtiff's tiles";
    case JpegTiffForm::kRgbStrips:
      return "libtiff's RGB strips";
    case JpegTiffForm::kRestartStrips:
      return "restart-coded strips";
    case JpegTiffForm::kRestartStrips1x1:
      return "restart-coded 1x1 strips";
    case JpegTiffForm::kRestartTiles:
      return "restart-coded tiles";
  }
  return "";
}

int stay_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's own decode of the file through its RGBA reader, whatever it warns of.
std::vector<uint32_t> libtiff_pixels(const fs::path& path) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                       TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), stay_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), stay_quiet, nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpenExt(path.c_str(), "r", options.get()),
                                              TIFFClose);
  if (!tiff) return {};
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint32_t> pixels(uint64_t{width} * height);
  TIFFReadRGBAImage(tiff.get(), width, height, pixels.data(), 0);
  return pixels;
}

// Each case's file, patched from its form's control, with the control's decodes.
struct Patched {
  fs::path path;
  std::optional<DecodedImage> control;
  bool pixels_intact = false;  // as libtiff decodes them
};

template <class Check>
void for_each_patched(const std::vector<Case>& cases, Check check) {
  test_support::ScratchDir dir;
  for (const Case& c : cases)
    for (const JpegTiffForm form : c.forms) {
      SCOPED_TRACE(std::string(form_name(form)) + ": " + c.name);
      const Bytes control = test_support::jpeg_tiff_bytes(form);
      const fs::path control_path = dir.path() / "control.tif";
      test_support::write_file_bytes(control_path, control);
      Bytes bytes = control;
      ASSERT_TRUE(c.edit(bytes));
      Patched patched{dir.path() / "patched.tif", decode_image_source(control_path)};
      ASSERT_TRUE(patched.control);
      test_support::write_file_bytes(patched.path, bytes);
      patched.pixels_intact = libtiff_pixels(patched.path) == libtiff_pixels(control_path);
      check(form, patched);
    }
}

TEST(TiffJpegBlocks, PaddingAndAMissingEndMarkerLoseNoPixel) {
  std::vector<Case> cases;
  for (const size_t count : {17, 18, 100}) {
    cases.push_back({"zero bytes before the end marker", kAllForms,
                     in_block(before_marker(kEndOfImage, zeros(count)))});
    cases.push_back({"zero bytes before restart marker 2", kRestartForms,
                     in_block(before_marker(kFirstRestart + 2, zeros(count)))});
    cases.push_back({"two stray bytes after the start marker, a writer's after the end marker",
                     kAllForms, in_block(then(after_start(kStray), after_end(writers_bytes(count))))});
  }
  for (const size_t count : {17, 100})
    cases.push_back({"the tables with zero bytes before their end marker", kTabledForms,
                     in_tables(before_marker(kEndOfImage, zeros(count)))});
  cases.push_back({"0xFF fill before the end marker", kAllForms,
                   in_block(before_marker(kEndOfImage, Bytes(100, 0xFF)))});
  cases.push_back({"no end marker", kAllForms, in_block(without_marker(kEndOfImage))});
  cases.push_back({"the tables without their end marker", kTabledForms,
                   in_tables(without_marker(kEndOfImage))});
  // libjpeg counts the fill its decoder read before restart marker 0 with the bytes it skips
  // before marker 2.
  cases.push_back({"zero bytes before restart markers 0 and 2", kRestartForms,
                   in_block(then(before_marker(kFirstRestart, zeros(4)),
                                 before_marker(kFirstRestart + 2, zeros(17))))});
  cases.push_back({"restart marker 1 numbered 5", kRestartForms, in_block([](Bytes& stream) {
                     return test_support::recode_jpeg_marker(stream, kFirstRestart + 1, 0,
                                                             kFirstRestart + 5);
                   })});
  for_each_patched(cases, [](JpegTiffForm, const Patched& patched) {
    ASSERT_TRUE(patched.pixels_intact);
    ImageSourceProperties seen;
    const auto decoded = decode_image_source(patched.path, &seen);
    EXPECT_EQ(seen.defect, ImageSourceDefect::kNone);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, patched.control->pixels);
  });
}

// Each file's first warning (stray bytes skipped, an Adobe transform, a scan's parameters, a
// few bytes skipped) is harmless; the pixels are lost by what follows it, or in what it skipped.
TEST(TiffJpegBlocks, PixelsLostAfterAHarmlessFirstWarningAreRefusedAtTheirBlock) {
  const std::vector<Case> cases = {
      {"two stray bytes after the start marker, the data then cut at half", kAllForms,
       in_block(then(after_start(kStray), cut_at_half()))},
      {"two stray bytes after the start marker, the data then cut at half with an end marker",
       kAllForms, in_block(then(after_start(kStray), cut_at_half(kEndMarker)))},
      {"two stray bytes after the start marker, then a bad code", kAllForms,
       in_block(then(after_start(kStray), written_over(0.5, kBadCode)))},
      {"two stray bytes after the start marker, then restart marker 1 lost", kRestartForms,
       in_block(then(after_start(kStray), without_marker(kFirstRestart + 1)))},
      {"an unknown Adobe transform, the data then cut at half", kAllForms,
       in_block(then(after_start(kAdobeTransform5), cut_at_half()))},
      {"a sequential scan of Al 1, the data then cut at half", kAllForms,
       in_block(then([](Bytes& s) { return test_support::set_jpeg_scan_approximation(s, 1); },
                     cut_at_half()))},
      {"a sequential scan of Al 1, then a bad code", kAllForms,
       in_block(then([](Bytes& s) { return test_support::set_jpeg_scan_approximation(s, 1); },
                     written_over(0.5, kBadCode)))},
      // The zeros decode as data: libjpeg warns of those past the last MCU skipped, then of a
      // restart marker missing.
      {"the data cut at half, then zero bytes and the end marker", kAllForms,
       in_block(cut_at_half([] {
         Bytes tail = zeros(10);
         tail.insert(tail.end(), kEndMarker.begin(), kEndMarker.end());
         return tail;
       }()))},
      // Noise near the end: libtiff's strips and tiles and the restart-coded strips then warn
      // only of 6 to 8 bytes skipped, coded data their decoder lost its place in.
      {"noise near the end of the data", kAllForms,
       in_block(written_over(0.98, {0x3C, 0xA5, 0x5A, 0x96, 0x69, 0xC3, 0x0F, 0xF0}))},
  };
  for_each_patched(cases, [](JpegTiffForm form, const Patched& patched) {
    ASSERT_FALSE(patched.pixels_intact);
    ImageSourceProperties whole, reduced;
    EXPECT_FALSE(decode_image_source(patched.path, &whole));
    EXPECT_FALSE(decode_image_source_thumbnail(patched.path, 16, &reduced));
    for (const ImageSourceProperties& seen : {whole, reduced}) {
      EXPECT_EQ(seen.defect, ImageSourceDefect::kCodedDataRejected);
      EXPECT_EQ(seen.defective_block, tiled(form) ? ImageDataBlock::kTile : ImageDataBlock::kStrip);
      EXPECT_EQ(seen.defective_block_index, kEditedBlock);
    }
  });
}

// libtiff refuses each as coded data its decoder rejects in the first block, at its first line;
// the directory is at fault.
TEST(TiffJpegBlocks, JpegDataTheDirectoryDoesNotDescribeAreNamedSo) {
  const auto subsampling = [](uint64_t factor) {
    return [=](Bytes& tiff) {
      return test_support::set_tiff_entry_value(tiff, TIFFTAG_YCBCRSUBSAMPLING, factor, 0) &&
             test_support::set_tiff_entry_value(tiff, TIFFTAG_YCBCRSUBSAMPLING, factor, 1);
    };
  };
  const std::vector<Case> cases = {
      {"YCbCrSubsampling 1x1 over 2x2 data", kSubsampledForms, subsampling(1)},
      {"YCbCrSubsampling 4x4 over 2x2 data", kSubsampledForms, subsampling(4)},
      {"Photometric RGB over YCbCr data", kSubsampledForms,
       [](Bytes& tiff) {
         return test_support::set_tiff_entry_value(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
       }},
      {"JPEGTables removed", kTabledForms,
       [](Bytes& tiff) { return test_support::remove_tiff_entry(tiff, TIFFTAG_JPEGTABLES); }},
  };
  for_each_patched(cases, [](JpegTiffForm form, const Patched& patched) {
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(patched.path, &seen));
    EXPECT_EQ(seen.defect, ImageSourceDefect::kJpegDataUnlikeDirectory);
    EXPECT_EQ(seen.defective_block, tiled(form) ? ImageDataBlock::kTile : ImageDataBlock::kStrip);
    EXPECT_EQ(seen.defective_block_index, 0u);
    EXPECT_EQ(seen.defective_line, std::nullopt);
  });
}

}  // namespace tiff_jpeg_blocks_test
