/*
 * Writes images through both JPEG exporters and reads the files back with libjpeg to check what
 * was stored: scan mode, sampling, quantisation, ICC markers and pixels. read_jpeg() turns a file
 * into a ReadJpeg, and a libjpeg error leaves the decoding by longjmp and is reported as a test
 * failure. The fixture gives each test its own job, scratch folder and target path, and quality
 * reaches the exporters through the job. The last test expects failed exports to leave the
 * existing file, and nothing else, in the folder.
 */
#include "export/jpeg_writer.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "export/job_queue_item.h"
#include "export/writer_status.h"
#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

struct ReadJpeg {
  int width = 0, height = 0, components = 0;
  bool progressive = false;
  int h_sampling = 0, v_sampling = 0;
  int luma_dc_quant = 0;
  // One entry for each APP2 marker in file order, still with its 14-byte header.
  std::vector<std::vector<uint8_t>> icc_markers;
  std::vector<uint8_t> pixels;  // RGB
};

// base has to stay the first member: libjpeg hands back a pointer to it, which fail_read casts to
// the whole struct to reach jump.
struct ReadErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so this jumps back into read_jpeg_into. The
// message is recorded first because the jump discards it.
void fail_read(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  ADD_FAILURE() << "libjpeg: " << message;
  std::longjmp(reinterpret_cast<ReadErrors*>(info->err)->jump, 1);
}

bool read_jpeg_into(const std::vector<uint8_t>& bytes, ReadJpeg& out) {
  jpeg_decompress_struct info{};
  ReadErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = fail_read;
  bool ok = false;
  // setjmp gives 0 on the direct call and 1 after fail_read jumps, which skips the block. It has
  // to come before the first libjpeg call, since a jump needs a filled jump buffer.
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    // libjpeg discards APP2 markers unless it is told to keep them before it reads the header. The
    // limit 0xFFFF is large enough to keep each one whole.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    out.components = info.num_components;
    out.progressive = info.progressive_mode != 0;
    out.h_sampling = info.comp_info[0].h_samp_factor;
    out.v_sampling = info.comp_info[0].v_samp_factor;
    out.luma_dc_quant = info.quant_tbl_ptrs[0]->quantval[0];
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
      out.icc_markers.emplace_back(m->data, m->data + m->data_length);
    }
    // Reading the header sets a default output colour space, so the choice belongs between it and
    // jpeg_start_decompress. RGB gives the three bytes a pixel that the buffer size and row step
    // rely on.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.pixels.resize(static_cast<size_t>(out.width * out.height * 3));
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out.pixels.data() + info.output_scanline * out.width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Set after the last call in the block that can jump, so an error anywhere before it leaves ok
    // false.
    ok = true;
  }
  // Reached on success and after a jump alike, so the decoder's memory is released either way.
  jpeg_destroy_decompress(&info);
  return ok;
}

ReadJpeg read_jpeg(const std::filesystem::path& path) {
  ReadJpeg out;
  EXPECT_TRUE(read_jpeg_into(test_support::read_file_bytes(path), out));
  return out;
}

class JpegWriter : public ::testing::Test {
 protected:
  std::shared_ptr<QVJobQueueItem> job = export_test::make_job(kExportJpegFaster);
  // Has to be declared before path, which is built from it: members are initialised in declaration
  // order.
  test_support::ScratchDir folder;
  std::filesystem::path path = folder / "photo.jpg";
};

TEST_F(JpegWriter, QualityFromTheJob) {
  struct Case {
    int32_t job_quality;
    int quality;
  };
  // The values fit 50 + q * 50 / 1024, cut to a whole number and capped at 99: 711 gives 84.7 and
  // so 84, 1014 gives 99.5 and so 99, and 1024 would give 100.
  const Case cases[] = {{1024, 99}, {0, 50}, {722, 85}, {711, 84}, {1014, 99}, {512, 75}};
  for (const Case& c : cases)
    EXPECT_EQ(jpegQualityFor(c.job_quality), c.quality) << c.job_quality;
}

TEST_F(JpegWriter, BothVariantsWithTheirScanModeSamplingAndTables) {
  struct Case {
    JpegVariant variant;
    int32_t job_quality;
    bool progressive;
    int sampling;
    int luma_dc_quant;  // the standard table's 16 scaled by the quality
  };
  // From quality 50 up, libjpeg scales its tables by 200 - 2 * quality percent, with 1 as the
  // smallest entry. Quality 99 takes 2 percent of 16 and ends at 1, quality 50 keeps 16, and 85
  // and 84 both round to 5. The last two cases therefore differ in sampling alone, which changes
  // between those two qualities.
  const Case cases[] = {{JpegVariant::Faster, 1024, false, 1, 1},
                        {JpegVariant::Faster, 0, false, 2, 16},
                        {JpegVariant::Smaller, 722, true, 1, 5},
                        {JpegVariant::Smaller, 711, true, 2, 5}};
  // Rows are 168 bytes apart but hold 160 bytes of pixels, so a writer that ignored the row step
  // would shift the picture.
  auto image = export_test::argb_image(40, 24, 40 * 4 + 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job_quality);
    job->setJpegQuality(c.job_quality);
    const int result = c.variant == JpegVariant::Faster
                           ? exportImageWithLibJPEG(image.buffer, *job, path, 32, nullptr)
                           : exportImageWithJPEGLI(image.buffer, *job, path, 32, nullptr);
    ASSERT_EQ(result, 0);
    const ReadJpeg jpeg = read_jpeg(path);
    EXPECT_EQ(jpeg.width, 40);
    EXPECT_EQ(jpeg.height, 24);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_EQ(jpeg.progressive, c.progressive);
    EXPECT_EQ(jpeg.h_sampling, c.sampling);
    EXPECT_EQ(jpeg.v_sampling, c.sampling);
    EXPECT_EQ(jpeg.luma_dc_quant, c.luma_dc_quant);
    EXPECT_TRUE(jpeg.icc_markers.empty());
    // Only the quality 99 case is compared with the source, and by mean error, since JPEG does not
    // restore exact values even there.
    if (c.job_quality == 1024) {
      double error = 0;
      for (int64_t y = 0; y < 24; ++y)
        for (int64_t x = 0; x < 40; ++x)
          for (int ch = 0; ch < 3; ++ch)
            error += std::abs(jpeg.pixels[(y * 40 + x) * 3 + ch] - export_test::pattern8(x, y, ch));
      EXPECT_LT(error / (40 * 24 * 3), 2.0);
    }
  }
}

TEST_F(JpegWriter, TheSmallerVariantIsSmaller) {
  auto image = export_test::argb_image(256, 256);
  uint32_t noise = 7;
  for (size_t i = 0; i < image.bytes.size(); ++i) {
    // A fixed seed gives the same noise on each run. The amount added, 0 to 15, comes from bits 16
    // to 19 because the low bits of such a sequence repeat quickly.
    noise = noise * 1103515245 + 12345;
    image.bytes[i] = static_cast<uint8_t>(image.bytes[i] + ((noise >> 16) & 15));
  }
  const auto faster = folder / "faster.jpg";
  const auto smaller = folder / "smaller.jpg";
  job->setJpegQuality(800);
  ASSERT_EQ(exportImageWithLibJPEG(image.buffer, *job, faster, 32, nullptr), 0);
  ASSERT_EQ(exportImageWithJPEGLI(image.buffer, *job, smaller, 32, nullptr), 0);
  EXPECT_LT(std::filesystem::file_size(smaller), std::filesystem::file_size(faster));
}

TEST_F(JpegWriter, ProfilesAreCutIntoNumberedMarkers) {
  auto image = export_test::argb_image(8, 8);
  // A segment holds 65533 payload bytes and the ICC header takes 14, which leaves 65519 for the
  // profile. So 65519 bytes fit one marker, and 65520 need a second that carries a single byte.
  for (size_t length : {size_t{560}, size_t{65519}, size_t{65520}}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> icc(length);
    for (size_t i = 0; i < length; ++i) icc[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(writeJpegFile(path, image.buffer, 90, JpegVariant::Faster, icc), 0);
    const ReadJpeg jpeg = read_jpeg(path);
    const size_t count = length > 65519 ? 2 : 1;
    ASSERT_EQ(jpeg.icc_markers.size(), count);
    std::vector<uint8_t> joined;
    for (size_t m = 0; m < count; ++m) {
      const auto& marker = jpeg.icc_markers[m];
      // The header is the 12-byte signature with its closing zero, then the marker's number
      // counted from 1, then the number of markers.
      EXPECT_EQ(std::memcmp(marker.data(), "ICC_PROFILE\0", 12), 0);
      EXPECT_EQ(marker[12], m + 1);
      EXPECT_EQ(marker[13], count);
      joined.insert(joined.end(), marker.begin() + 14, marker.end());
    }
    EXPECT_EQ(jpeg.icc_markers.back().size(), 14 + (count == 2 ? 1 : length));
    EXPECT_EQ(joined, icc);
  }
  // The job's profile reaches the markers.
  const auto profile = export_test::rgb_profile("Wide");
  ASSERT_EQ(exportImageWithLibJPEG(image.buffer, *job, path, 32, profile.get()), 0);
  const ReadJpeg jpeg = read_jpeg(path);
  ASSERT_EQ(jpeg.icc_markers.size(), 1u);
  EXPECT_EQ(jpeg.icc_markers[0].size(), 14 + icc_profile_bytes(profile.get()).size());
}

TEST_F(JpegWriter, FailuresLeaveNoFile) {
  auto image = export_test::argb_image(500, 400);
  export_test::fill_with_noise(image);
  const std::vector<uint8_t> old = {4, 2};
  // Each failing call below has to leave these two bytes in place.
  test_support::write_file_bytes(path, old);
  auto deep = export_test::rgb48_image(8, 8);
  EXPECT_EQ(exportImageWithLibJPEG(deep.buffer, *job, path, 48, nullptr), -1);
  // 256 * 65519 bytes fill exactly 256 markers, one more than the 255 a byte can hold.
  EXPECT_EQ(writeJpegFile(path, image.buffer, 90, JpegVariant::Faster,
                            std::vector<uint8_t>(256 * 65519)),
            -1);  // more markers than the count byte can number
  {
    // The noise image has to encode to more than 20 KiB for the limit to be hit, hence its size
    // and the top quality.
    export_test::FileSizeLimit too_large(20 * 1024);
    job->setJpegQuality(1024);
    EXPECT_EQ(exportImageWithJPEGLI(image.buffer, *job, path, 32, nullptr), kWriterFileTooLarge);
    EXPECT_EQ(exportImageWithLibJPEG(image.buffer, *job, path, 32, nullptr), kWriterFileTooLarge);
  }
  EXPECT_EQ(test_support::read_file_bytes(path), old);
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
