/*
 * Reads the profile tags of a TIFF-style directory into plain fields, checking type, count and
 * extent before it takes a value. ReadHeader has to come first, because it sets the byte order
 * that later reads depend on. ParseDirectory then walks the entries, moves the stream to each
 * entry's values and hands them to ParseTag, which picks a small parser by tag code. A tag of the
 * wrong type or count is skipped or read as empty, while one whose values run past the end of the
 * stream throws. Dimensions and table data are stored separately here, since their tags may come
 * in either order.
 */
#include "platform/dng/dng_camera_profile_info.h"

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_hue_sat_map.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"

namespace {

// Profile names and copyrights longer than this are cut; the tag still has to fit the file.
constexpr uint32_t kMaxTextLength = 64 * 1024;
// Tone curves have at most this many points.
constexpr uint32_t kMaxToneCurvePoints = 8192;

// The values of a tag must lie inside the stream from its position.
void check_fits(dng_stream& stream, uint32_t type, uint64_t count) {
  // The product is taken in 64 bits, so a 32-bit count cannot wrap it. The position is compared
  // first because the subtraction would wrap if it lay beyond the length.
  const uint64_t size = count * TagTypeSize(type);
  if (stream.Position() > stream.Length() || size > stream.Length() - stream.Position())
    ThrowBadFormat("Profile tag runs past the end of the file");
}

bool type_is(uint32_t type, uint32_t expected) { return type == expected; }

// Callers must already have limited the type to ttShort or ttLong; any other type would be read as
// four bytes.
uint32_t get_unsigned(dng_stream& stream, uint32_t type) {
  return type == ttShort ? stream.Get_uint16() : stream.Get_uint32();
}

// Takes nine signed rationals in row order, 72 bytes in all. On a wrong type or count it returns
// false before touching m or the stream.
bool parse_matrix(dng_stream& stream, uint32_t type, uint32_t count, dng_matrix_3by3& m) {
  if (type != ttSRational || count != 9) return false;
  check_fits(stream, type, count);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int32_t n = stream.Get_int32();
      const int32_t d = stream.Get_int32();
      // A zero denominator gives an entry of 0 instead of an infinity or NaN that would spread
      // through later matrix products.
      m[r][c] = d == 0 ? 0.0 : static_cast<double>(n) / d;
    }
  }
  return true;
}

std::string parse_text(dng_stream& stream, uint32_t type, uint32_t count) {
  if (type != ttAscii && type != ttByte) return {};
  // Checked with the full count, not the shortened one, so a text that is cut must still lie
  // wholly inside the stream.
  check_fits(stream, type, count);
  std::string text(std::min(count, kMaxTextLength), '\0');
  stream.Get(text.data(), text.size());
  // The text ends at its first NUL, if there is one; without one, all the bytes read are kept.
  if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return text;
}

void parse_dims(dng_stream& stream, uint32_t type, uint32_t count, uint32_t dims[3]) {
  if (type != ttLong || (count != 2 && count != 3)) return;
  check_fits(stream, type, count);
  dims[0] = stream.Get_uint32();
  dims[1] = stream.Get_uint32();
  // Two stored dimensions mean a table without a value axis, which is the same as one value
  // division.
  dims[2] = count == 3 ? stream.Get_uint32() : 1;
}

std::vector<float> parse_floats(dng_stream& stream, uint32_t type, uint32_t count,
                                uint64_t maxCount) {
  if (type != ttFloat) return {};
  // The extent check precedes the allocation, so a huge count in a short file throws before memory
  // is reserved for it. A count that fits the file but exceeds maxCount gives an empty table
  // instead.
  check_fits(stream, type, count);
  if (count > maxCount) return {};
  std::vector<float> values(count);
  for (float& v : values) v = stream.Get_real32();
  return values;
}

}  // namespace

uint16_t dng_camera_profile_info::ReadHeader(dng_stream& stream) {
  stream.SetReadPosition(0);
  // Both accepted marks consist of two equal bytes, so this reads the same in whatever byte order
  // the stream has at this point. The magic number after it does not, which is why the order is
  // set in between.
  const uint16_t order = stream.Get_uint16();
  if (order == 0x4D4D) {
    stream.SetBigEndian();
  } else if (order == 0x4949) {
    stream.SetLittleEndian();
  } else {
    ThrowBadFormat("Not a TIFF-style file");
  }
  return stream.Get_uint16();
}

void dng_camera_profile_info::ParseDirectory(dng_stream& stream, uint64_t offset) {
  if (offset > stream.Length()) ThrowBadFormat("Directory beyond the end of the file");
  stream.SetReadPosition(offset);
  const uint16_t entries = stream.Get_uint16();
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each after a 2-byte count: with the directory at 100, entry 2 starts at
    // 126. The position is worked out afresh each time because reading the previous tag may have
    // moved the stream far away.
    const uint64_t entry = offset + 2 + uint64_t{12} * i;
    stream.SetReadPosition(entry);
    const uint16_t tag = stream.Get_uint16();
    const uint16_t type = stream.Get_uint16();
    const uint32_t count = stream.Get_uint32();
    // 64 bits: a hostile count must not wrap into a small, in-entry value.
    const uint64_t size = uint64_t{count} * TagTypeSize(type);
    // Values of up to four bytes sit in the entry itself, where the stream already stands; larger
    // ones are reached through the offset stored there. One short is 2 bytes and is read in place,
    // while a 3 by 3 matrix of rationals is 72 bytes and is not.
    if (size > 4) stream.SetReadPosition(stream.Get_uint32());
    ParseTag(stream, 0, tag, type, count);
  }
}

// For matrices and single numbers false also means a wrong type or count. The text, dimension and
// table cases return true even when their parser rejected the data, leaving an empty value or, for
// dimensions, the earlier one.
bool dng_camera_profile_info::ParseTag(dng_stream& stream, uint32_t parentCode, uint32_t tagCode,
                                       uint32_t tagType, uint32_t tagCount) {
  if (parentCode != 0) return false;
  switch (tagCode) {
    case tcCalibrationIlluminant1:
    case tcCalibrationIlluminant2: {
      if (!type_is(tagType, ttShort) || tagCount != 1) return false;
      check_fits(stream, tagType, 1);
      (tagCode == tcCalibrationIlluminant1 ? fCalibrationIlluminant1 : fCalibrationIlluminant2) =
          stream.Get_uint16();
      return true;
    }
    case tcColorMatrix1:
      // A malformed tag leaves an earlier colour matrix 1 and its flag in place. For the other
      // matrices the flag follows the latest tag, so a malformed repeat clears it.
      if (!parse_matrix(stream, tagType, tagCount, fColorMatrix1)) return false;
      fHasColorMatrix1 = true;
      // parse_matrix has accepted nothing but nine values, so this is 3.
      fColorPlanes = tagCount / 3;
      return true;
    case tcColorMatrix2:
      fHasColorMatrix2 = parse_matrix(stream, tagType, tagCount, fColorMatrix2);
      return fHasColorMatrix2;
    case tcCameraCalibration1:
      fHasCameraCalibration1 = parse_matrix(stream, tagType, tagCount, fCameraCalibration1);
      return fHasCameraCalibration1;
    case tcCameraCalibration2:
      fHasCameraCalibration2 = parse_matrix(stream, tagType, tagCount, fCameraCalibration2);
      return fHasCameraCalibration2;
    case tcCameraCalibrationSignature:
      fCameraCalibrationSignature = parse_text(stream, tagType, tagCount);
      return true;
    case tcProfileCalibrationSignature:
      fProfileCalibrationSignature = parse_text(stream, tagType, tagCount);
      return true;
    case tcForwardMatrix1:
      fHasForwardMatrix1 = parse_matrix(stream, tagType, tagCount, fForwardMatrix1);
      return fHasForwardMatrix1;
    case tcForwardMatrix2:
      fHasForwardMatrix2 = parse_matrix(stream, tagType, tagCount, fForwardMatrix2);
      return fHasForwardMatrix2;
    case tcProfileName:
      fProfileName = parse_text(stream, tagType, tagCount);
      return true;
    case tcProfileCopyright:
      fProfileCopyright = parse_text(stream, tagType, tagCount);
      return true;
    case tcUniqueCameraModel:
      fUniqueCameraModel = parse_text(stream, tagType, tagCount);
      return true;
    case tcProfileEmbedPolicy:
    case tcProfileHueSatMapEncoding:
    case tcProfileLookTableEncoding:
    case tcDefaultBlackRender: {
      if ((tagType != ttLong && tagType != ttShort) || tagCount != 1) return false;
      check_fits(stream, tagType, 1);
      const uint32_t value = get_unsigned(stream, tagType);
      if (tagCode == tcProfileEmbedPolicy) fEmbedPolicy = value;
      if (tagCode == tcProfileHueSatMapEncoding) fHueSatMapEncoding = value;
      if (tagCode == tcProfileLookTableEncoding) fLookTableEncoding = value;
      if (tagCode == tcDefaultBlackRender) fDefaultBlackRender = value;
      return true;
    }
    case tcProfileHueSatMapDims:
      parse_dims(stream, tagType, tagCount, fHueSatMapDims);
      return true;
    case tcProfileLookTableDims:
      parse_dims(stream, tagType, tagCount, fLookTableDims);
      return true;
    case tcProfileHueSatMapData1:
      // The limit counts floats, hence three times the largest number of entries.
      fHueSatDeltas1 = parse_floats(stream, tagType, tagCount, dng_hue_sat_map::kMaxEntries * 3);
      return true;
    case tcProfileHueSatMapData2:
      fHueSatDeltas2 = parse_floats(stream, tagType, tagCount, dng_hue_sat_map::kMaxEntries * 3);
      return true;
    case tcProfileLookTableData:
      fLookTableData = parse_floats(stream, tagType, tagCount, dng_hue_sat_map::kMaxEntries * 3);
      return true;
    case tcProfileToneCurve:
      fToneCurve = parse_floats(stream, tagType, tagCount, kMaxToneCurvePoints * 2);
      // An odd count ends in half a point, so the whole curve is dropped rather than its last
      // value.
      if (fToneCurve.size() % 2 != 0) fToneCurve.clear();
      return true;
    case tcBaselineExposureOffset:
      if (tagType != ttSRational || tagCount != 1) return false;
      check_fits(stream, tagType, 1);
      // The fraction is kept as two integers, so a zero denominator is harmless here; the profile
      // turns it into an offset of 0.
      fBaselineExposureOffsetN = stream.Get_int32();
      fBaselineExposureOffsetD = stream.Get_int32();
      return true;
    default:
      return false;
  }
}
