/*
 * Sorts one IFD entry at a time to the code that decodes it and stores the result in the image
 * record. handle_dng_tag is the way in: it offers the entry to the Nikon lens correction reader,
 * then to handle_record_tag for tags that belong in the DNG record, then to its own switch for the
 * rest, and its result says whether the tag was taken. Readers share state through the pass, such
 * as the CFA lists and the mark that turns white level and crop tags into Sony data. Some values
 * stay as first read while others are replaced, so the order of entries matters.
 */
#include "rawdecoder/tiff/dng_tags.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/stored_tags.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/cfa_pattern.h"
#include "rawdecoder/tiff/dng_opcodes.h"
#include "rawdecoder/tiff/dng_profiles.h"
#include "rawdecoder/tiff/nikon_lens_correction.h"

namespace {

constexpr uint16_t kFirstDngRangeTag = 0xC5D8;
constexpr uint16_t kLastDngRangeTag = 0xCD2C;

// EXIF light sources that stand in for a missing or out-of-range calibration illuminant.
constexpr uint16_t kStandardLightA = 17;
constexpr uint16_t kD65 = 21;
constexpr uint16_t kD50 = 23;
constexpr uint16_t kFirstInvalidIlluminant = 256;

constexpr uint32_t kFiltersStaggered = 0x49494949;
constexpr uint32_t kPlaneColorsMax = 4;

template <class Rational>
std::vector<Rational> read_pairs(const IfdPass& pass, const IfdEntry& entry, uint64_t count) {
  // The count is 64 bits wide, so doubling a 32-bit entry count cannot wrap. The number of pairs
  // follows the words actually returned: five words make two pairs and the odd one is dropped.
  const std::vector<uint32_t> words = pass.entry_integers(entry, 2 * count, false);
  std::vector<Rational> pairs(words.size() / 2);
  for (size_t i = 0; i < pairs.size(); ++i) {
    // The casts take the field types of the rational, so one template serves both kinds:
    // 0xFFFFFFFF stays 4294967295 in a _TIFFRational and becomes -1 in a _TIFFSRational.
    pairs[i] = {static_cast<decltype(Rational::numerator)>(words[2 * i]),
                static_cast<decltype(Rational::denominator)>(words[2 * i + 1])};
  }
  return pairs;
}

// `N` RATIONALs at the offset, zero where the file ends.
template <size_t N>
std::array<_TIFFRational, N> rationals_at_offset(const IfdPass& pass, const IfdEntry& entry) {
  uint32_t words[2 * N];
  pass.read_longs(entry, words);
  std::array<_TIFFRational, N> values;
  for (size_t i = 0; i < N; ++i) values[i] = {words[2 * i], words[2 * i + 1]};
  return values;
}

// Each value keeps its low 16 bits, so 70000 would become 4464. The braces pick the vector's
// iterator-range constructor, since iterators do not convert to uint16_t.
std::vector<uint16_t> narrowed(const std::vector<uint32_t>& values) {
  return {values.begin(), values.end()};
}

// A text of at most `max_chars` characters read as one line, in place for counts below 5.
std::string_view entry_line(const IfdPass& pass, const IfdEntry& entry, uint64_t max_chars,
                            std::vector<uint8_t>& storage) {
  // The caller supplies the storage because the bytes must outlive this call for the returned view
  // to be usable.
  storage = pass.entry_bytes(entry, max_chars, entry.count < 5);
  return line_text(storage, max_chars);
}

void read_dng_version(IfdPass& pass, const IfdEntry& entry) {
  const uint8_t* v = entry.value;
  pass.info->dng.dng_version = static_cast<int32_t>(uint32_t{v[0]} << 24 | uint32_t{v[1]} << 16 |
                                                    uint32_t{v[2]} << 8 | v[3]);
  // Having this record is what marks the file as a DNG for readers that test dng_img_data, such as
  // those of the camera model, the opcode lists and the private data.
  dng_image_data_for_writing(pass.info);
}

void read_unique_camera_model(IfdPass& pass, const IfdEntry& entry) {
  // The record is not made here: without an earlier tag that created it, the model name is passed
  // over.
  _DNG_ImageData* data = pass.info->dng.dng_img_data;
  if (data == nullptr) return;
  std::vector<uint8_t> storage;
  std::string_view text = entry_line(pass, entry, entry.count, storage);
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    // Trailing spaces, NULs and the codes 9 to 13 (tab to carriage return) are cut. The unsigned
    // type keeps bytes above 127 from comparing as negative and being cut with them. A text of
    // nothing but such characters ends up empty.
    if (last != ' ' && last != '\0' && (last < 9 || last > 13)) break;
    text.remove_suffix(1);
  }
  replace_text(data->unique_camera_model, text);
}

void read_cfa_plane_color(IfdPass& pass, const IfdEntry& entry) {
  // More than four planes cannot be named by the 2-bit numbers in filters, so the rest of a longer
  // list is ignored.
  const uint32_t planes = std::min(entry.count, kPlaneColorsMax);
  pass.info->colors = static_cast<int32_t>(planes);
  std::vector<uint8_t> codes = pass.entry_bytes(entry, planes, entry.count <= kPlaneColorsMax);
  // Codes the file does not hold become 0, so no plane keeps a code from an earlier list.
  codes.resize(planes);
  std::copy(codes.begin(), codes.end(), pass.cfa.plane_colors);
  // The pattern may have been read before this list, so filters is worked out again. Plane colours
  // 0, 1, 2 with pattern 0, 1, 1, 2 give 0x94 for four cells and 0x94949494 in all.
  apply_cfa_pattern_to_filters(pass);
}

void read_cfa_layout(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  data->cfa_layout = pass.short_value(entry);
  if (data->cfa_layout == 2) {
    pass.info->fuji.fuji_width = 1;
    // This replaces what the CFA pattern gave. It holds because CFALayout (50711) follows
    // CFAPlaneColor (50710) in ascending tag order; a pattern or plane list handled afterwards
    // would compute filters again.
    pass.info->filters = kFiltersStaggered;
  }
}

void read_linearization_table(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  const std::vector<uint16_t> table = narrowed(pass.entry_integers(entry, entry.count, true));
  if (replace_padded_copy(data->linearization_table, std::span<const uint16_t>(table))) {
    // The count is taken from the values read and not from the entry, so it matches a table cut
    // short by the end of the file.
    data->linearization_table_count = static_cast<uint32_t>(table.size());
  } else {
    data->linearization_table_count = 0;
  }
}

// The first BlackLevel of the file stays. The count is that of the values held; an entry whose
// type holds no values (or whose values lie outside the file) keeps its count and no array.
void read_black_level(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  // A nonzero count is the mark that an earlier entry was taken, which is why an entry of no
  // values must not get past this line.
  if (entry.count == 0 || data->black_level_count != 0) return;
  data->black_level_count = entry.count;
  uint64_t held = 0;
  switch (entry.type) {
    case kTiffShort: {
      const std::vector<uint16_t> values = narrowed(pass.entry_integers(entry, entry.count, true));
      held = values.size();
      // An empty read leaves the slot alone, so the test for a stored array below still tells
      // whether there are values.
      if (held > 0) replace_padded_copy(data->black_level_short, std::span(values));
      break;
    }
    case kTiffLong:
    case kTiffSignedLong: {
      const std::vector<uint32_t> values = pass.entry_integers(entry, entry.count, false);
      held = values.size();
      if (held > 0) replace_padded_copy(data->black_level_long, std::span(values));
      break;
    }
    case kTiffRational: {
      const std::vector<_TIFFRational> values = read_rationals(pass, entry, entry.count);
      held = values.size();
      if (held > 0) replace_padded_copy(data->black_level_rational, std::span(values));
      break;
    }
    default:
      break;
  }
  const bool stored = data->black_level_short != nullptr || data->black_level_long != nullptr ||
                      data->black_level_rational != nullptr;
  // An entry that claims 8 values of which the file holds 6 ends with a count of 6.
  if (stored) data->black_level_count = static_cast<uint32_t>(held);
}

void read_black_level_delta(IfdPass& pass, const IfdEntry& entry, uint32_t& count,
                            _TIFFSRational*& deltas) {
  const std::vector<_TIFFSRational> values = read_srationals(pass, entry, entry.count);
  // Count and array change together, and unlike BlackLevel a later entry replaces an earlier one.
  count = replace_padded_copy(deltas, std::span(values)) ? static_cast<uint32_t>(values.size()) : 0;
}

void read_white_level(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // Under this mark the tag is Sony's: a single SHORT is the white level, any other form is
  // ignored, and no DNG record is made.
  if (pass.sony_7000_mark) {
    if (entry.type == kTiffShort && entry.count == 1)
      info->sony.sony_white = pass.short_value(entry);
    return;
  }
  _DNG_ImageData* data = dng_image_data_for_writing(info);
  if (data == nullptr) return;
  data->white_level_count = entry.count;
  if (entry.count > std::size(data->white_level)) return;
  const std::vector<uint32_t> values =
      pass.entry_integers(entry, entry.count, entry.type == kTiffShort);
  // Clearing first means that values lying past the end of the file read as 0 and not as those of
  // an earlier entry.
  std::fill_n(data->white_level, entry.count, 0u);
  std::copy(values.begin(), values.end(), data->white_level);
}

// DefaultCropOrigin and DefaultCropSize: two LONGs at the offset, two SHORTs in place, or two
// RATIONALs at the offset, whose quotient each caller takes by its own rule.
struct CropPair {
  // Needed because the callers' special rules for zero or negative parts apply to stored RATIONALs
  // and not to integers.
  bool rational;
  std::array<_TIFFRational, 2> values;  // integers as value / 1
};

CropPair read_crop_pair(const IfdPass& pass, const IfdEntry& entry) {
  if (entry.type == kTiffLong) {
    uint32_t longs[2];
    pass.read_longs(entry, longs);
    // With a denominator of 1 an integer passes through quotient_or_zero unchanged, which lets
    // read_sony_crop treat all forms alike.
    return {false, {{{longs[0], 1}, {longs[1], 1}}}};
  }
  if (entry.type == kTiffShort) {
    const auto [first, second] = pass.short_pair(entry);
    return {false, {{{first, 1}, {second, 1}}}};
  }
  // Every type other than LONG and SHORT is read this way.
  return {true, rationals_at_offset<2>(pass, entry)};
}

uint32_t quotient_or_zero(const _TIFFRational& value) {
  // The division drops the fraction, so 7/2 gives 3, and an undefined quotient counts as 0.
  return value.denominator != 0 ? value.numerator / value.denominator : 0;
}

// Sony raws borrow the two crop tags for their own crop, given as origin and size.
void read_sony_crop(IfdPass& pass, const IfdEntry& entry, bool size) {
  const CropPair crop = read_crop_pair(pass, entry);
  _QVImageInfo* info = pass.info;
  if (size) {
    // The right and bottom fields receive the width and height themselves, not a distance from the
    // edge. They are cut to 16 bits, so 71536 becomes 6000, while the origin below is kept whole.
    info->geometry.camera_crop_right_trim =
        static_cast<int32_t>(quotient_or_zero(crop.values[0]) & 0xFFFF);
    info->geometry.camera_crop_bottom_trim =
        static_cast<int32_t>(quotient_or_zero(crop.values[1]) & 0xFFFF);
  } else {
    info->geometry.camera_crop_left_trim = static_cast<int32_t>(quotient_or_zero(crop.values[0]));
    info->geometry.camera_crop_top_trim = static_cast<int32_t>(quotient_or_zero(crop.values[1]));
  }
}

void read_default_crop_origin(IfdPass& pass, const IfdEntry& entry) {
  if (pass.sony_7000_mark) return read_sony_crop(pass, entry, false);
  _DNG_ImageData* data = dng_image_data_for_writing(pass.info);
  if (data == nullptr) return;
  const CropPair crop = read_crop_pair(pass, entry);
  uint32_t origin[2];
  for (int i = 0; i < 2; ++i) {
    const _TIFFRational& value = crop.values[i];
    // The parts are judged as signed although they are stored unsigned: a numerator of 0xFFFFFFFF
    // counts as -1 and gives an origin of 0 instead of a huge one.
    const bool positive =
        static_cast<int32_t>(value.numerator) >= 1 && static_cast<int32_t>(value.denominator) >= 1;
    // Integers are taken as stored; a RATIONAL of 17/2 gives 8, and one with a part below 1 gives
    // 0.
    origin[i] = !crop.rational ? value.numerator : positive ? quotient_or_zero(value) : 0;
  }
  data->default_crop_origin_h = origin[0];
  data->default_crop_origin_v = origin[1];
}

void read_default_crop_size(IfdPass& pass, const IfdEntry& entry) {
  if (pass.sony_7000_mark) return read_sony_crop(pass, entry, true);
  _DNG_ImageData* data = dng_image_data_for_writing(pass.info);
  if (data == nullptr) return;
  const CropPair crop = read_crop_pair(pass, entry);
  uint32_t* size[2] = {&data->default_crop_size_h, &data->default_crop_size_v};
  for (int i = 0; i < 2; ++i) {
    const _TIFFRational& value = crop.values[i];
    // Unlike the origin, a RATIONAL size with a zero part leaves the field as it was, so a size
    // already read is not wiped out. Each direction is decided by itself.
    if (!crop.rational) {
      *size[i] = value.numerator;
    } else if (value.numerator != 0 && value.denominator != 0) {
      *size[i] = value.numerator / value.denominator;
    }
  }
}

void read_as_shot_neutral(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  // One entry gives one form; the other form of an earlier entry goes with it.
  if (entry.type == kTiffShort) {
    const std::vector<uint16_t> values = narrowed(pass.entry_integers(entry, entry.count, true));
    store_dng_balance(data->as_shot_neutral_short, values);
    release_block(data->as_shot_neutral);
  } else {
    // Any type but SHORT is read as RATIONALs.
    store_dng_balance(data->as_shot_neutral, read_rationals(pass, entry, entry.count));
    release_block(data->as_shot_neutral_short);
  }
}

void read_camera_serial_number(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // A serial number found earlier, from whatever source, wins over this tag.
  if (info->metadata.serial_number != nullptr) return;
  std::vector<uint8_t> storage;
  // The count of a TIFF text includes its closing NUL, so a count of 9 leaves 8 characters. The
  // test for 0 keeps the subtraction from wrapping round to a huge length.
  const uint64_t max_chars = entry.count > 0 ? entry.count - uint64_t{1} : 0;
  replace_text(info->metadata.serial_number, entry_line(pass, entry, max_chars, storage));
}

void read_lens_info(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // Index 1 is the denominator, and a nonzero one means that a focal length is already known.
  // Either of the two is enough to keep the whole earlier set.
  if (info->metadata.min_focal_length[1] != 0 || info->metadata.max_focal_length[1] != 0) return;
  uint32_t values[8];
  pass.read_longs(entry, values);
  // The order must match the tag's four RATIONALs: shortest and longest focal length, then the
  // smallest f-number at each. Words 0 and 1 go to the first field, words 6 and 7 to the last.
  uint32_t* fields[4] = {info->metadata.min_focal_length, info->metadata.max_focal_length,
                         info->metadata.min_focal_length_aperture,
                         info->metadata.max_focal_length_aperture};
  for (int i = 0; i < 4; ++i) std::copy_n(values + 2 * i, 2, fields[i]);
}

void read_canon_slices(IfdPass& pass, const IfdEntry& entry) {
  // Six bytes are three SHORTs. The values go to the Canon part of the record, so a CR2 file gets
  // no DNG record from this tag.
  ByteReader slices = pass.data_reader(entry, 6);
  for (uint16_t& slice : pass.info->canon.cr2_slice) slice = slices.u16();
}

void read_calibration_illuminant(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data,
                                 bool second) {
  const uint16_t code = pass.short_value(entry);
  const bool valid = code != 0 && code < kFirstInvalidIlluminant;
  if (!second) {
    // D50 doubles as the sign of a missing first illuminant, which the handling of the second one
    // looks for.
    data->calibration_illuminant1 = valid ? code : kD50;
    return;
  }
  // This relies on the first illuminant being handled before the second, as ascending tag order
  // has it. Codes 0 and 0 give 23 for the first, then 21 for the second, and the first is changed
  // to 17. Codes 21 and 0 give 21 for both.
  data->calibration_illuminant2 = valid ? code : kD65;
  // Two missing illuminants make the usual tungsten and daylight pair.
  if (!valid && data->calibration_illuminant1 == kD50)
    data->calibration_illuminant1 = kStandardLightA;
}

void read_active_area(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  uint32_t area[4];
  if (entry.type == kTiffLong) {
    pass.read_longs(entry, area);
  } else if (entry.type == kTiffShort) {
    // Four SHORTs take 8 bytes, more than the 4 of an entry's value field, so they are read
    // through the entry's data and not in place.
    ByteReader shorts = pass.data_reader(entry, 8);
    for (uint32_t& side : area) side = shorts.u16();
  } else {
    // Leaving before the record is touched keeps the earlier area when the type is neither LONG
    // nor SHORT.
    return;
  }
  data->active_area_top = area[0];
  data->active_area_left = area[1];
  data->active_area_bottom = area[2];
  data->active_area_right = area[3];
}

void read_default_user_crop(IfdPass& pass, const IfdEntry& entry, _DNG_ImageData* data) {
  // The count must be exactly 4 because the read below takes four RATIONALs whatever the entry
  // says.
  if (entry.count != 4 || entry.type != kTiffRational) return;
  const std::array<_TIFFRational, 4> crop = rationals_at_offset<4>(pass, entry);
  data->default_user_crop_top = crop[0];
  data->default_user_crop_left = crop[1];
  data->default_user_crop_bottom = crop[2];
  data->default_user_crop_right = crop[3];
}

// Tags that fill the DNG tag record, which they make when the file has none yet. Returns false
// for a tag of the range that does not.
constexpr StoredTag<_DNG_ImageData> kStoredDngTags[] = {
    {TiffTag::kBaselineExposure, &_DNG_ImageData::baseline_exposure},
    {TiffTag::kBaselineNoise, &_DNG_ImageData::baseline_noise},
    {TiffTag::kBaselineSharpness, &_DNG_ImageData::baseline_sharpness},
    {TiffTag::kBayerGreenSplit, &_DNG_ImageData::bayer_green_split, StoredValue::kLong},
    {TiffTag::kLinearResponseLimit, &_DNG_ImageData::linear_response_limit},
    {TiffTag::kChromaBlurRadius, &_DNG_ImageData::chroma_blur_radius},
    {TiffTag::kAntiAliasStrength, &_DNG_ImageData::anti_alias_strength},
    {TiffTag::kShadowScale, &_DNG_ImageData::shadow_scale},
};

// Tags kept in the DNG record, which the first of them creates.
bool handle_record_tag(IfdPass& pass, const IfdEntry& entry) {
  if (lists_tag<_DNG_ImageData>(kStoredDngTags, entry.tiff_tag())) {
    if (_DNG_ImageData* data = dng_image_data_for_writing(pass.info)) {
      store_listed_tag<_DNG_ImageData>(pass, entry, kStoredDngTags, data);
    }
    // The tag counts as handled even when the record could not be made, so no other reader is
    // tried.
    return true;
  }
  // This switch decides membership alone, so that a tag from outside the list does not create a
  // DNG record. The switch below does the reading. A new tag must go into both: named only here it
  // would be swallowed unread, named only below it would not be reached.
  switch (entry.tiff_tag()) {
    case TiffTag::kCfaLayout:
    case TiffTag::kLinearizationTable:
    case TiffTag::kBlackLevelRepeatDim:
    case TiffTag::kBlackLevel:
    case TiffTag::kBlackLevelDeltaH:
    case TiffTag::kBlackLevelDeltaV:
    case TiffTag::kDefaultScale:
    case TiffTag::kColorMatrix1:
    case TiffTag::kColorMatrix2:
    case TiffTag::kCameraCalibration1:
    case TiffTag::kCameraCalibration2:
    case TiffTag::kAnalogBalance:
    case TiffTag::kAsShotNeutral:
    case TiffTag::kAsShotWhiteXy:
    case TiffTag::kCalibrationIlluminant1:
    case TiffTag::kCalibrationIlluminant2:
    case TiffTag::kBestQualityScale:
    case TiffTag::kActiveArea:
    case TiffTag::kColorimetricReference:
    case TiffTag::kDefaultUserCrop:
      break;
    default:
      return false;
  }
  _DNG_ImageData* data = dng_image_data_for_writing(pass.info);
  if (data == nullptr) return true;
  switch (entry.tiff_tag()) {
    case TiffTag::kCfaLayout:
      read_cfa_layout(pass, entry, data);
      break;
    case TiffTag::kLinearizationTable:
      read_linearization_table(pass, entry, data);
      break;
    case TiffTag::kBlackLevelRepeatDim: {  // rows, columns
      const std::array<uint16_t, 2> dims = pass.short_pair(entry);
      std::copy(dims.begin(), dims.end(), data->black_level_repeat_dim);
      break;
    }
    case TiffTag::kBlackLevel:
      read_black_level(pass, entry, data);
      break;
    case TiffTag::kBlackLevelDeltaH:
      read_black_level_delta(pass, entry, data->black_level_delta_h_count,
                             data->black_level_delta_h);
      break;
    case TiffTag::kBlackLevelDeltaV:
      read_black_level_delta(pass, entry, data->black_level_delta_v_count,
                             data->black_level_delta_v);
      break;
    case TiffTag::kDefaultScale: {
      const std::array<_TIFFRational, 2> scale = rationals_at_offset<2>(pass, entry);
      data->default_scale_h = scale[0];
      data->default_scale_v = scale[1];
      break;
    }
    case TiffTag::kColorMatrix1:
      store_dng_matrix(data->color_matrix1, read_srationals(pass, entry, entry.count));
      break;
    case TiffTag::kColorMatrix2:
      store_dng_matrix(data->color_matrix2, read_srationals(pass, entry, entry.count));
      break;
    case TiffTag::kCameraCalibration1:
      store_dng_matrix(data->camera_calibration1, read_srationals(pass, entry, entry.count));
      break;
    case TiffTag::kCameraCalibration2:
      store_dng_matrix(data->camera_calibration2, read_srationals(pass, entry, entry.count));
      break;
    case TiffTag::kAnalogBalance:
      store_dng_balance(data->analog_balance, read_rationals(pass, entry, entry.count));
      break;
    case TiffTag::kAsShotNeutral:
      read_as_shot_neutral(pass, entry, data);
      break;
    case TiffTag::kAsShotWhiteXy: {
      const std::array<_TIFFRational, 2> white = rationals_at_offset<2>(pass, entry);
      data->as_shot_white_x = white[0];
      data->as_shot_white_y = white[1];
      break;
    }
    case TiffTag::kCalibrationIlluminant1:
    case TiffTag::kCalibrationIlluminant2:
      read_calibration_illuminant(pass, entry, data,
                                  entry.tiff_tag() == TiffTag::kCalibrationIlluminant2);
      break;
    case TiffTag::kBestQualityScale:
      if (entry.type == kTiffRational && entry.count == 1) {
        data->best_quality_scale = rationals_at_offset<1>(pass, entry)[0];
      }
      break;
    case TiffTag::kActiveArea:
      read_active_area(pass, entry, data);
      break;
    case TiffTag::kColorimetricReference:
      data->colorimetric_reference = pass.short_value(entry);
      // A copy kept outside the DNG record, for code that asks without going through that record.
      pass.info->dng.is_dng_output_referred = data->colorimetric_reference;
      break;
    case TiffTag::kDefaultUserCrop:
      read_default_user_crop(pass, entry, data);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// The template behind these two functions is local to this source file, so they are how other
// files read pairs. The result may be shorter than count when the file ends early.
std::vector<_TIFFRational> read_rationals(const IfdPass& pass, const IfdEntry& entry,
                                          uint64_t count) {
  return read_pairs<_TIFFRational>(pass, entry, count);
}

std::vector<_TIFFSRational> read_srationals(const IfdPass& pass, const IfdEntry& entry,
                                            uint64_t count) {
  return read_pairs<_TIFFSRational>(pass, entry, count);
}

bool handle_dng_tag(IfdPass& pass, const IfdEntry& entry) {
  // Tested ahead of the range because ProfileGainTableMap is 0xCD2D, one past the last tag of the
  // range.
  if (entry.tiff_tag() == TiffTag::kProfileGainTableMap) {
    read_profile_gain_table_map(pass, entry);
    return true;
  }
  // False hands the entry back to the caller as one that is not dealt with here.
  if (entry.tag < kFirstDngRangeTag || entry.tag > kLastDngRangeTag) return false;
  // This reader comes first, so a tag it claims does not reach the DNG readers and creates no DNG
  // record here.
  if (read_nikon_lens_correction(pass, entry)) return true;
  if (handle_record_tag(pass, entry)) return true;
  switch (entry.tiff_tag()) {
    case TiffTag::kDngVersion:
      read_dng_version(pass, entry);
      break;
    case TiffTag::kUniqueCameraModel:
      read_unique_camera_model(pass, entry);
      break;
    case TiffTag::kCfaPlaneColor:
      read_cfa_plane_color(pass, entry);
      break;
    case TiffTag::kWhiteLevel:
      read_white_level(pass, entry);
      break;
    case TiffTag::kDefaultCropOrigin:
      read_default_crop_origin(pass, entry);
      break;
    case TiffTag::kDefaultCropSize:
      read_default_crop_size(pass, entry);
      break;
    case TiffTag::kCameraSerialNumber:
      read_camera_serial_number(pass, entry);
      break;
    case TiffTag::kLensInfo:
      read_lens_info(pass, entry);
      break;
    case TiffTag::kDngPrivateData:
      read_dng_private_data(pass, entry);
      break;
    case TiffTag::kRawImageSegmentation:
      read_canon_slices(pass, entry);
      break;
    case TiffTag::kAsShotIccProfile:
      read_as_shot_icc_profile(pass, entry);
      break;
    case TiffTag::kAsShotPreProfileMatrix:
      // The as-shot matrix takes slot 2 and the current one slot 1, the same numbering as the ICC
      // profile slots.
      read_pre_profile_matrix(pass, entry, pass.info->colour.embedded_pre_profile_matrix2);
      break;
    case TiffTag::kCurrentPreProfileMatrix:
      read_pre_profile_matrix(pass, entry, pass.info->colour.embedded_pre_profile_matrix1);
      break;
    case TiffTag::kOpcodeList1:
    case TiffTag::kOpcodeList2:
    case TiffTag::kOpcodeList3:
      read_opcode_list(pass, entry);
      break;
    default:
      // Other DNG tags (and C5D8, C5D9, C5E0, which are no DNG tags) are passed over.
      break;
  }
  // From here on the whole range counts as handled, including tags that no case names.
  return true;
}
