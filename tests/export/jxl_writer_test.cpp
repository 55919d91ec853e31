/*
 * Exports images as JPEG XL and decodes the files with libjxl to compare dimensions, bit depth,
 * colour data, pixels and metadata boxes with what went in. decode() runs the decoder's event loop
 * and fills a ReadJxl, and read_jxl() fails the test if that loop ends without success. The
 * fixture's write() passes its own job, path and wide-gamut profile, so tests that need a null
 * profile call the exporter directly. The last test puts a file at the target path first and
 * expects failed exports to leave it unchanged.
 */
#include "export/jxl_writer.h"

#include <gtest/gtest.h>
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <cstring>

#include "export/job_queue_item.h"
#include "export/writer_status.h"
#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

struct ReadJxl {
  JxlBasicInfo info{};
  std::vector<uint8_t> icc;
  bool has_encoded_colour = false;
  JxlColorEncoding colour{};
  // Decoded to 16 bits whatever the depth of the file, so one comparison type serves both depths.
  std::vector<uint16_t> pixels;                                     // RGB, 16-bit
  std::vector<std::pair<std::string, std::vector<uint8_t>>> boxes;  // "Exif" and "xml "
};

// Returns true only on JXL_DEC_SUCCESS. A status without a case of its own, such as an error or a
// request for more input, records a failure and ends the loop.
bool decode(const std::vector<uint8_t>& bytes, ReadJxl& out) {
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                               JXL_DEC_FULL_IMAGE | JXL_DEC_BOX);
  JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size());
  // Tells the decoder that no more bytes will come. With box events subscribed it could not
  // otherwise know that the last box was the last, and would ask for more input instead of
  // reporting success.
  JxlDecoderCloseInput(decoder.get());
  // Three channels and an alignment of 0 give packed rows, which the (y * width + x) * 3 indexing
  // in the tests relies on.
  const JxlPixelFormat format{3, JXL_TYPE_UINT16, JXL_LITTLE_ENDIAN, 0};
  // One buffer of 1 MiB serves the boxes in turn. A box that does not fit makes the decoder ask
  // for more output space, which ends in the default case below.
  std::vector<uint8_t> box(1 << 20);
  std::string box_type;
  // No subscribed event marks the end of a box, so a box is closed when the next one starts or
  // when decoding succeeds. The release call returns how many buffer bytes were left unwritten: a
  // 14-byte box leaves 1048562, and the first 14 are copied. An empty box_type means that no
  // buffer is set.
  auto finish_box = [&] {
    if (box_type.empty()) return;
    const size_t unused = JxlDecoderReleaseBoxBuffer(decoder.get());
    out.boxes.emplace_back(box_type, std::vector<uint8_t>(box.begin(), box.end() - unused));
    box_type.clear();
  };
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
    switch (status) {
      case JXL_DEC_BASIC_INFO:
        JxlDecoderGetBasicInfo(decoder.get(), &out.info);
        break;
      case JXL_DEC_COLOR_ENCODING: {
        // TARGET_ORIGINAL asks for the profile that describes the original image, not the one the
        // decoded pixels are delivered in.
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                        &size) == JXL_DEC_SUCCESS) {
          out.icc.resize(size);
          JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                         out.icc.data(), size);
        }
        // Failure here is an ordinary result kept in the flag, since a colour space may be
        // available only as an ICC profile.
        out.has_encoded_colour = JxlDecoderGetColorAsEncodedProfile(
                                     decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                     &out.colour) == JXL_DEC_SUCCESS;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        // The basic info event comes before the request for this buffer, so the dimensions are
        // already known.
        out.pixels.resize(size_t{out.info.xsize} * out.info.ysize * 3);
        JxlDecoderSetImageOutBuffer(decoder.get(), &format, out.pixels.data(),
                                    out.pixels.size() * 2);
        break;
      case JXL_DEC_BOX: {
        // The previous box has to be released before another buffer is set, and while box_type
        // still holds its name.
        finish_box();
        JxlBoxType type;
        // JXL_TRUE makes a compressed box report the type of its content instead of "brob".
        JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE);
        const std::string name(type, 4);
        if (name == "Exif" || name == "xml ") {
          box_type = name;
          JxlDecoderSetBoxBuffer(decoder.get(), box.data(), box.size());
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        break;
      case JXL_DEC_SUCCESS:
        finish_box();
        return true;
      default:
        ADD_FAILURE() << "decoder status " << status;
        return false;
    }
  }
}

ReadJxl read_jxl(const std::filesystem::path& path) {
  ReadJxl out;
  EXPECT_TRUE(decode(test_support::read_file_bytes(path), out));
  return out;
}

class JxlWriter : public ::testing::Test {
 protected:
  // The compression type is an argument of its own, so calls through here vary it while the job
  // keeps its lossless file type.
  int write(const ImageBuffer& image, int bits, int compression, std::span<const uint8_t> exif = {},
            std::span<const uint8_t> xmp = {}) {
    return exportImageWithJPEG_XL(image, *job, path, bits, profile.get(), compression, exif, {},
                                  xmp);
  }

  std::shared_ptr<QVJobQueueItem> job = export_test::make_job(kExportJxlLossless);
  IccProfileHandle profile = export_test::rgb_profile("Wide Gamut RGB");
  test_support::ScratchDir folder;
  std::filesystem::path path = folder / "photo.jxl";
};

TEST_F(JxlWriter, CompressionTypesAndLossyDistances) {
  EXPECT_EQ(jxlCompressionTypeFor(kExportJxlLossless), kJxlLossless);
  EXPECT_EQ(jxlCompressionTypeFor(kExportJxlNearLossless), kJxlNearLossless);
  EXPECT_EQ(jxlCompressionTypeFor(kExportJxlLossy), kJxlLossy);
  EXPECT_EQ(jxlCompressionTypeFor(kExportTiff), -1);
  EXPECT_NEAR(jxlDistanceForQuality(0), 4.6f, 1e-4f);
  EXPECT_NEAR(jxlDistanceForQuality(512), 2.3545f, 1e-4f);
  EXPECT_NEAR(jxlDistanceForQuality(1023), 0.1134f, 1e-4f);
  EXPECT_EQ(jxlDistanceForQuality(1024), 0.1f);
}

TEST_F(JxlWriter, LosslessKeepsEveryPixelWhateverTheRowPadding) {
  auto packed = export_test::rgb48_image(33, 21);
  // A row has 33 * 6 = 198 bytes of pixels and is 224 bytes long here.
  auto padded = export_test::rgb48_image(33, 21, 33 * 6 + 26);
  ASSERT_EQ(write(padded.buffer, 48, kJxlLossless), 0);
  // Read before the next write, which replaces the file at the same path.
  const std::vector<uint8_t> padded_file = test_support::read_file_bytes(path);
  ASSERT_EQ(write(packed.buffer, 48, kJxlLossless), 0);
  EXPECT_EQ(test_support::read_file_bytes(path), padded_file);  // the same pixels were encoded

  // The ISO container: its signature box first.
  const uint8_t signature[] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  // Stops the test on a short file, so that memcmp does not read past its end.
  ASSERT_GE(padded_file.size(), sizeof signature);
  EXPECT_EQ(std::memcmp(padded_file.data(), signature, sizeof signature), 0);

  const ReadJxl jxl = read_jxl(path);
  EXPECT_EQ(jxl.info.xsize, 33u);
  EXPECT_EQ(jxl.info.ysize, 21u);
  EXPECT_EQ(jxl.info.bits_per_sample, 16u);
  EXPECT_TRUE(jxl.info.uses_original_profile);
  // The profile has to come back byte for byte, not as an equivalent description of the same
  // colours.
  const auto expected = icc_profile_bytes(profile.get());
  EXPECT_EQ(jxl.icc, std::vector<uint8_t>(expected.begin(), expected.end()));
  for (int64_t y = 0; y < 21; ++y)
    for (int64_t x = 0; x < 33; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(jxl.pixels[(y * 33 + x) * 3 + c], export_test::pattern16(x, y, c));
  EXPECT_TRUE(jxl.boxes.empty());
}

TEST_F(JxlWriter, EightBitLosslessDropsTheFirstByte) {
  auto image = export_test::argb_image(17, 9, 17 * 4 + 4);
  ASSERT_EQ(write(image.buffer, 32, kJxlLossless), 0);
  const ReadJxl jxl = read_jxl(path);
  EXPECT_EQ(jxl.info.bits_per_sample, 8u);
  // Widening 8 bits to 16 multiplies by 257, which maps 255 to 65535 and 128 to 32896.
  for (int64_t y = 0; y < 9; ++y)
    for (int64_t x = 0; x < 17; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(jxl.pixels[(y * 17 + x) * 3 + c], export_test::pattern8(x, y, c) * 257);
}

TEST_F(JxlWriter, NearLosslessStaysCloseAndKeepsTheProfile) {
  auto image = export_test::rgb48_image(64, 48);
  ASSERT_EQ(write(image.buffer, 48, kJxlNearLossless), 0);
  const ReadJxl jxl = read_jxl(path);
  EXPECT_TRUE(jxl.info.uses_original_profile);
  EXPECT_FALSE(jxl.icc.empty());
  // Averages the absolute difference over 64 * 48 * 3 = 9216 samples. The bound of 1500 is about
  // 2.3 percent of 65535.
  double error = 0;
  for (int64_t y = 0; y < 48; ++y)
    for (int64_t x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        error += std::abs(jxl.pixels[(y * 64 + x) * 3 + c] - export_test::pattern16(x, y, c));
  EXPECT_LT(error / (64 * 48 * 3), 1500.0);  // within a few percent of the 16-bit range
}

TEST_F(JxlWriter, LossyDeclaresP3WithTheSrgbCurveAndNeedsNoProfile) {
  auto image = export_test::argb_image(40, 30);
  job->setFileType(kExportJxlLossy);
  job->setJpegQuality(900);
  // Bypasses write(), which would pass the fixture's profile: the lossy type has to succeed with
  // null.
  ASSERT_EQ(exportImageWithJPEG_XL(image.buffer, *job, path, 32, nullptr, kJxlLossy, {}, {}, {}),
            0);
  const ReadJxl jxl = read_jxl(path);
  EXPECT_FALSE(jxl.info.uses_original_profile);
  // An assertion, because the fields checked next stay zeroed when no encoded colour was found.
  ASSERT_TRUE(jxl.has_encoded_colour);
  EXPECT_EQ(jxl.colour.color_space, JXL_COLOR_SPACE_RGB);
  EXPECT_EQ(jxl.colour.white_point, JXL_WHITE_POINT_D65);
  EXPECT_EQ(jxl.colour.primaries, JXL_PRIMARIES_P3);
  EXPECT_EQ(jxl.colour.transfer_function, JXL_TRANSFER_FUNCTION_SRGB);
}

TEST_F(JxlWriter, MetadataGoesIntoBoxes) {
  auto image = export_test::rgb48_image(8, 8);
  // A minimal big-endian TIFF stream of ten bytes: byte order, 42, the first directory at offset
  // 8, and there a directory with no entries.
  const std::vector<uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  const std::string xmp_text = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const std::vector<uint8_t> xmp(xmp_text.begin(), xmp_text.end());
  ASSERT_EQ(write(image.buffer, 48, kJxlLossless, exif, xmp), 0);
  const ReadJxl jxl = read_jxl(path);
  ASSERT_EQ(jxl.boxes.size(), 2u);
  EXPECT_EQ(jxl.boxes[0].first, "Exif");
  // An Exif box begins with a four-byte offset to the TIFF header. Zero means that the header
  // follows at once, so ten bytes become 14.
  std::vector<uint8_t> expected_exif = {0, 0, 0, 0};
  expected_exif.insert(expected_exif.end(), exif.begin(), exif.end());
  EXPECT_EQ(jxl.boxes[0].second, expected_exif);  // n + 4 bytes
  EXPECT_EQ(jxl.boxes[1].first, "xml ");
  EXPECT_EQ(jxl.boxes[1].second, xmp);
}

TEST_F(JxlWriter, FailuresLeaveNoFile) {
  auto image = export_test::rgb48_image(256, 256);
  export_test::fill_with_noise(image);
  const std::vector<uint8_t> old = {1};
  test_support::write_file_bytes(path, old);
  EXPECT_EQ(exportImageWithJPEG_XL(image.buffer, *job, path, 48, nullptr, kJxlLossless, {}, {}, {}),
            -1);  // lossless needs the profile
  EXPECT_EQ(
      exportImageWithJPEG_XL(image.buffer, *job, path, 48, nullptr, kJxlNearLossless, {}, {}, {}),
      -1);
  // The profile is present in these two calls, so the refusal comes from the bit depth 24 and the
  // compression type 3.
  EXPECT_EQ(write(image.buffer, 24, kJxlLossless), -1);
  EXPECT_EQ(write(image.buffer, 48, 3), -1);
  {
    // The image holds 256 * 256 * 6 = 393216 bytes of noise, which lossless coding can hardly
    // shrink, so the output passes 32 KiB.
    export_test::FileSizeLimit too_large(32 * 1024);
    EXPECT_EQ(write(image.buffer, 48, kJxlLossless), kWriterFileTooLarge);
  }
  // Checked once after all the failing calls: the old byte is still there, and no temporary file
  // lies beside it.
  EXPECT_EQ(test_support::read_file_bytes(path), old);
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"photo.jxl"});
}

}  // namespace
