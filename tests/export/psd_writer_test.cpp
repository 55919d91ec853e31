/*
 * Checks the Photoshop files that write_psd_image produces by decoding their raw bytes at computed
 * offsets, with no PSD reader in between. The last argument picks the large document format
 * (version 2) or the plain one (version 1), which changes the width of the layer section's
 * lengths. Because the sections follow one another, a change in the size of one moves the expected
 * offsets of those after it. The last test enters through exportImageWithCustomPSD instead, to see
 * that depth and profile reach the file.
 */
#include "export/psd_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "export/job_queue_item.h"
#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

// Joins size bytes, most significant first, so 12 34 gives 0x1234. size may be at most 8, the
// width of the result. at() throws beyond the end, so a file that is too short fails the test.
uint64_t big_endian(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes.at(at + i);
  return value;
}

std::string text_at(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
  return std::string(bytes.begin() + at, bytes.begin() + at + size);
}

class PsdWriter : public ::testing::Test {
 protected:
  test_support::ScratchDir folder;
  // Uses folder, so it must stay declared after it: members are initialised in declaration order.
  std::filesystem::path path = folder / "photo.psb";
};

TEST_F(PsdWriter, LargeDocumentLayoutAtItsFixedOffsets) {
  // Rows are 36 bytes apart but hold 30 bytes of pixels; the 6 bytes of padding must not show up
  // in the planes.
  auto image = export_test::rgb48_image(5, 3, 5 * 6 + 6);
  std::vector<uint8_t> icc(3144);
  for (size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(write_psd_image(path, image.buffer, 16, icc, true), kPsdWritten);
  const auto file = test_support::read_file_bytes(path);
  const size_t L = icc.size();
  EXPECT_EQ(text_at(file, 0, 4), "8BPS");
  EXPECT_EQ(big_endian(file, 4, 2), 2u);
  EXPECT_EQ(big_endian(file, 6, 6), 0u);
  EXPECT_EQ(big_endian(file, 12, 2), 3u);
  EXPECT_EQ(big_endian(file, 14, 4), 3u);  // height
  EXPECT_EQ(big_endian(file, 18, 4), 5u);  // width
  EXPECT_EQ(big_endian(file, 22, 2), 16u);
  EXPECT_EQ(big_endian(file, 24, 2), 3u);
  EXPECT_EQ(big_endian(file, 26, 4), 0u);
  // Each resource has 12 bytes of signature, id, name and length before its data: 12 + 3144 for
  // the profile and 12 + 83 for the version resource make 3251.
  EXPECT_EQ(big_endian(file, 30, 4), 3252u);  // 3251 and one byte of padding
  EXPECT_EQ(text_at(file, 34, 4), "8BIM");
  EXPECT_EQ(big_endian(file, 38, 2), 0x040Fu);
  EXPECT_EQ(big_endian(file, 40, 2), 0u);
  EXPECT_EQ(big_endian(file, 42, 4), L);
  EXPECT_TRUE(std::equal(icc.begin(), icc.end(), file.begin() + 46));
  EXPECT_EQ(text_at(file, 46 + L, 4), "8BIM");
  EXPECT_EQ(big_endian(file, 50 + L, 2), 0x0421u);
  EXPECT_EQ(big_endian(file, 54 + L, 4), 83u);
  EXPECT_EQ(big_endian(file, 58 + L, 4), 1u);
  EXPECT_EQ(file[62 + L], 1);
  // A string is a four-byte character count followed by two bytes per character. The 15 characters
  // starting at 67 + L end at 97 + L, where the count of 18 opens the second string, which ends at
  // 137 + L.
  EXPECT_EQ(big_endian(file, 63 + L, 4), 15u);
  EXPECT_EQ(big_endian(file, 67 + L, 2), 'A');
  EXPECT_EQ(big_endian(file, 95 + L, 2), 'p');
  EXPECT_EQ(big_endian(file, 97 + L, 4), 18u);
  EXPECT_EQ(big_endian(file, 135 + L, 2), 'S');
  EXPECT_EQ(big_endian(file, 137 + L, 4), 1u);
  // The padding byte that brings the resource section to a multiple of four; what follows is
  // shifted by it.
  const size_t P = 1;
  EXPECT_EQ(file[141 + L], 0);
  const std::vector<uint8_t> layers(file.begin() + 141 + L + P, file.begin() + 161 + L + P);
  std::vector<uint8_t> expected_layers(20, 0);
  // Large documents use eight-byte lengths: a section length of 12, then an empty layer list (8
  // bytes) and an empty mask (4 bytes). Byte 7 is the low byte of the first length.
  expected_layers[7] = 12;
  EXPECT_EQ(layers, expected_layers);
  EXPECT_EQ(big_endian(file, 161 + L + P, 2), 0u);  // raw
  const size_t planes = 163 + L + P;
  const size_t plane = 5 * 3 * 2;
  // The exact size shows that nothing follows the three planes, and it guards the reads in the
  // loop below.
  ASSERT_EQ(file.size(), planes + 3 * plane);
  for (int c = 0; c < 3; ++c)
    for (int64_t y = 0; y < 3; ++y)
      for (int64_t x = 0; x < 5; ++x)
        ASSERT_EQ(big_endian(file, planes + c * plane + (y * 5 + x) * 2, 2),
                  export_test::pattern16(x, y, c));
}

TEST_F(PsdWriter, SixteenBitSamplesAreStoredBigEndian) {
  // Three samples in little-endian memory order: 0x1234, 0x5678 and 0x9ABC.
  std::vector<uint8_t> pixel = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
  const ImageBuffer one{pixel.data(), 1, 1, 6};
  ASSERT_EQ(write_psd_image(path, one, 16, {}, true), kPsdWritten);
  const auto file = test_support::read_file_bytes(path);
  const std::vector<uint8_t> planes(file.end() - 6, file.end());
  EXPECT_EQ(planes, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
}

TEST_F(PsdWriter, ResourceSectionLengths) {
  // Apart from the profile the section takes 12 + 12 + 83 = 107 bytes. A profile of 561 is padded
  // to 562, giving 669 and then 672; one of 563 becomes 564, giving 671 and again 672.
  struct Case {
    size_t profile;
    uint64_t section;
  };
  // The profile is padded to an even length, then the section to a multiple of four.
  const Case cases[] = {{3144, 3252}, {560, 668}, {0, 108}, {561, 672}, {563, 672}};
  auto image = export_test::argb_image(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    ASSERT_EQ(write_psd_image(path, image.buffer, 8, std::vector<uint8_t>(c.profile, 7), true),
              kPsdWritten);
    const auto file = test_support::read_file_bytes(path);
    EXPECT_EQ(big_endian(file, 30, 4), c.section);
    // The version resource starts after the padded profile.
    const size_t version = 46 + c.profile + c.profile % 2;
    EXPECT_EQ(text_at(file, version, 4), "8BIM");
    EXPECT_EQ(big_endian(file, version + 4, 2), 0x0421u);
    // 34 bytes come before the resources, 20 hold the layer section and 2 the compression code;
    // then come three planes of 2 x 2 bytes.
    EXPECT_EQ(file.size(), 34 + c.section + 20 + 2 + 3 * 4);
  }
}

TEST_F(PsdWriter, EightBitPlanesDropTheFirstByte) {
  auto image = export_test::argb_image(7, 4, 7 * 4 + 4);
  ASSERT_EQ(write_psd_image(path, image.buffer, 8, {}, true), kPsdWritten);
  const auto file = test_support::read_file_bytes(path);
  EXPECT_EQ(big_endian(file, 22, 2), 8u);
  // Counted back from the end, where three planes of 7 * 4 = 28 bytes lie.
  const size_t planes = file.size() - 3 * 28;
  for (int c = 0; c < 3; ++c)
    for (int64_t y = 0; y < 4; ++y)
      for (int64_t x = 0; x < 7; ++x)
        ASSERT_EQ(file[planes + c * 28 + y * 7 + x], export_test::pattern8(x, y, c));
}

TEST_F(PsdWriter, VersionOneDocumentsForThePhotoshopFormat) {
  auto image = export_test::rgb48_image(3, 2);
  const auto psd = folder / "photo.psd";
  ASSERT_EQ(write_psd_image(psd, image.buffer, 16, {}, false), kPsdWritten);
  const auto file = test_support::read_file_bytes(psd);
  EXPECT_EQ(big_endian(file, 4, 2), 1u);
  // 108 is the resource section's length when there is no profile.
  const size_t layers = 34 + 108;
  const std::vector<uint8_t> section(file.begin() + layers, file.begin() + layers + 12);
  // Version 1 uses four-byte lengths, so the same empty layer section is 12 bytes long and states
  // 8.
  EXPECT_EQ(section, (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(big_endian(file, layers + 12, 2), 0u);
  EXPECT_EQ(file.size(), layers + 14 + 3 * 3 * 2 * 2);
}

TEST_F(PsdWriter, SizeLimitsAndFailuresLeaveNoFile) {
  auto wide = export_test::argb_image(300000, 10);
  ASSERT_EQ(write_psd_image(path, wide.buffer, 8, {}, true), kPsdWritten);
  std::filesystem::remove(path);
  // The copy still points at the pixels of wide and differs just in its width, one above the limit
  // of 300000. The plain format below already stops at 30000.
  ImageBuffer wider = wide.buffer;
  wider.width = 300001;
  EXPECT_EQ(write_psd_image(path, wider, 8, {}, true), kPsdTooLarge);
  ImageBuffer psd_wide = wide.buffer;
  psd_wide.width = 30001;
  EXPECT_EQ(write_psd_image(path, psd_wide, 8, {}, false), kPsdTooLarge);
  EXPECT_EQ(write_psd_image(path, wide.buffer, 12, {}, true), kPsdBadDepth);
  EXPECT_EQ(write_psd_image(folder / "missing" / "a.psb", wide.buffer, 8, {}, true),
            kPsdCannotOpen);

  const std::vector<uint8_t> old = {5};
  test_support::write_file_bytes(path, old);
  {
    export_test::FileSizeLimit disk_full(64 * 1024);  // the planes need 9 MB
    EXPECT_EQ(write_psd_image(path, wide.buffer, 8, {}, true), kPsdWriteFailed);
  }
  // The old byte survives a write that broke off half-way, so the target may be replaced only once
  // the new document is complete. The folder listing shows that no partial file stays behind
  // either.
  EXPECT_EQ(test_support::read_file_bytes(path), old);
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"photo.psb"});
}

TEST_F(PsdWriter, TheExportTakesDepthAndProfileFromTheJob) {
  auto job = export_test::make_job(kExportPhotoshopLarge);
  const auto profile = export_test::rgb_profile("Wide");
  auto image = export_test::rgb48_image(4, 4);
  // This function takes bits per pixel, 48, while the header stores bits per sample, 16.
  ASSERT_EQ(exportImageWithCustomPSD(image.buffer, *job, path, 48, profile.get(), true), 0);
  const auto file = test_support::read_file_bytes(path);
  EXPECT_EQ(big_endian(file, 22, 2), 16u);
  EXPECT_EQ(big_endian(file, 42, 4), icc_profile_bytes(profile.get()).size());
}

}  // namespace
