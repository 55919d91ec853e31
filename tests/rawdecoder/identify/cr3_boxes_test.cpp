/*
 * Writes CR3 files in memory from a Cr3Spec, runs identify_raw_format over their bytes and
 * compares the filled record with what the spec put in. Each check goes through the fixture's one
 * record, so the tests that loop over several files put it back to defaults before a pass and
 * release what it holds afterwards. Damaged, cut and unsupported files are covered by the returned
 * status together with the fields that stay unset. The last test instead opens a sample from disk
 * and carries on through buffer preparation to a load that has to fail.
 */
#include "rawdecoder/identify/cr3_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/gps_ifd.h"
#include "tests/rawdecoder/canon_cr3_fixture.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using namespace canon_fixtures;

class Cr3Identification : public ::testing::Test {
 protected:
  // Keeps the bytes in file_ before lending them to the record. Most callers pass a temporary, and
  // bytes_at still needs the contents after the call to check the offsets that identification
  // found.
  int identify(const Bytes& bytes) {
    file_ = bytes;
    lend_file_bytes(&info_, file_);
    return identify_raw_format(&info_);
  }
  // Tells whether the identified file holds the expected bytes at an offset. A negative offset is
  // turned down before the cast to unsigned, and a range past the end gives false, so a wrong
  // offset fails the check without reading outside the buffer.
  bool bytes_at(int64_t offset, const Bytes& expected) const {
    const Bytes& bytes = file_;
    return offset >= 0 && uint64_t(offset) + expected.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, expected.data(), expected.size()) == 0;
  }

  DefaultedRecord record_;
  // A reference into record_, so it has to be declared after it. Assigning to info_ overwrites the
  // contents of record_.info and does not rebind the reference.
  _QVImageInfo& info_ = record_.info;
  Bytes file_;
};

TEST_F(Cr3Identification, ReadsEveryStructureOfTheBoxes) {
  for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    SCOPED_TRACE(order == ByteOrder::little ? "II note" : "MM note");
    Cr3Spec spec;
    spec.note_order = order;
    const Cr3File cr3 = write_cr3(spec);
    DefaultedRecord fresh;
    // Puts the defaults back, so that values from the little-endian pass cannot satisfy the checks
    // of the big-endian one.
    info_ = fresh.info;
    ASSERT_EQ(identify(cr3.bytes), kStatusSuccess);
    EXPECT_STREQ(info_.metadata.make, "Canon");
    EXPECT_STREQ(info_.metadata.model, "EOS R5");
    EXPECT_STREQ(info_.metadata.date_time, "2021:05:12 12:21:21");
    EXPECT_EQ(info_.metadata.iso_speed[0], 800u);
    EXPECT_EQ(info_.metadata.exposure_time[1], 200u);
    EXPECT_EQ(info_.metadata.f_number[0], 40u);
    EXPECT_EQ(info_.metadata.focal_length[0], 85u);
    EXPECT_EQ(info_.canon.canon_model_id, 0x80000453u);
    EXPECT_EQ(info_.geometry.raw_width, 8352);
    EXPECT_EQ(info_.geometry.raw_height, 5586);
    EXPECT_EQ(info_.geometry.left_trim, 156);
    EXPECT_EQ(info_.data_offset, int64_t(cr3.raw_offset));
    EXPECT_EQ(info_.load_raw, load_canon_cr3_libraw_raw);
    // The preview is checked by content: the offset must lead to the very JPEG bytes that the
    // writer embedded.
    EXPECT_TRUE(bytes_at(info_.thumbnail.thumb_offset, kCr3PreviewJpeg));
    EXPECT_EQ(info_.thumbnail.thumb_length, kCr3PreviewJpeg.size());
    ASSERT_NE(info_.metadata.gps_metadata_dict, nullptr);
    EXPECT_NE(plist_dict_get_item(info_.metadata.gps_metadata_dict, kCGImagePropertyGPSLatitude),
              nullptr);
    EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, 0.19f);  // ISO 800 of model 0x80000453
    EXPECT_EQ(info_.identification_complete, 1);
    EXPECT_EQ(info_.canon.cr2_slice[0], 0);
    EXPECT_EQ(info_.ifd_count, 0);
    // Has to come before the next pass assigns over info_, which would overwrite pointers such as
    // gps_metadata_dict.
    release_image_info(&info_);
  }
}

// A box with a 64-bit size has a header of 16 bytes, not 8, so its children start later. The raw
// and preview offsets come out right only if the walk allows for that.
TEST_F(Cr3Identification, LargeAndToTheEndBoxSizes) {
  Cr3Spec spec;
  spec.movie_size = BoxSize::kLarge;
  const Cr3File cr3 = write_cr3(spec);
  ASSERT_EQ(identify(cr3.bytes), kStatusSuccess);
  EXPECT_EQ(info_.data_offset, int64_t(cr3.raw_offset));
  EXPECT_TRUE(bytes_at(info_.thumbnail.thumb_offset, kCr3PreviewJpeg))
      << "the last box runs to the end";
}

// Track 4's timed metadata: a record of another type is passed over, types 8 and 9 carry maker
// notes, and the last note read decides the model.
TEST_F(Cr3Identification, TimedMetadataMakerNotes) {
  Cr3Spec spec;
  spec.model_id = 0x80000453;
  // Three different identifiers show which source won: 0x80000453 from the spec, 0x80000424 in the
  // type 7 record and 0x80000421 in the type 9 record. The type 9 record also starts with a
  // six-byte entry that must be stepped over to reach its maker note.
  spec.ctmd_records = {
      ctmd_record(7, {{0x927C, ctmd_maker_note(0x80000424)}}),
      ctmd_record(9, {{0x0001, Bytes(6, 0)}, {0x927C, ctmd_maker_note(0x80000421)}})};
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusSuccess);
  EXPECT_EQ(info_.canon.canon_model_id, 0x80000421u);
  EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, -0.06f);  // ISO 800 of model 0x80000421
}

TEST_F(Cr3Identification, BaselineExposureByModelAndIso) {
  // Neighbouring ISO values pin the limits of the steps: for 0x80000428, ISO 100 gives 0.16 but
  // 101 already gives 0.23, so 100 belongs to the lower step.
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
    EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, c.exposure);
    // EXPECT_STREQ takes a null pointer as equal only to another null, so the nullptr rows demand
    // that no settings name was set.
    EXPECT_STREQ(info_.metadata.model_for_settings, c.settings_name);
    release_image_info(&info_);
  }
}

// The refusal leaves a half-filled record: the make stays, but there is no loader and both raw
// dimensions are 0, so callers must go by the status.
TEST_F(Cr3Identification, UnknownModelIsNotSupported) {
  Cr3Spec spec;
  spec.model_id = 0x80000999;
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusNotIdentified);
  EXPECT_STREQ(info_.metadata.make, "Canon") << "the metadata was read";
  EXPECT_EQ(info_.load_raw, nullptr);
  EXPECT_EQ(info_.geometry.raw_width, 0);
  EXPECT_EQ(info_.geometry.raw_height, 0);
}

// The EIP opener hands over a package member's window before identification; the load reopens
// the member through it.
TEST_F(Cr3Identification, PackageMemberKeepsItsWindow) {
  info_.phase_one.phase_one_eip_offset = 4096;
  ASSERT_EQ(identify(write_cr3(Cr3Spec{}).bytes), kStatusSuccess);
  EXPECT_EQ(info_.phase_one.phase_one_eip_offset, 4096);
}

// The list has "crx " but lacks "isom". Unlike with an unknown model, the make stays empty here,
// which shows that the metadata was not read either.
TEST_F(Cr3Identification, FileTypeWithoutBothBrandsIsNotRead) {
  Cr3Spec spec;
  spec.brands = {"crx ", "mp41"};
  ASSERT_EQ(identify(write_cr3(spec).bytes), kStatusNotIdentified);
  EXPECT_STREQ(info_.metadata.make, "");
  EXPECT_EQ(info_.geometry.raw_width, 0);
}

// Hostile box structures end the walk: boxes shorter than their header, a 64-bit size that
// reaches past any file, nesting without end, and timed metadata claiming records it lacks.
TEST_F(Cr3Identification, HostileStructuresEndTheWalk) {
  // Carries both brands, so the bodies below are not turned away for their file type.
  const Bytes ftyp = box("ftyp", concat({text("crx "), {0, 0, 0, 1}, text("crx "), text("isom")}));
  Bytes nested = box("free", {});
  for (int depth = 0; depth < 200; ++depth) nested = box("moov", nested);
  Bytes short_box;
  // Size and type alone take 8 bytes, so a declared size of 4 would put the next box inside this
  // one's header.
  put_be32(short_box, 4);
  append(short_box, text("moov"));
  Bytes huge;
  // A 32-bit size of 1 announces a 64-bit size after the type. Adding the all-ones value to a
  // box's offset in 64 bits would wrap to one byte before the box.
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

// The raw data's length is the raw track's sample size, or what the coded frame's headers
// declare when a file was pruned to fewer bytes than they need.
TEST_F(Cr3Identification, RawDataLengthFromTheTrackAndTheFramesHeaders) {
  Cr3Spec pruned;
  pruned.raw_data = crx_frame_headers({5000});
  // Taken before the resize below, so the filler is not counted. One tile has 108 bytes of
  // headers, which makes 108 + 5000 = 5108 declared bytes, while the track ends up holding only
  // 108 + 100 = 208.
  const uint64_t declared = pruned.raw_data.size() + 5000;
  pruned.raw_data.resize(pruned.raw_data.size() + 100, 0x5A);
  const struct {
    const char* name;
    Cr3Spec spec;
    uint64_t length;
  } cases[] = {{"stand-in bytes", Cr3Spec{}, 64}, {"pruned frame", pruned, declared}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultedRecord fresh;
    info_ = fresh.info;
    ASSERT_EQ(identify(write_cr3(c.spec).bytes), kStatusSuccess);
    EXPECT_EQ(info_.data_length, c.length);
    // A frame that declares more bytes than its track holds is not reported as truncated; the
    // pruned case passes with 5108 declared and 208 present.
    EXPECT_EQ(info_.refusal.reason, RefusalReason::kNone);
    release_image_info(&info_);
  }
}

// A file cut inside its media data: the box declares the bytes the file needs.
TEST_F(Cr3Identification, ABoxRunningPastTheEndMarksTheFileTruncated) {
  const Cr3File cr3 = write_cr3(Cr3Spec{});
  // Ends ten bytes into the raw data, after the metadata that identification needs. The status is
  // therefore still success, and the shortage shows only in the refusal fields.
  const Bytes cut(cr3.bytes.begin(), cr3.bytes.begin() + long(cr3.raw_offset) + 10);
  ASSERT_EQ(identify(cut), kStatusSuccess);
  EXPECT_EQ(info_.refusal.reason, RefusalReason::kTruncated);
  EXPECT_STREQ(info_.refusal.format, "a Canon CR3 file");
  EXPECT_EQ(info_.refusal.needed_bytes, cr3.raw_offset + Cr3Spec{}.raw_data.size());
}

TEST(Cr3RealFile, PrunedR6IdentifiesFromItsMetadataAndFailsToLoad) {
  OR_REQUIRE_SAMPLE(path, "Canon-R6-pruned.CR3");
  DefaultedRecord record;
  _QVImageInfo& info = record.info;
  ASSERT_EQ(open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
  // The values exiftool reports for the file.
  EXPECT_STREQ(info.metadata.make, "Canon");
  EXPECT_STREQ(info.metadata.model, "EOS R6");
  EXPECT_EQ(info.canon.canon_model_id, 0x80000453u);
  EXPECT_EQ(info.metadata.iso_speed[0], 100u);
  EXPECT_EQ(info.metadata.exposure_time[0], 1u);
  EXPECT_EQ(info.metadata.exposure_time[1], 4u);
  EXPECT_EQ(info.metadata.f_number[0], 25u);
  EXPECT_EQ(info.metadata.f_number[1], 1u);
  EXPECT_EQ(info.metadata.focal_length[0], 200u);
  EXPECT_EQ(info.metadata.focal_length[1], 1u);
  EXPECT_STREQ(info.metadata.lens_name_str, "RF70-200mm F2.8 L IS USM");
  // The file's white-balance data lived in the timed metadata that was cut away.
  EXPECT_EQ(info.colour.camera_red, 0.0f);
  EXPECT_EQ(info.geometry.raw_width, 3584);
  EXPECT_EQ(info.geometry.raw_height, 2386);
  // The box test has the same model identifier at ISO 800 and expects 0.19; here ISO 100 selects
  // 0.37.
  EXPECT_FLOAT_EQ(info.levels.camera_base_exp, 0.37f);
  EXPECT_EQ(info.load_raw, load_canon_cr3_libraw_raw);
  EXPECT_EQ(info.data_length, 3051024u) << "the raw track's sample size";
  EXPECT_EQ(info.thumbnail.thumb_length, 389450u);
  ASSERT_NE(info.thumbnail.thumb_data, nullptr);
  // FF D8 is the marker that starts a JPEG stream, so the preview was really read from the file.
  EXPECT_EQ(info.thumbnail.thumb_data[0], 0xFF);
  EXPECT_EQ(info.thumbnail.thumb_data[1], 0xD8);

  // The buffers are prepared from the identified record before loading and released afterwards,
  // even though the load fails.
  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  EXPECT_EQ(load_raw_image(path.c_str(), &info), kLoadStepFailed)
      << "the raw data lay beyond the pruned file's end";
  release_load_buffers(&info);
}

}  // namespace
