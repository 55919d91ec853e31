/*
 * Checks the TIFF export by writing generated images and reading them back through libtiff,
 * comparing tags, strips and pixels with the pattern functions that describe the source image.
 * Compression, byte order, resolution and the thumbnail are settings of the shared job, so a test
 * sets them before it writes. The fixture's write method sends a picture down the normal export
 * path or forces BigTIFF, which lets small images cover both layouts. The rules for compression
 * codes, strip height and file layout are also tested as plain functions, because a file over 4
 * GiB would be too costly to write.
 */
#include "export/tiff_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include "export/job_queue_item.h"
#include "export/writer_status.h"
#include "tests/export/export_fixtures.h"
#include "tests/support/kit_tests/libtiff_handle.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using export_test::make_job;

// The marker keeps a missing tag apart from an empty text. The pointer refers to memory owned by
// the open TIFF, so the text is copied into the returned string.
std::string text_field(TIFF* tiff, uint32_t tag) {
  const char* text = nullptr;
  if (TIFFGetField(tiff, tag, &text) != 1 || text == nullptr) return "<absent>";
  return text;
}

// "c": libtiff would otherwise show one uncompressed strip as many small ones.
test_support::TiffHandle open_tiff(const std::filesystem::path& path) {
  return test_support::TiffHandle(TIFFOpen(path.c_str(), "rc"));
}

// T must be the exact type libtiff stores for the tag, such as uint32_t for the width, uint16_t
// for the compression or float for the resolution. TIFFGetField is variadic and writes through the
// pointer without any type check.
template <class T>
T field(TIFF* tiff, uint32_t tag, T absent) {
  T value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : absent;
}

// The header's version: 42 for classic TIFF, 43 for BigTIFF, in the file's byte order.
int tiff_version(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  // 0 matches neither version, so a truncated file fails the comparison.
  if (bytes.size() < 4) return 0;
  return bytes[0] == 'I' ? bytes[2] | bytes[3] << 8 : bytes[2] << 8 | bytes[3];
}

class TiffWriter : public ::testing::Test {
 protected:
  // Classic TIFF is what the export chooses for a small image; BigTIFF is forced.
  int write(const ImageBuffer& image, int bits, TiffLayout layout,
            const IccProfile* profile = nullptr) {
    if (layout == TiffLayout::kClassic) {
      return exportImageWithLibTIFF(image, *job, path, bits, profile);
    }
    return writeTiffFile(image, *job, path, bits, profile, layout);
  }

  std::shared_ptr<QVJobQueueItem> job = make_job(kExportTiff);
  test_support::ScratchDir folder;
  std::filesystem::path path = folder / "photo.tif";
};

constexpr TiffLayout kLayouts[] = {TiffLayout::kClassic, TiffLayout::kBig};

TEST_F(TiffWriter, PixelsAndLayoutForEveryCompressionAndDepth) {
  struct Case {
    int32_t type;
    uint16_t compression;
    uint16_t predictor;  // 0: no tag
  };
  // Both deflate codes end up as Adobe deflate. 7 and 34925 are JPEG and LZMA in libtiff, and the
  // export writes such jobs uncompressed. Predictor 2 stores differences between neighbouring
  // pixels and goes with LZW and deflate, not with PackBits.
  const Case cases[] = {{1, COMPRESSION_NONE, 0},
                        {5, COMPRESSION_LZW, 2},
                        {8006, COMPRESSION_ADOBE_DEFLATE, 2},
                        {32946, COMPRESSION_ADOBE_DEFLATE, 2},
                        {32773, COMPRESSION_PACKBITS, 0},
                        {7, COMPRESSION_NONE, 0},
                        {34925, COMPRESSION_NONE, 0}};
  for (const Case& c : cases) {
    for (TiffLayout layout : kLayouts) {
      for (int bits : {32, 48}) {
        for (int64_t padding : {0, 10}) {
          for (bool little : {true, false}) {
            const bool big = layout == TiffLayout::kBig;
            SCOPED_TRACE(testing::Message()
                         << c.type << " " << bits << " bits, padding " << padding
                         << (little ? " little" : " big") << "-endian" << (big ? ", BigTIFF" : ""));
            job->setTiffLittleEndian(little);
            const int64_t width = 37, height = 41;
            // Bytes per pixel in memory: 4 for 32 bits, where the first byte is not exported, and
            // 6 for 48 bits. The file has three samples per pixel in both cases.
            const int64_t bytes = bits / 8;
            auto image = bits == 48
                             ? export_test::rgb48_image(width, height, width * bytes + padding)
                             : export_test::argb_image(width, height, width * bytes + padding);
            const std::vector<uint8_t> before = image.bytes;
            job->setTiffCompressionType(c.type);
            ASSERT_EQ(write(image.buffer, bits, layout), 0);
            EXPECT_EQ(image.bytes, before);  // the predictor never works on the caller's pixels
            EXPECT_EQ(tiff_version(path), big ? 43 : 42);

            auto tiff = open_tiff(path);
            ASSERT_TRUE(tiff);
            EXPECT_EQ(TIFFIsBigTIFF(tiff.get()) != 0, big);
            EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0), width);
            EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0), height);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 0), 3);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_BITSPERSAMPLE, 0), bits == 48 ? 16 : 8);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_PHOTOMETRIC, 0), PHOTOMETRIC_RGB);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_PLANARCONFIG, 0), PLANARCONFIG_CONTIG);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_ORIENTATION, 0), ORIENTATION_TOPLEFT);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_COMPRESSION, 0), c.compression);
            EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_PREDICTOR, 0), c.predictor);
            // A strip of about 256 KiB would hold over a thousand rows of 37 pixels, so the 41
            // rows fit into one.
            EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_ROWSPERSTRIP, 0), height);  // short image
            EXPECT_EQ(TIFFIsBigEndian(tiff.get()), !little);
            EXPECT_EQ(TIFFNumberOfDirectories(tiff.get()), 1);

            std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
            for (int64_t y = 0; y < height; ++y) {
              // Each row is decoded in order, though the loop below compares just every fifth
              // pixel.
              ASSERT_EQ(TIFFReadScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0), 1);
              for (int64_t x = 0; x < width; x += 5) {
                for (int ch = 0; ch < 3; ++ch) {
                  if (bits == 48) {
                    // libtiff hands out 16-bit samples in the byte order of the machine, so one
                    // comparison serves files of either order.
                    uint16_t v;
                    std::memcpy(&v, row.data() + x * 6 + ch * 2, 2);
                    ASSERT_EQ(v, export_test::pattern16(x, y, ch));
                  } else {
                    ASSERT_EQ(row[static_cast<size_t>(x * 3 + ch)],
                              export_test::pattern8(x, y, ch));
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// The thumbnail is the file's second directory: an 8-bit reduced image of at most 256 pixels a
// side, each pixel the mean of the block of the image it stands for. A small image keeps its
// size, so its thumbnail is its own pixels; a large one of one colour gives that colour.
TEST_F(TiffWriter, TheThumbnailIsAReducedSecondImage) {
  job->setEmbedThumbnail(true);
  const uint8_t colour[3] = {10, 120, 230};
  for (const auto& [bits, layout] :
       {std::pair{32, TiffLayout::kClassic}, {48, TiffLayout::kClassic}, {48, TiffLayout::kBig}}) {
    for (const auto& [width, height] : {std::pair<int64_t, int64_t>{37, 41}, {600, 300}}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " x " << height
                                      << (layout == TiffLayout::kBig ? ", BigTIFF" : ""));
      // 600 x 300 exceeds the limit of 256 and is scaled down, whereas 37 x 41 keeps its size and
      // its pattern.
      const bool large = width > 256;
      auto image = bits == 48 ? export_test::rgb48_image(width, height)
                              : export_test::argb_image(width, height);
      // The condition on large leaves the pattern in the small image untouched; the large one is
      // painted in one colour, so the mean of any block is known.
      for (int64_t p = 0; large && p < width * height; ++p) {
        for (int ch = 0; ch < 3; ++ch) {
          if (bits == 48) {
            // The low byte comes first in memory, so a colour of 10 becomes the sample 0x0A7F.
            // 0x7F is just under half a step, so cutting the low byte off and rounding to the
            // nearest value both give 10.
            image.bytes[size_t(p * 6 + ch * 2)] = 0x7F;
            image.bytes[size_t(p * 6 + ch * 2 + 1)] = colour[ch];
          } else {
            // The + 1 skips the first byte of the pixel, which is not part of the colour.
            image.bytes[size_t(p * 4 + 1 + ch)] = colour[ch];
          }
        }
      }
      ASSERT_EQ(write(image.buffer, bits, layout), 0);
      auto tiff = open_tiff(path);
      ASSERT_TRUE(tiff);
      EXPECT_EQ(TIFFIsBigTIFF(tiff.get()) != 0, layout == TiffLayout::kBig);
      ASSERT_EQ(TIFFNumberOfDirectories(tiff.get()), 2);
      EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0), width);
      // Directories count from 0. From here on the field calls describe the thumbnail, so the main
      // image's width has to be checked before this.
      ASSERT_EQ(TIFFSetDirectory(tiff.get(), 1), 1);
      EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_SUBFILETYPE, 0),
                uint32_t(FILETYPE_REDUCEDIMAGE));
      EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_BITSPERSAMPLE, 0), 8);
      const uint32_t thumbWidth = field<uint32_t>(tiff.get(), TIFFTAG_IMAGEWIDTH, 0);
      const uint32_t thumbHeight = field<uint32_t>(tiff.get(), TIFFTAG_IMAGELENGTH, 0);
      EXPECT_EQ(thumbWidth, large ? 256u : uint32_t(width));
      // The height follows the same scale as the width: 300 * 256 / 600 = 128.
      EXPECT_EQ(thumbHeight, large ? 128u : uint32_t(height));
      std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
      for (uint32_t y = 0; y < thumbHeight; y += 7) {
        ASSERT_EQ(TIFFReadScanline(tiff.get(), row.data(), y, 0), 1);
        for (uint32_t x = 0; x < thumbWidth; x += 5) {
          for (int ch = 0; ch < 3; ++ch) {
            // A 16-bit sample is reduced to its upper byte, so 0xABCD becomes 0xAB.
            const uint8_t expected = large        ? colour[ch]
                                     : bits == 48 ? uint8_t(export_test::pattern16(x, y, ch) >> 8)
                                                  : export_test::pattern8(x, y, ch);
            ASSERT_EQ(row[size_t(x * 3 + ch)], expected) << x << "," << y << " " << ch;
          }
        }
      }
    }
  }
}

TEST_F(TiffWriter, CompressionCodes) {
  struct Case {
    int32_t type;
    uint16_t compression;
    int level;
  };
  // The last digit of the 8001 to 8009 codes is the deflate level, so 8006 means level 6, while
  // 8010 is outside the range and gives no compression. Codes without a level of their own report
  // 2. 32946, the older deflate code, is written as 8, and unsupported codes such as 7 fall back
  // to 1.
  const Case cases[] = {{8001, 8, 1}, {8006, 8, 6},  {8009, 8, 9},      {32946, 8, 2},
                        {8, 8, 2},    {5, 5, 2},     {32773, 32773, 2}, {1, 1, 2},
                        {7, 1, 2},    {34925, 1, 2}, {8010, 1, 2},      {0, 1, 2}};
  for (const Case& c : cases) {
    const TiffCompression got = tiffCompressionFor(c.type);
    EXPECT_EQ(got.compression, c.compression) << c.type;
    EXPECT_EQ(got.deflate_level, c.level) << c.type;
  }
}

// Past 4 GiB classic TIFF's offsets overflow, so the layout is chosen from the most the file can
// take: its pixels at the worst their compression can do, 64 bytes a row for strips, the profile
// and texts, and 64 MiB for directories, the thumbnail and the metadata merged in later.
TEST_F(TiffWriter, BigTiffOnlyWhenTheFileCouldPassFourGiB) {
  // 64 MiB, or 67108864 bytes.
  constexpr uint64_t kRoom = uint64_t{64} << 20;
  struct Case {
    int64_t width, height;
    int bits;
    uint16_t compression;
    uint64_t largest;
    TiffLayout layout;
  };
  // The worst cases differ by method. LZW may add half: 3072000000 * 1.5 = 4608000000. Deflate
  // adds 1/2048, here 1500000 bytes. PackBits adds one byte per 128, here 24000000, and one more
  // per row. An empty image counts as 0 without the fixed room. 2^32 x 2^32 pixels would overflow
  // 64 bits, so the result has to stop at UINT64_MAX; a wrapped sum could look small enough for
  // the classic layout.
  const Case cases[] = {
      // The 1-gigapixel export that libtiff refused: 6 GB of 16-bit pixels.
      {32000, 32000, 48, COMPRESSION_NONE, 6144000000u + 32000 * 64 + kRoom, TiffLayout::kBig},
      {20000, 12000, 48, COMPRESSION_NONE, 1440000000u + 12000 * 64 + kRoom, TiffLayout::kClassic},
      // 3.07 GB of 8-bit pixels fit, but not when LZW could make them half as large again.
      {32000, 32000, 32, COMPRESSION_NONE, 3072000000u + 32000 * 64 + kRoom, TiffLayout::kClassic},
      {32000, 32000, 32, COMPRESSION_LZW, 4608000000u + 32000 * 64 + kRoom, TiffLayout::kBig},
      {32000, 32000, 32, COMPRESSION_ADOBE_DEFLATE, 3073500000u + 32000 * 64 + kRoom,
       TiffLayout::kClassic},
      {32000, 32000, 32, COMPRESSION_PACKBITS, 3072000000u + 24000000 + 32000 + 32000 * 64 + kRoom,
       TiffLayout::kClassic},
      {0, 10, 48, COMPRESSION_NONE, 0, TiffLayout::kClassic},
      // Beyond anything that can be rendered.
      {int64_t{1} << 32, int64_t{1} << 32, 48, COMPRESSION_NONE, UINT64_MAX, TiffLayout::kBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << ", " << c.bits << " bits, " << c.compression);
    const TiffContents contents{c.width, c.height, c.bits, c.compression, 0};
    EXPECT_EQ(tiffLargestFileBytes(contents), c.largest);
    EXPECT_EQ(tiffLayoutFor(contents), c.layout);
  }
  // The profile and texts count to the byte: 4 GiB - 1 is the last classic size.
  TiffContents edge{20000, 30000, 48, COMPRESSION_NONE, 0};
  // Without other bytes the image may take 3600000000 + 1920000 + 67108864 = 3669028864 bytes,
  // which leaves 625938431 for the profile and texts. One byte more must tip the choice.
  edge.other_bytes = UINT32_MAX - tiffLargestFileBytes(edge);
  EXPECT_EQ(tiffLayoutFor(edge), TiffLayout::kClassic);
  ++edge.other_bytes;
  EXPECT_EQ(tiffLayoutFor(edge), TiffLayout::kBig);
}

// The row size counts three samples, not the bytes in memory: 6000 pixels of 16 bits take 36000
// bytes, and 262144 / 36000 = 7.3. 1000 pixels of 8 bits take 3000 bytes, and 262144 / 3000 =
// 87.4.
TEST_F(TiffWriter, StripsOfAbout256KiBAndAtLeast16Rows) {
  EXPECT_EQ(tiffRowsPerStripRequest(6000, 48), 16u);  // 7 -> 8 -> at least 16
  EXPECT_EQ(tiffRowsPerStripRequest(1000, 32), 88u);  // 87 -> 88
  EXPECT_EQ(tiffRowsPerStripRequest(100, 32), 874u);  // 874.3: already even
  auto image = export_test::argb_image(1000, 200);
  ASSERT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 32, nullptr), 0);
  auto tiff = open_tiff(path);
  EXPECT_EQ(field<uint32_t>(tiff.get(), TIFFTAG_ROWSPERSTRIP, 0), 88u);
  // 200 rows make strips of 88, 88 and 24.
  EXPECT_EQ(TIFFNumberOfStrips(tiff.get()), 3u);
}

// Uncompressed 16-bit rows go out from the caller's pixels when they are packed, through a
// copy when padded; either way every strip, the short last one too, holds its own rows.
TEST_F(TiffWriter, SixteenBitStripsHoldTheirRowsPackedOrPadded) {
  // A row has 18000 bytes, so 256 KiB would hold 14 rows, which is raised to the minimum of 16.
  const int64_t width = 3000, height = 50;  // strips of 16 rows: 16, 16, 16, 2
  job->setTiffCompressionType(COMPRESSION_NONE);
  for (int64_t padding : {0, 6}) {
    SCOPED_TRACE(padding);
    auto image = export_test::rgb48_image(width, height, width * 6 + padding);
    const std::vector<uint8_t> before = image.bytes;
    ASSERT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 48, nullptr), 0);
    EXPECT_EQ(image.bytes, before);
    auto tiff = open_tiff(path);
    ASSERT_TRUE(tiff);
    ASSERT_EQ(TIFFNumberOfStrips(tiff.get()), 4u);
    std::vector<uint16_t> row(static_cast<size_t>(width * 3));
    for (int64_t y = 0; y < height; ++y) {
      ASSERT_EQ(TIFFReadScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0), 1);
      // The first, middle and last pixel are enough to reveal a row shifted by padding, because
      // such a shift grows from row to row.
      for (int64_t x : {int64_t{0}, width / 2, width - 1}) {
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(row[static_cast<size_t>(x * 3 + ch)], export_test::pattern16(x, y, ch))
              << x << "," << y;
        }
      }
    }
  }
}

TEST_F(TiffWriter, ResolutionProfileAndDescriptionFields) {
  _QVImageInfo& record = export_test::document_of(*job).record;
  std::strcpy(record.metadata.full_make, "Maker");
  std::strcpy(record.metadata.full_model, "Model X");
  // The record keeps plain pointers into these strings, so they must live until the export has
  // returned. The blanks around the artist must be trimmed, and a text of blanks alone must not
  // produce a tag.
  std::string artist = "  Ann Example \n";
  std::string copyright = " \r\n\t ";
  std::string description = "A lake";
  record.metadata.artist = artist.data();
  record.metadata.copyright = copyright.data();
  record.metadata.image_description = description.data();
  job->setResolution(300);
  const auto profile = export_test::rgb_profile("Wide Gamut");
  auto image = export_test::argb_image(8, 8);
  ASSERT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 32, profile.get()), 0);

  auto tiff = open_tiff(path);
  EXPECT_EQ(field<float>(tiff.get(), TIFFTAG_XRESOLUTION, 0), 300.0f);
  EXPECT_EQ(field<float>(tiff.get(), TIFFTAG_YRESOLUTION, 0), 300.0f);
  EXPECT_EQ(field<uint16_t>(tiff.get(), TIFFTAG_RESOLUTIONUNIT, 0), RESUNIT_INCH);
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_MAKE), "Maker");
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_MODEL), "Model X");
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_ARTIST), "Ann Example");
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_COPYRIGHT), "<absent>");  // only blanks
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_IMAGEDESCRIPTION), "A lake");
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_DOCUMENTNAME), "<absent>");
  const std::string date = text_field(tiff.get(), TIFFTAG_DATETIME);
  ASSERT_EQ(date.size(), 19u);
  for (size_t i = 0; i < date.size(); ++i) {
    // The expected form is YYYY:MM:DD HH:MM:SS, with colons at 4, 7, 13 and 16 and a space at 10;
    // d stands for any digit. The value itself depends on the clock and is not compared.
    const char separator = i == 10 ? ' ' : (i == 4 || i == 7 || i == 13 || i == 16) ? ':' : 'd';
    EXPECT_TRUE(separator == 'd' ? std::isdigit(date[i]) != 0 : date[i] == separator) << date;
  }
  // rfind with position 0 tests for a prefix, so the rest of the text may vary.
  EXPECT_EQ(text_field(tiff.get(), TIFFTAG_SOFTWARE).rfind("Ostravel Rezaruvav ", 0), 0u);
  EXPECT_NE(text_field(tiff.get(), TIFFTAG_HOSTCOMPUTER), "<absent>");
  // libtiff returns a length together with the pointer for this tag, so the single-value field
  // helper cannot read it.
  const auto icc = test_support::counted_field<uint8_t>(tiff.get(), TIFFTAG_ICCPROFILE);
  const auto expected = icc_profile_bytes(profile.get());
  EXPECT_EQ(icc, std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST_F(TiffWriter, NoResolutionAndNoProfileWriteNoTags) {
  auto image = export_test::rgb48_image(4, 4);
  // The job is used as make_job delivers it, with no resolution set by this test.
  ASSERT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 48, nullptr), 0);
  auto tiff = open_tiff(path);
  float resolution = 0;
  EXPECT_EQ(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &resolution), 0);
  EXPECT_TRUE(test_support::counted_field<uint8_t>(tiff.get(), TIFFTAG_ICCPROFILE).empty());
}

TEST_F(TiffWriter, FailuresLeaveNoFileAndKeepAnExistingOne) {
  auto image = export_test::rgb48_image(600, 400);
  const std::vector<uint8_t> old = {1, 2, 3};
  test_support::write_file_bytes(path, old);
  // Unusable arguments give -99, here a depth of 24 bits and, below, rows of 100 bytes where 600
  // pixels need 3600. File errors have codes of their own, so a caller can tell them apart.
  EXPECT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 24, nullptr), -99);
  ImageBuffer short_rows = image.buffer;
  short_rows.row_bytes = 100;
  EXPECT_EQ(exportImageWithLibTIFF(short_rows, *job, path, 48, nullptr), -99);
  EXPECT_EQ(exportImageWithLibTIFF(image.buffer, *job, folder / "missing" / "a.tif", 48, nullptr),
            kWriterFileFailed);
  {
    export_test::FileSizeLimit too_large(64 * 1024);  // the image needs 1.4 MB
    EXPECT_EQ(exportImageWithLibTIFF(image.buffer, *job, path, 48, nullptr), kWriterFileTooLarge);
  }
  // Checked after the limit's block has ended. The three old bytes must outlast every failed
  // attempt, and the listing shows that neither a partial file nor the missing folder was left
  // behind.
  EXPECT_EQ(test_support::read_file_bytes(path), old);
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"photo.tif"});
}

}  // namespace
