#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rawdecoder/identify/xmp_packet.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/plain_tiff_raw.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

using raw_fixtures::kPlainTiffXmp;
using raw_fixtures::plain_tiff_raw;
using test_support::ByteOrder;
using test_support::TempFile;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

class OpenRawImage : public ::testing::Test {
 protected:
  void SetUp() override { clear_image_info(&info_); }
  void TearDown() override { release_image_info(&info_); }

  int open_bytes(const std::vector<uint8_t>& bytes, int crop_mode = 0) {
    TempFile file(bytes, ".raw");
    reset_image_info(&info_);
    const int result = open_raw_image(file.path().c_str(), &info_, crop_mode, false, 0, 0, 0, 0);
    EXPECT_EQ(info_.file_bytes, nullptr);
    return result;
  }

  _QVImageInfo info_;
};

TEST_F(OpenRawImage, NullArgumentsWriteNothing) {
  std::memset(&info_, 0xA5, sizeof info_);
  _QVImageInfo before;
  std::memcpy(&before, &info_, sizeof info_);
  EXPECT_EQ(open_raw_image(nullptr, &info_, 0, false, 0, 0, 0, 0), kStatusUnusableInput);
  EXPECT_EQ(std::memcmp(&before, &info_, sizeof info_), 0);
  EXPECT_EQ(open_raw_image("/x", nullptr, 0, false, 0, 0, 0, 0), kStatusUnusableInput);
  clear_image_info(&info_);
}

TEST_F(OpenRawImage, MissingFileOrFolderCannotBeOpened) {
  test_support::ScratchDir dir;
  for (const std::filesystem::path& path : {dir / "absent.NEF", dir.path()}) {
    reset_image_info(&info_);
    EXPECT_EQ(open_raw_image(path.c_str(), &info_, 0, false, 0, 0, 0, 0), kStatusCannotOpenFile);
    EXPECT_EQ(info_.error_code, kStatusCannotOpenFile);
    EXPECT_EQ(info_.file_bytes, nullptr);
    EXPECT_EQ(info_.metadata.orientation, kExifShortAbsent) << "the defaults were written";
  }
}

class PlainTiffRaw : public OpenRawImage, public ::testing::WithParamInterface<ByteOrder> {};

// Its maker has no rules of its own, and the general camera rules that would choose its loader
// are not part of the decoder yet: the file is described but not identified.
TEST_P(PlainTiffRaw, IsDescribedButNotIdentified) {
  const std::vector<uint8_t> bytes = plain_tiff_raw(GetParam());
  EXPECT_EQ(open_bytes(bytes), kStatusNotIdentified);
  EXPECT_EQ(info_.load_raw, nullptr);
  EXPECT_STREQ(info_.metadata.make, "Acme Imaging");
  EXPECT_STREQ(info_.metadata.model, "R1_X");
  EXPECT_STREQ(info_.metadata.full_make, "Acme Imaging");
  EXPECT_STREQ(info_.metadata.full_model, "Acme Imaging R1:X");
  EXPECT_EQ(info_.geometry.raw_width, 64);
  EXPECT_EQ(info_.geometry.raw_height, 48);
  EXPECT_EQ(info_.geometry.width, 64);
  EXPECT_EQ(info_.geometry.height, 48);
  EXPECT_EQ(info_.data_length, 64u * 48 * 2);
  ASSERT_GT(info_.data_offset, 7);
  EXPECT_EQ(bytes.at(info_.data_offset), 0x42);
  EXPECT_EQ(info_.levels.maximum, 4095);
  EXPECT_EQ(info_.levels.black, 0);
  EXPECT_EQ(info_.filters, 0x94949494u);
  EXPECT_EQ(info_.colors, 3);
  EXPECT_EQ(info_.metadata.orientation, 6);
  EXPECT_EQ(bytes.at(info_.thumbnail.thumb_offset), 0x7F);
  EXPECT_EQ(info_.thumbnail.thumb_length, 16u * 8 * 3);
  EXPECT_EQ(info_.thumbnail.thumb_width, 16);
  EXPECT_EQ(info_.thumbnail.thumb_height, 8);
  EXPECT_EQ(info_.thumbnail.thumb_row_bytes, 48);
  EXPECT_EQ(info_.thumbnail.thumb_spp, 3);
  EXPECT_EQ(info_.kodak.kodak_thumb_type, 0);
  EXPECT_EQ(info_.thumbnail.thumb_data, nullptr) << "only an identified file takes its thumbnail";
  EXPECT_EQ(info_.metadata.exposure_time[0], 1u);
  EXPECT_EQ(info_.metadata.exposure_time[1], 250u);
  EXPECT_EQ(info_.metadata.f_number[0], 28u);
  EXPECT_EQ(info_.metadata.iso_speed[0], 400u);
  EXPECT_STREQ(info_.metadata.date_time, "2021:03:04 10:11:12");
  EXPECT_EQ(info_.metadata.gps_latitude_ref, 'N');
  EXPECT_EQ(info_.metadata.gps_latitude[0], 48u);
  EXPECT_EQ(info_.metadata.gps_latitude[4], 30u);
  EXPECT_NE(info_.metadata.gps_metadata_dict, nullptr);
  EXPECT_EQ(info_.ifd_count, 0);
  // Trims keep their floor of 2 and the final size follows them.
  EXPECT_EQ(info_.geometry.left_trim, 2);
  EXPECT_EQ(info_.geometry.bottom_trim, 2);
  EXPECT_EQ(info_.geometry.final_image_width, 60);
  EXPECT_EQ(info_.geometry.final_image_height, 44);
  EXPECT_EQ(info_.use_bag_interpolation, 1);
  // The packet is kept for the rules that read it.
  ASSERT_EQ(info_.metadata.xmp_data_length, kPlainTiffXmp.size());
  read_xmp_packet(&info_);
  EXPECT_STREQ(info_.metadata.full_make, "Xmp Maker");
}

TEST_P(PlainTiffRaw, UserTrimsOfZeroAreFlooredForCfaData) {
  TempFile file(plain_tiff_raw(GetParam()), ".raw");
  EXPECT_EQ(open_raw_image(file.path().c_str(), &info_, 1, false, 0, 0, 0, 100),
            kStatusNotIdentified);
  EXPECT_EQ(info_.geometry.left_trim, 2);
  EXPECT_EQ(info_.geometry.bottom_trim, 2) << "capped at 48 / 2 - 64, then floored";
}

TEST_P(PlainTiffRaw, InsideAnExifJpeg) {
  const std::vector<uint8_t> tiff = plain_tiff_raw(GetParam());
  std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40, 'E', 'x', 'i', 'f', 0, 0};
  bytes.insert(bytes.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(open_bytes(bytes), kStatusNotIdentified);
  EXPECT_STREQ(info_.metadata.make, "Acme Imaging");
  EXPECT_EQ(info_.geometry.raw_width, 64);
  EXPECT_EQ(bytes.at(info_.thumbnail.thumb_offset + 12), 0x7F)
      << "offsets stay relative to the TIFF";
}

// A Nikon TIFF goes to the Nikon rules, which settle a CFA layout: it keeps its names and
// takes its model's trims.
TEST_P(PlainTiffRaw, NikonTiffTakesTheNikonRules) {
  TiffBuilder nikon(GetParam());
  TiffIfd& ifd = nikon.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "NIKON CORPORATION");
  ifd.set_ascii(TiffTag::kModel, "NIKON D1");
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {64});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {48});
  ifd.set_strips({std::vector<uint8_t>(64, 1)});
  EXPECT_EQ(open_bytes(nikon.bytes()), kStatusSuccess);
  EXPECT_STREQ(info_.metadata.make, "NIKON");
  EXPECT_EQ(info_.filters, 0x16161616u);
  EXPECT_EQ(info_.geometry.left_trim, 6);
}

TEST_P(PlainTiffRaw, RawDataInsideTheHeaderLosesTheNames) {
  TiffBuilder builder(GetParam());
  TiffIfd& ifd = builder.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Acme");
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {64});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {48});
  ifd.set(TiffTag::kStripOffsets, TiffType::u32, {4});
  EXPECT_EQ(open_bytes(builder.bytes()), kStatusNotIdentified);
  EXPECT_STREQ(info_.metadata.make, "");
}

TEST_P(PlainTiffRaw, HostileStructuresEndNotIdentified) {
  const std::vector<uint8_t> good = plain_tiff_raw(GetParam());
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 3);
  EXPECT_EQ(open_bytes(truncated), kStatusNotIdentified);

  TiffBuilder looping(GetParam());
  TiffIfd& first = looping.add_ifd();
  first.set_ascii(TiffTag::kMake, "Acme");
  first.link_next(first);
  EXPECT_EQ(open_bytes(looping.bytes()), kStatusNotIdentified);

  TiffBuilder crowded(GetParam());
  TiffIfd& many = crowded.add_ifd();
  many.set_ascii(TiffTag::kMake, "Acme");
  many.claim_entry_count(0xFFFF);  // the most a 16-bit count can claim
  EXPECT_EQ(open_bytes(crowded.bytes()), kStatusNotIdentified);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, PlainTiffRaw,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         [](const auto& param_info) {
                           return param_info.param == ByteOrder::little ? "II" : "MM";
                         });

// What an open found, as text, for comparing records whose heap blocks differ.
std::string describe(const _QVImageInfo& info) {
  std::string text =
      std::string(info.metadata.make) + "|" + info.metadata.model + "|" + info.metadata.full_model;
  for (int64_t value :
       {int64_t{info.geometry.raw_width}, int64_t{info.geometry.raw_height}, info.data_offset,
        int64_t{info.filters}, info.thumbnail.thumb_offset, int64_t{info.thumbnail.thumb_length},
        int64_t{info.geometry.final_image_width}, int64_t{info.metadata.gps_latitude[0]},
        int64_t{info.metadata.iso_speed[0]}, int64_t{info.metadata.xmp_data_length}}) {
    text += "|" + std::to_string(value);
  }
  return text;
}

// File-opening threads open different documents at the same time and share nothing.
TEST_F(OpenRawImage, OpensOnEightThreadsAsOnOne) {
  TempFile little(plain_tiff_raw(ByteOrder::little), ".raw");
  TempFile big(plain_tiff_raw(ByteOrder::big), ".raw");
  auto open_and_describe = [](const std::filesystem::path& path) {
    _QVImageInfo info;
    clear_image_info(&info);
    const int result = open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0);
    const std::string text = std::to_string(result) + "|" + describe(info);
    release_image_info(&info);
    return text;
  };
  const std::string expected[2] = {open_and_describe(little.path()), open_and_describe(big.path())};
  std::vector<std::string> found(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        found[i] = open_and_describe(i % 2 ? big.path() : little.path());
        if (found[i] != expected[i % 2]) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], expected[i % 2]) << i;
}

// A file in memory opens as the same file on disk does; the record keeps no pointer to the bytes.
TEST_F(OpenRawImage, FromMemoryAsFromItsFile) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  for (std::vector<uint8_t> bytes :
       {plain_tiff_raw(ByteOrder::big), test_support::read_file_bytes(sample)}) {
    TempFile file(bytes, ".raw");
    _QVImageInfo from_file;
    clear_image_info(&from_file);
    const int file_result = open_raw_image(file.path().c_str(), &from_file, 0, false, 0, 0, 0, 0);
    reset_image_info(&info_);
    EXPECT_EQ(open_raw_image_on_bytes(bytes, file.path().c_str(), &info_, 0, false, 0, 0, 0, 0),
              file_result);
    EXPECT_EQ(info_.file_bytes, nullptr);
    EXPECT_EQ(info_.file_bytes_size, 0u);
    EXPECT_EQ(describe(info_), describe(from_file));
    release_image_info(&from_file);
  }
  EXPECT_EQ(open_raw_image_on_bytes({}, nullptr, &info_, 0, false, 0, 0, 0, 0),
            kStatusUnusableInput);
}

TEST_F(OpenRawImage, GarbageAndEmptyFilesAreNotIdentified) {
  EXPECT_EQ(open_bytes({}), kStatusNotIdentified);
  EXPECT_EQ(open_bytes({'M'}), kStatusNotIdentified);
  std::vector<uint8_t> garbage(4096);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  EXPECT_EQ(open_bytes(garbage), kStatusNotIdentified);
  EXPECT_EQ(info_.filters, kFiltersUndecided);
}

std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

// A hostile file fails to open, or (a well-formed DNG whose opcode list is broken) opens and
// then fails to load.
TEST_F(OpenRawImage, HostileSamplesEndWithAnErrorStatus) {
  OR_REQUIRE_SAMPLE(folder, "hostile");
  const std::vector<std::filesystem::path> files = files_under(folder);
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& path : files) {
    reset_image_info(&info_);
    const int opened = open_raw_image(path.c_str(), &info_, 0, false, 0, 0, 0, 0);
    EXPECT_EQ(info_.file_bytes, nullptr);
    EXPECT_EQ(info_.ifd_count, 0);
    if (opened != kStatusSuccess) continue;
    // Besides the DNG, only CRWs whose directory is whole open (for their metadata); they carry
    // the refusal of their missing pixels. None of them loads.
    EXPECT_TRUE(path.filename() == "dng-opcode-with-no-parameters.dng" ||
                (path.extension() == ".crw" &&
                 info_.refusal.reason == RefusalReason::kNoImageData))
        << path;
    ASSERT_EQ(prepare_load_buffers(&info_), kStatusSuccess) << path;
    EXPECT_NE(load_raw_image(path.c_str(), &info_), kStatusSuccess) << path;
    release_load_buffers(&info_);
  }
}

TEST_F(OpenRawImage, RealSamplesOpenCleanly) {
  OR_REQUIRE_SAMPLE(folder, "camera");
  std::vector<std::filesystem::path> files = files_under(folder);
  for (const std::filesystem::path& path : files_under(test_support::samples_dir())) {
    if (path.extension() != ".md") files.push_back(path);
  }
  for (const std::filesystem::path& path : files) {
    reset_image_info(&info_);
    const int result = open_raw_image(path.c_str(), &info_, 0, false, 0, 0, 0, 0);
    EXPECT_TRUE(result == kStatusSuccess || result == kStatusNotIdentified) << path;
    EXPECT_EQ(info_.file_bytes, nullptr);
    EXPECT_EQ(info_.ifd_count, 0);
  }
}

}  // namespace
