#include "rawdecoder/cr3_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rawdecoder/format_identification.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/tiff/gps_ifd.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::MemoryFile;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

using Bytes = std::vector<uint8_t>;

void put_be32(Bytes& out, uint64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void put_be64(Bytes& out, uint64_t v) {
  put_be32(out, v >> 32);
  put_be32(out, v & 0xFFFFFFFF);
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

enum class BoxSize { kPlain, kLarge, kToEnd };

Bytes box(const char* type, const Bytes& content, BoxSize size = BoxSize::kPlain) {
  Bytes out;
  if (size == BoxSize::kLarge) {
    put_be32(out, 1);
    append(out, text(type));
    put_be64(out, content.size() + 16);
  } else {
    put_be32(out, size == BoxSize::kToEnd ? 0 : content.size() + 8);
    append(out, text(type));
  }
  append(out, content);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) append(out, part);
  return out;
}

Bytes track_header(uint32_t track) {
  Bytes content(12, 0);
  put_be32(content, track);
  content.resize(content.size() + 66, 0);
  return box("tkhd", content);
}

Bytes chunk_offsets(uint64_t offset) {
  Bytes content = {0, 0, 0, 0, 0, 0, 0, 1};
  put_be64(content, offset);
  return box("co64", content);
}

Bytes sample_description(const char* format, uint32_t records) {
  Bytes content = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  append(content, text(format));
  content.resize(content.size() + 8, 0);
  put_be32(content, records);
  return box("stsd", content);
}

Bytes track(uint32_t id, const Bytes& table_boxes) {
  return box("trak",
             concat({track_header(id), box("mdia", box("minf", box("stbl", table_boxes)))}));
}

// A little-endian IFD of inline LONG values, for maker notes whose offsets count from the IFD.
Bytes inline_ifd(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
  Bytes out = {uint8_t(entries.size()), 0};
  for (const auto& [tag, value] : entries) {
    const uint8_t entry[12] = {uint8_t(tag),
                               uint8_t(tag >> 8),
                               4,
                               0,
                               1,
                               0,
                               0,
                               0,
                               uint8_t(value),
                               uint8_t(value >> 8),
                               uint8_t(value >> 16),
                               uint8_t(value >> 24)};
    out.insert(out.end(), entry, entry + 12);
  }
  out.resize(out.size() + 4, 0);
  return out;
}

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A timed-metadata record: size, type, six bytes, then entries of size, tag and data.
Bytes ctmd_record(uint16_t type, const std::vector<std::pair<uint32_t, Bytes>>& entries) {
  Bytes body;
  for (const auto& [tag, data] : entries) {
    append(body, le32(uint32_t(data.size() + 8)));
    append(body, le32(tag));
    append(body, data);
  }
  Bytes out = le32(uint32_t(body.size() + 12));
  out.push_back(uint8_t(type));
  out.push_back(uint8_t(type >> 8));
  out.resize(12, 0);
  append(out, body);
  return out;
}

// A Canon maker note inside a timed-metadata record: a TIFF header, then the IFD.
Bytes ctmd_maker_note(uint32_t model_id) {
  return concat({{'I', 'I', 42, 0, 8, 0, 0, 0}, inline_ifd({{0x0010, model_id}})});
}

constexpr uint8_t kMetadataUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                       0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
constexpr uint8_t kPreviewUuid[16] = {0xEA, 0xF4, 0x2B, 0x5E, 0x1C, 0x98, 0x4B, 0x88,
                                      0xB9, 0xFB, 0xB7, 0xDC, 0x40, 0x6E, 0x4D, 0x16};
const Bytes kPreviewJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};

struct Cr3Spec {
  std::vector<const char*> brands = {"crx ", "isom"};
  uint32_t model_id = 0x80000453;
  uint16_t iso = 800;
  ByteOrder note_order = ByteOrder::little;
  BoxSize movie_size = BoxSize::kPlain;
  // Timed-metadata records read for track 4, and their count in its sample description.
  std::vector<Bytes> ctmd_records;
};

Bytes tiff_box(const char* type, const TiffBuilder& tiff) { return box(type, tiff.bytes()); }

Bytes metadata_boxes(const Cr3Spec& spec) {
  TiffBuilder ifd0_file(ByteOrder::little);
  TiffIfd& ifd0 = ifd0_file.add_ifd();
  ifd0.set_ascii(0x010F, "Canon");
  ifd0.set_ascii(0x0110, "Canon EOS R5");
  ifd0.set_ascii(0x0132, "2021:05:12 12:21:21");

  TiffBuilder exif_file(ByteOrder::big);
  TiffIfd& exif = exif_file.add_ifd();
  exif.set_rationals(0x829A, {{1, 200}});
  exif.set_rationals(0x829D, {{40, 10}});
  exif.set(0x8827, TiffType::u16, {spec.iso});
  exif.set_rationals(0x920A, {{85, 1}});

  TiffBuilder note_file(spec.note_order);
  TiffIfd& note = note_file.add_ifd();
  note.set(0x0010, TiffType::u32, {spec.model_id});
  std::vector<int64_t> sensor(17, 0);
  sensor[0] = 34;
  sensor[1] = 8352;
  sensor[2] = 5586;
  sensor[5] = 156;
  sensor[6] = 108;
  sensor[7] = 8351;
  sensor[8] = 5585;
  note.set(0x00E0, TiffType::u16, sensor);
  note.set_ascii(0x0006, "Canon EOS R5");

  TiffBuilder gps_file(ByteOrder::little);
  TiffIfd& gps = gps_file.add_ifd();
  gps.set_ascii(1, "N");
  gps.set_rationals(2, {{48, 1}, {51, 1}, {30, 1}});

  Bytes content(kMetadataUuid, kMetadataUuid + 16);
  append(content, concat({tiff_box("CMT1", ifd0_file), tiff_box("CMT2", exif_file),
                          tiff_box("CMT3", note_file), tiff_box("CMT4", gps_file)}));
  return box("uuid", content);
}

Bytes preview_box(BoxSize size) {
  Bytes content(kPreviewUuid, kPreviewUuid + 16);
  content.resize(content.size() + 8, 0);
  Bytes prvw(12, 0);
  put_be32(prvw, kPreviewJpeg.size());
  append(prvw, kPreviewJpeg);
  append(content, box("PRVW", prvw));
  return box("uuid", content, size);
}

struct Cr3File {
  Bytes bytes;
  uint64_t raw_offset = 0;
};

// ftyp, the movie (metadata uuid and tracks 1, 3 and 4), the media data (raw data, then the
// timed metadata) and the preview uuid, which runs to the end of the file.
Cr3File write_cr3(const Cr3Spec& spec) {
  Bytes ftyp_content = text("crx ");
  put_be32(ftyp_content, 1);
  for (const char* brand : spec.brands) append(ftyp_content, text(brand));
  Bytes media(64, 0x77);
  for (const Bytes& record : spec.ctmd_records) append(media, record);

  const auto build = [&](uint64_t raw_offset) {
    const Bytes movie =
        box("moov",
            concat({metadata_boxes(spec), track(1, chunk_offsets(raw_offset + 3)),
                    track(3, concat({sample_description("CRAW", 0), chunk_offsets(raw_offset)})),
                    track(4, concat({sample_description("CTMD", uint32_t(spec.ctmd_records.size())),
                                     chunk_offsets(raw_offset + 64)}))}),
            spec.movie_size);
    return concat(
        {box("ftyp", ftyp_content), movie, box("mdat", media), preview_box(BoxSize::kToEnd)});
  };
  const Bytes sizing = build(0);
  const uint64_t raw_offset = sizing.size() - media.size() - preview_box(BoxSize::kToEnd).size();
  return {build(raw_offset), raw_offset};
}

class Cr3Identification : public ::testing::Test {
 protected:
  int identify(const Bytes& bytes) {
    file_ = std::make_unique<MemoryFile>(bytes);
    info_.ifp = file_->get();
    return identify_raw_format(&info_);
  }
  bool bytes_at(int64_t offset, const Bytes& expected) const {
    const Bytes& bytes = file_->bytes();
    return offset >= 0 && uint64_t(offset) + expected.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, expected.data(), expected.size()) == 0;
  }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
  std::unique_ptr<MemoryFile> file_;
};

TEST_F(Cr3Identification, ReadsEveryStructureOfTheBoxes) {
  for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    SCOPED_TRACE(order == ByteOrder::little ? "II note" : "MM note");
    Cr3Spec spec;
    spec.note_order = order;
    const Cr3File cr3 = write_cr3(spec);
    DefaultedRecord fresh;
    info_ = fresh.info;
    ASSERT_EQ(identify(cr3.bytes), kStatusSuccess);
    EXPECT_STREQ(info_.make, "Canon");
    EXPECT_STREQ(info_.model, "EOS R5");
    EXPECT_STREQ(info_.date_time, "2021:05:12 12:21:21");
    EXPECT_EQ(info_.iso_speed[0], 800u);
    EXPECT_EQ(info_.exposure_time[1], 200u);
    EXPECT_EQ(info_.f_number[0], 40u);
    EXPECT_EQ(info_.focal_length[0], 85u);
    EXPECT_EQ(info_.canon_model_id, 0x80000453u);
    EXPECT_EQ(info_.raw_width, 8352);
    EXPECT_EQ(info_.raw_height, 5586);
    EXPECT_EQ(info_.left_trim, 156);
    EXPECT_EQ(info_.data_offset, int64_t(cr3.raw_offset));
    EXPECT_EQ(info_.load_raw, load_canon_cr3_libraw_raw);
    EXPECT_TRUE(bytes_at(info_.thumb_offset, kPreviewJpeg));
    EXPECT_EQ(info_.thumb_length, kPreviewJpeg.size());
    ASSERT_NE(info_.gps_metadata_dict, nullptr);
    EXPECT_NE(plist_dict_get_item(info_.gps_metadata_dict, kCGImagePropertyGPSLatitude), nullptr);
    EXPECT_FLOAT_EQ(info_.camera_base_exp, 0.19f);  // ISO 800 of model 0x80000453
    EXPECT_EQ(info_.identification_complete, 1);
    EXPECT_EQ(info_.cr2_slice[0], 0);
    EXPECT_EQ(info_.ifd_count, 0);
    release_image_info(&info_);
  }
}

TEST_F(Cr3Identification, LargeAndToTheEndBoxSizes) {
  Cr3Spec spec;
  spec.movie_size = BoxSize::kLarge;
  const Cr3File cr3 = write_cr3(spec);
  ASSERT_EQ(identify(cr3.bytes), kStatusSuccess);
  EXPECT_EQ(info_.data_offset, int64_t(cr3.raw_offset));
  EXPECT_TRUE(bytes_at(info_.thumb_offset, kPreviewJpeg)) << "the last box runs to the end";
}

// Track 4's timed metadata: a record of another type is passed over, types 8 and 9 carry maker
// notes, and the last note read decides the model.
TEST_F(Cr3Identification, TimedMetadataMakerNotes) {
  Cr3Spec spec;
  spec.model_id = 0x80000453;
  spec.ctmd_records = {
      ctmd_record(7, {{0x927C, ctmd_maker_note(0x80000424)}}),
      ctmd_record(9, {{0x0001, Bytes(6, 0)}, {0x927C, ctmd_maker_note(0x80000421)}})};
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusSuccess);
  EXPECT_EQ(info_.canon_model_id, 0x80000421u);
  EXPECT_FLOAT_EQ(info_.camera_base_exp, -0.06f);  // ISO 800 of model 0x80000421
}

TEST_F(Cr3Identification, BaselineExposureByModelAndIso) {
  const struct {
    uint32_t id;
    uint16_t iso;
    float exposure;
    const char* settings_name;
  } cases[] = {
      {0x80000498, 1250, -0.65f, nullptr},  {0x80000498, 1600, -0.09f, nullptr},
      {0x80000498, 100, -0.05f, nullptr},   {0x80000428, 100, 0.16f, nullptr},
      {0x80000428, 101, 0.23f, nullptr},    {0x80000435, 100, -0.5f, "EOS 850D"},
      {0x80000436, 201, 0.18f, "EOS 250D"}, {0x808, 25600, 0.13f, nullptr},
      {0x805, 100, 0.0f, nullptr},          {0x80000481, 51200, 0.01f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " at ISO " + std::to_string(c.iso));
    DefaultedRecord fresh;
    info_ = fresh.info;
    Cr3Spec spec;
    spec.model_id = c.id;
    spec.iso = c.iso;
    ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusSuccess);
    EXPECT_FLOAT_EQ(info_.camera_base_exp, c.exposure);
    EXPECT_STREQ(info_.model_for_settings, c.settings_name);
    release_image_info(&info_);
  }
}

TEST_F(Cr3Identification, UnknownModelIsNotSupported) {
  Cr3Spec spec;
  spec.model_id = 0x80000999;
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusNotIdentified);
  EXPECT_STREQ(info_.make, "Canon") << "the metadata was read";
  EXPECT_EQ(info_.load_raw, nullptr);
  EXPECT_EQ(info_.raw_width, 0);
  EXPECT_EQ(info_.raw_height, 0);
}

TEST_F(Cr3Identification, FileTypeWithoutBothBrandsIsNotRead) {
  Cr3Spec spec;
  spec.brands = {"crx ", "mp41"};
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusNotIdentified);
  EXPECT_STREQ(info_.make, "");
  EXPECT_EQ(info_.raw_width, 0);
}

// Hostile box structures end the walk: boxes shorter than their header, a 64-bit size that
// reaches past any file, nesting without end, and timed metadata claiming records it lacks.
TEST_F(Cr3Identification, HostileStructuresEndTheWalk) {
  const Bytes ftyp = box("ftyp", concat({text("crx "), {0, 0, 0, 1}, text("crx "), text("isom")}));
  Bytes nested = box("free", {});
  for (int depth = 0; depth < 200; ++depth) nested = box("moov", nested);
  Bytes short_box;
  put_be32(short_box, 4);
  append(short_box, text("moov"));
  Bytes huge;
  put_be32(huge, 1);
  append(huge, text("moov"));
  put_be64(huge, ~uint64_t{0});
  append(huge, box("trak", {}));
  const Bytes endless_ctmd =
      box("moov", track(4, concat({sample_description("CTMD", 0xFFFFFFFF), chunk_offsets(0)})));
  for (const Bytes& body : {nested, short_box, huge, endless_ctmd}) {
    DefaultedRecord fresh;
    info_ = fresh.info;
    EXPECT_EQ(identify(concat({ftyp, body})), kStatusNotIdentified);
    release_image_info(&info_);
  }
}

TEST(Cr3RealFile, PrunedR6IdentifiesFromItsMetadataAndFailsToLoad) {
  OR_REQUIRE_SAMPLE(path, "Canon-R6-pruned.CR3");
  DefaultedRecord record;
  _QVImageInfo& info = record.info;
  ASSERT_EQ(open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
  // The values exiftool reports for the file.
  EXPECT_STREQ(info.make, "Canon");
  EXPECT_STREQ(info.model, "EOS R6");
  EXPECT_EQ(info.canon_model_id, 0x80000453u);
  EXPECT_EQ(info.iso_speed[0], 100u);
  EXPECT_EQ(info.exposure_time[0], 1u);
  EXPECT_EQ(info.exposure_time[1], 4u);
  EXPECT_EQ(info.f_number[0], 25u);
  EXPECT_EQ(info.f_number[1], 1u);
  EXPECT_EQ(info.focal_length[0], 200u);
  EXPECT_EQ(info.focal_length[1], 1u);
  EXPECT_STREQ(info.lens_name_str, "RF70-200mm F2.8 L IS USM");
  // The file's white-balance data lived in the timed metadata that was cut away.
  EXPECT_EQ(info.camera_red, 0.0f);
  EXPECT_EQ(info.raw_width, 3584);
  EXPECT_EQ(info.raw_height, 2386);
  EXPECT_FLOAT_EQ(info.camera_base_exp, 0.37f);
  EXPECT_EQ(info.load_raw, load_canon_cr3_libraw_raw);
  EXPECT_EQ(info.thumb_length, 389450u);
  ASSERT_NE(info.thumb_data, nullptr);
  EXPECT_EQ(info.thumb_data[0], 0xFF);
  EXPECT_EQ(info.thumb_data[1], 0xD8);

  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  EXPECT_EQ(load_raw_image(path.c_str(), &info), kStatusSeekFailed)
      << "the raw data lay beyond the pruned file's end";
  release_load_buffers(&info);
}

}  // namespace
