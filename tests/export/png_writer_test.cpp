/*
 * Exports small test images as PNG and reads them back, by libpng for the pixels and metadata, and
 * by walking the chunks for what libpng does not report. The fixture supplies a job, an RGB
 * profile and a scratch folder; tests change the job or its image record, export to the same path
 * and compare. Samples are checked against the pattern functions that filled the image. The last
 * test makes exports fail and expects the earlier file to survive.
 */
#include "export/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <map>

#include "export/job_queue_item.h"
#include "export/writer_status.h"
#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

// What one PNG holds, copied out of libpng's structures so that it outlives them. The defaults
// mean "chunk absent", which lets a test tell a missing pHYs or tIME from one with zero values.
struct ReadPng {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  std::string profile_name;
  std::vector<uint8_t> profile;
  bool has_time = false;
  png_time time{};
  bool has_phys = false;
  png_uint_32 ppm_x = 0, ppm_y = 0;
  int unit = -1;
  std::map<std::string, std::string> texts;
  std::vector<std::vector<uint8_t>> rows;  // as stored: big-endian samples
};

// libpng requires an error handler not to return, so this one records the failure and jumps back
// to the setjmp in read_png_into.
void fail_read(png_structp png, png_const_charp message) {
  ADD_FAILURE() << "libpng: " << message;
  png_longjmp(png, 1);
}

bool read_png_into(const std::filesystem::path& path, ReadPng& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_read, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> pointers;
  bool ok = false;
  // The first pass returns 0 and reads; an error in libpng comes back here with 1 and skips the
  // block, leaving ok false. The clean-up below runs either way.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.color_type,
                 &out.interlace, nullptr, nullptr);
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
      out.profile_name = name;
      // The bytes belong to libpng and go away with the info struct, so they are copied here.
      out.profile.assign(profile, profile + length);
    }
    png_timep time = nullptr;
    if (png_get_tIME(png, info, &time)) {
      out.has_time = true;
      out.time = *time;
    }
    out.has_phys = png_get_pHYs(png, info, &out.ppm_x, &out.ppm_y, &out.unit) != 0;
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) out.texts[texts[i].key] = texts[i].text;
    // Must come before png_read_update_info. With it, png_read_image makes the seven Adam7 passes
    // itself and the rows come out whole, just as for a file without interlacing.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : out.rows) pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

ReadPng read_png(const std::filesystem::path& path) {
  ReadPng out;
  EXPECT_TRUE(read_png_into(path, out));
  return out;
}

// The zlib stream of the IDAT chunks: its level flags and, inflated, each row's filter byte.
struct ImageData {
  int level_flags = -1;
  std::vector<int> filters;
};

// Needs the exact row size and count of an image that is not interlaced, since Adam7 would split
// the data into passes with rows of other lengths.
ImageData image_data(const std::filesystem::path& path, size_t row_bytes, size_t rows) {
  const std::vector<uint8_t> file = test_support::read_file_bytes(path);
  std::vector<uint8_t> stream;
  // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data and
  // a 4-byte CRC, hence the step of 12 + length. Several IDAT chunks form a single zlib stream, so
  // their data is joined before inflating.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length =
        (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  ImageData data;
  if (stream.size() < 2) return data;
  // The top two bits of the second zlib header byte record the compression level class.
  data.level_flags = stream[1] >> 6;
  // A filter byte precedes each row: for 64 RGB pixels that is 193 bytes a row, and 7720 for 40
  // rows.
  std::vector<uint8_t> raw(rows * (row_bytes + 1));
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), stream.size()), Z_OK);
  for (size_t r = 0; r < rows; ++r) data.filters.push_back(raw[r * (row_bytes + 1)]);
  return data;
}

// GoogleTest builds a new fixture for each test, so job settings do not carry over. The folder
// must be declared before the path, which is made from it.
class PngWriter : public ::testing::Test {
 protected:
  std::shared_ptr<QVJobQueueItem> job = export_test::make_job(kExportPng);
  IccProfileHandle profile = export_test::rgb_profile("Wide Gamut RGB");
  test_support::ScratchDir folder;
  std::filesystem::path path = folder / "photo.png";
};

TEST_F(PngWriter, SixteenBitSamplesAreStoredBigEndianWithTheProfile) {
  // Twelve spare bytes at the end of each row make sure the writer steps by the buffer's row size
  // and not by 23 * 6.
  auto image = export_test::rgb48_image(23, 17, 23 * 6 + 12);
  ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 48, profile.get()), 0);
  const ReadPng png = read_png(path);
  EXPECT_EQ(png.width, 23u);
  EXPECT_EQ(png.height, 17u);
  EXPECT_EQ(png.bit_depth, 16);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(png.profile_name, "Wide Gamut RGB");
  const auto expected = icc_profile_bytes(profile.get());
  EXPECT_EQ(png.profile, std::vector<uint8_t>(expected.begin(), expected.end()));
  for (int64_t y = 0; y < 17; ++y) {
    for (int64_t x = 0; x < 23; ++x) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t* sample = &png.rows[y][static_cast<size_t>(x * 6 + c * 2)];
        ASSERT_EQ((sample[0] << 8) | sample[1], export_test::pattern16(x, y, c));
      }
    }
  }
}

TEST_F(PngWriter, EightBitPixelsDropTheirFirstByteAndInterlaceOnRequest) {
  auto image = export_test::argb_image(19, 11);
  // The reader undoes the interlacing, so the pixels can be compared row by row as usual.
  job->setPngInterlaceType(1);
  ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 32, profile.get()), 0);
  const ReadPng png = read_png(path);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.interlace, PNG_INTERLACE_ADAM7);
  for (int64_t y = 0; y < 11; ++y)
    for (int64_t x = 0; x < 19; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(png.rows[y][x * 3 + c], export_test::pattern8(x, y, c));
}

TEST_F(PngWriter, FilterTypeChoosesFiltersAndCompressionLevel) {
  struct Case {
    int filter_type;
    bool sub_only;
    int level_flags;  // zlib: 1 for levels 2 to 5, 2 for 6, 3 for 7 to 9
  };
  // 0 asks for the Sub filter alone. 6 and 9 show up as matching zlib levels, but 1 does not:
  // level 1 would give the flag 0, not 1. Values out of range, 12 and -1, give the same flag as 2
  // and leave the filters free.
  const Case cases[] = {{0, true, 1},  {1, false, 1},  {2, false, 1}, {6, false, 2},
                        {9, false, 3}, {12, false, 1}, {-1, false, 1}};
  auto image = export_test::argb_image(64, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter_type);
    job->setPngFilterType(c.filter_type);
    ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 32, profile.get()), 0);
    const ImageData data = image_data(path, 64 * 3, 40);
    EXPECT_EQ(data.level_flags, c.level_flags);
    ASSERT_EQ(data.filters.size(), 40u);
    bool all_sub = true;
    for (int f : data.filters) all_sub = all_sub && f == 1;
    // Left to choose, libpng finds other filters better for some rows of the pattern.
    EXPECT_EQ(all_sub, c.sub_only);
  }
}

TEST_F(PngWriter, ResolutionTimeAndTexts) {
  _QVImageInfo& record = export_test::document_of(*job).record;
  // The record keeps bare pointers into these strings, so they have to live until the last export
  // of the test.
  std::string title = "   ";
  std::string author = "  Ann  ";
  std::string copyright = "\xC2\xA9 2021 Ann";  // UTF-8
  record.metadata.document_name = title.data();
  record.metadata.artist = author.data();
  record.metadata.copyright = copyright.data();
  // Both dates are set to different years, so the "Creation Time" below proves that date_time_org
  // comes before date_time.
  std::strcpy(record.metadata.date_time_org, "2021:03:04 10:11:12");
  std::strcpy(record.metadata.date_time, "2019:01:01 00:00:00");
  job->setResolution(300);
  auto image = export_test::argb_image(4, 4);
  ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 32, profile.get()), 0);
  const ReadPng png = read_png(path);
  EXPECT_TRUE(png.has_phys);
  // Dots per inch become dots per metre, rounded to the nearest: 300 / 0.0254 = 11811.02 gives
  // 11811, and 72 / 0.0254 = 2834.6 gives 2835.
  EXPECT_EQ(png.ppm_x, 11811u);
  EXPECT_EQ(png.ppm_y, 11811u);
  EXPECT_EQ(png.unit, PNG_RESOLUTION_METER);
  EXPECT_TRUE(png.has_time);
  // tIME holds the moment of writing, not the 2021 date of the picture.
  EXPECT_GE(png.time.year, 2024);
  EXPECT_EQ(png.texts.count("Title"), 0u);  // only blanks
  EXPECT_EQ(png.texts.at("Author"), "  Ann  ");
  EXPECT_EQ(png.texts.at("Copyright"), copyright);  // as UTF-8 text
  EXPECT_EQ(png.texts.at("Creation Time"), "4 Mar 2021 10:11:12 +0000");
  EXPECT_EQ(png.texts.at("Software").rfind("Ostravel Rezaruvav ", 0), 0u);

  job->setResolution(72);
  record.metadata.date_time_org[0] = 0;
  record.metadata.date_time[0] = 0;
  // With both date texts empty the timestamp steps in, counted in seconds from 1970: 365 days lead
  // to 1 Jan 1971.
  record.metadata.timestamp = 86400 * 365;
  ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 32, profile.get()), 0);
  const ReadPng later = read_png(path);
  EXPECT_EQ(later.ppm_x, 2835u);
  EXPECT_EQ(later.texts.at("Creation Time"), "1 Jan 1971 00:00:00 +0000");

  // The mark an empty date tag leaves is no creation time.
  record.metadata.timestamp = 1;
  ASSERT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 32, profile.get()), 0);
  EXPECT_EQ(read_png(path).texts.count("Creation Time"), 0u);
}

TEST_F(PngWriter, ProfileNamesAreLatin1Keywords) {
  EXPECT_EQ(pngProfileName("sRGB IEC61966-2.1"), "sRGB IEC61966-2.1");
  // The two UTF-8 bytes of the accented letter become the single Latin-1 byte E9, the blanks at
  // the ends and the newline go, and the three inner blanks shrink to one, as PNG keywords
  // require.
  EXPECT_EQ(pngProfileName("  Caf\xC3\xA9   RGB \n"), "Caf\xE9 RGB");
  EXPECT_EQ(pngProfileName("\xE2\x82\xAC"), "?");  // no Latin-1 form
  EXPECT_EQ(pngProfileName(""), "unknown");
  // PNG limits a keyword to 79 bytes, so 100 letters are cut.
  EXPECT_EQ(pngProfileName(std::string(100, 'a')), std::string(79, 'a'));
}

TEST_F(PngWriter, FailuresLeaveNoFile) {
  auto image = export_test::rgb48_image(300, 200);
  // Noise hardly compresses, so the 360,000 bytes of pixels are sure to pass the 16 KiB limit set
  // below.
  export_test::fill_with_noise(image);
  const std::vector<uint8_t> old = {9, 9};
  test_support::write_file_bytes(path, old);
  EXPECT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 48, nullptr), -1);  // no profile
  EXPECT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 16, profile.get()), -1);
  {
    export_test::FileSizeLimit too_large(16 * 1024);
    EXPECT_EQ(exportImageWithLibPNG(image.buffer, *job, path, 48, profile.get()),
              kWriterFileTooLarge);
  }
  EXPECT_EQ(test_support::read_file_bytes(path), old);
  // One name in the folder means that no temporary file was left by any of the three failures.
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"photo.png"});
}

}  // namespace
