/*
 * Serialises a camera profile as a little-endian TIFF-style file: an 8-byte header, one directory,
 * then the values too long for their directory entries. profile_entries chooses the tags and
 * encodes each value to bytes through the *_entry helpers; WriteExtendedColorProfile then only
 * assigns places and offsets. The directory keeps the order in which entries were pushed, and TIFF
 * wants tags ascending, so a new tag has to be pushed at its sorted position.
 */
#include "platform/dng/dng_profile_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_camera_profile_info.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"

namespace {

constexpr int32_t kMatrixDenominator = 10000;

// One directory entry with its value bytes (little-endian).
struct Entry {
  uint16_t tag;
  uint16_t type;
  // Counts values of the entry's type, not bytes: a matrix has count 9 but 72 bytes of value.
  uint32_t count;
  std::vector<uint8_t> value;
};

// Shifting out single bytes, lowest first, gives the same file whatever the machine's own byte
// order.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

Entry long_entry(uint16_t tag, std::initializer_list<uint32_t> values) {
  Entry e{tag, static_cast<uint16_t>(ttLong), static_cast<uint32_t>(values.size()), {}};
  for (uint32_t v : values) put32(e.value, v);
  return e;
}

Entry short_entry(uint16_t tag, uint16_t value) {
  Entry e{tag, static_cast<uint16_t>(ttShort), 1, {}};
  put16(e.value, value);
  return e;
}

Entry text_entry(uint16_t tag, const std::string& text) {
  // The count includes the terminating zero, so a three-letter text has count 4 and still fits
  // inside its entry.
  Entry e{tag, static_cast<uint16_t>(ttAscii), static_cast<uint32_t>(text.size() + 1), {}};
  e.value.assign(text.begin(), text.end());
  e.value.push_back(0);
  return e;
}

Entry float_entry(uint16_t tag, const std::vector<float>& values) {
  Entry e{tag, static_cast<uint16_t>(ttFloat), static_cast<uint32_t>(values.size()), {}};
  for (float v : values) put32(e.value, std::bit_cast<uint32_t>(v));
  return e;
}

int32_t four_place_numerator(double x) {
  const double scaled = x * kMatrixDenominator;
  // Rounds halves away from zero, the same for both signs: 2.5 becomes 3 and -2.5 becomes -3. A
  // plain floor(x + 0.5) would give -2 for the latter.
  const double r = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  // Written as a negated range test so that NaN fails too; converting NaN or an out-of-range
  // double to int32_t would be undefined.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) ThrowOverflow("Overflow in Round_int32");
  return static_cast<int32_t>(r);
}

Entry matrix_entry(uint16_t tag, const dng_matrix_3by3& m) {
  Entry e{tag, static_cast<uint16_t>(ttSRational), 9, {}};
  // Goes row by row, each element a numerator and denominator: 0.6543 is stored as 6543 / 10000.
  // Digits beyond the fourth decimal place are lost.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      put32(e.value, static_cast<uint32_t>(four_place_numerator(m[r][c])));
      put32(e.value, kMatrixDenominator);
    }
  }
  return e;
}

Entry table_entry(uint16_t tag, const dng_hue_sat_map& map) {
  std::vector<float> values;
  // Each delta becomes three floats, hue, saturation, value, so 2700 deltas give an entry with
  // count 8100.
  values.reserve(map.Deltas().size() * 3);
  for (const dng_hue_sat_map::HSBModify& d : map.Deltas()) {
    values.push_back(d.fHueShift);
    values.push_back(d.fSatScale);
    values.push_back(d.fValScale);
  }
  return float_entry(tag, values);
}

Entry dims_entry(uint16_t tag, const dng_hue_sat_map& map) {
  return long_entry(tag, {map.HueDivisions(), map.SatDivisions(), map.ValDivisions()});
}

std::vector<Entry> profile_entries(const dng_camera_profile& p, bool includeModelRestriction) {
  std::vector<Entry> entries;
  if (includeModelRestriction && !p.UniqueCameraModelRestriction().empty())
    entries.push_back(text_entry(tcUniqueCameraModel, p.UniqueCameraModelRestriction()));
  if (p.HasColorMatrix1()) entries.push_back(matrix_entry(tcColorMatrix1, p.ColorMatrix1()));
  if (p.HasColorMatrix2()) entries.push_back(matrix_entry(tcColorMatrix2, p.ColorMatrix2()));
  // Written even when there is no first colour matrix, while the second illuminant appears only
  // along with its matrix.
  entries.push_back(
      short_entry(tcCalibrationIlluminant1, static_cast<uint16_t>(p.CalibrationIlluminant1())));
  if (p.HasColorMatrix2())
    entries.push_back(
        short_entry(tcCalibrationIlluminant2, static_cast<uint16_t>(p.CalibrationIlluminant2())));
  if (!p.Name().empty()) entries.push_back(text_entry(tcProfileName, p.Name()));
  // Both hue/saturation tables share one dimensions entry, taken from the first table when it is
  // valid and otherwise from the second.
  const dng_hue_sat_map& map = p.HueSatDeltas1().IsValid() ? p.HueSatDeltas1() : p.HueSatDeltas2();
  if (map.IsValid()) {
    entries.push_back(dims_entry(tcProfileHueSatMapDims, map));
    if (p.HueSatDeltas1().IsValid())
      entries.push_back(table_entry(tcProfileHueSatMapData1, p.HueSatDeltas1()));
    // A second table whose number of deltas differs from the shared one is left out. When only the
    // second is valid, it is compared with itself and so is written.
    if (p.HueSatDeltas2().IsValid() && p.HueSatDeltas2().DeltasCount() == map.DeltasCount())
      entries.push_back(table_entry(tcProfileHueSatMapData2, p.HueSatDeltas2()));
  }
  if (!p.ToneCurve().empty()) entries.push_back(float_entry(tcProfileToneCurve, p.ToneCurve()));
  entries.push_back(long_entry(tcProfileEmbedPolicy, {p.EmbedPolicy()}));
  if (!p.Copyright().empty()) entries.push_back(text_entry(tcProfileCopyright, p.Copyright()));
  if (p.HasForwardMatrix1())
    entries.push_back(matrix_entry(tcForwardMatrix1, p.ForwardMatrix1()));
  if (p.HasForwardMatrix2())
    entries.push_back(matrix_entry(tcForwardMatrix2, p.ForwardMatrix2()));
  if (p.LookTable().IsValid()) {
    entries.push_back(dims_entry(tcProfileLookTableDims, p.LookTable()));
    entries.push_back(table_entry(tcProfileLookTableData, p.LookTable()));
  }
  // Linear is the DNG default for both encodings, so a reader that finds no tag assumes it.
  if (p.HueSatMapEncoding() != encoding_Linear)
    entries.push_back(long_entry(tcProfileHueSatMapEncoding, {p.HueSatMapEncoding()}));
  if (p.LookTableEncoding() != encoding_Linear)
    entries.push_back(long_entry(tcProfileLookTableEncoding, {p.LookTableEncoding()}));
  // A denominator of 0 makes no usable fraction, so it stands for an absent offset. A numerator of
  // 0 over a nonzero denominator is still written.
  if (p.BaselineExposureOffsetD() != 0) {
    Entry e{tcBaselineExposureOffset, static_cast<uint16_t>(ttSRational), 1, {}};
    put32(e.value, static_cast<uint32_t>(p.BaselineExposureOffsetN()));
    put32(e.value, static_cast<uint32_t>(p.BaselineExposureOffsetD()));
    entries.push_back(e);
  }
  if (p.DefaultBlackRender() != defaultBlackRender_Auto)
    entries.push_back(long_entry(tcDefaultBlackRender, {p.DefaultBlackRender()}));
  return entries;
}

}  // namespace

std::vector<uint8_t> WriteExtendedColorProfile(const dng_camera_profile& profile,
                                               bool includeModelRestriction) {
  constexpr uint32_t kDirectoryOffset = 8;
  const std::vector<Entry> entries = profile_entries(profile, includeModelRestriction);
  std::vector<uint8_t> out;
  put16(out, 0x4949);
  put16(out, kDCPMagic);
  put32(out, kDirectoryOffset);
  // At most 20 entries are ever pushed, so the count fits in 16 bits.
  put16(out, static_cast<uint16_t>(entries.size()));
  // Offsets count from the start of the file, and the directory's size is known beforehand: 2
  // bytes of count, 12 per entry, 4 for the next-directory link. Ten entries put the first long
  // value at 8 + 2 + 120 + 4 = 134. This lets one pass write the entries and collect their data.
  uint64_t dataOffset = kDirectoryOffset + 2 + 12 * entries.size() + 4;
  std::vector<uint8_t> data;
  for (const Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    // TIFF keeps values of up to 4 bytes in the entry itself, in place of an offset. They are
    // left-aligned and zero-padded: the short 21 becomes the bytes 21, 0, 0, 0.
    if (e.value.size() <= 4) {
      std::vector<uint8_t> inline_value = e.value;
      inline_value.resize(4, 0);
      out.insert(out.end(), inline_value.begin(), inline_value.end());
      continue;
    }
    const uint64_t at = dataOffset + data.size();
    if (at > UINT32_MAX) ThrowOverflow("Camera profile too large");
    put32(out, static_cast<uint32_t>(at));
    data.insert(data.end(), e.value.begin(), e.value.end());
    // Pads to an even length so that the next value starts on an even offset, as TIFF requires;
    // dataOffset is itself even. The pad byte is not part of the entry's count.
    if (data.size() % 2 != 0) data.push_back(0);
  }
  put32(out, 0);  // no next directory
  // The data must follow the next-directory link directly, since the offsets already written
  // assume it.
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
