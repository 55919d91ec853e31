/*
 * Fills the image record from a CIFF heap, whose last four bytes give the place of its directory.
 * read_heap walks the directory in stored order, and read_entry either stores a value, hands the
 * data to a reader or goes back into read_heap for a nested heap. Order matters: each heap takes
 * its colour masks from the model name known when it is entered, and its colour entries see the
 * white-balance index only if the shot information came earlier in the same directory. Findings
 * are shared by all nesting levels.
 */
#include "rawdecoder/identify/ciff_heap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string_view>

#include "rawdecoder/identify/ciff_color_data.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The types from 0x5029 on have no data elsewhere in the heap: read_entry takes their value from
// the entry's length field.
enum CiffEntry : uint16_t {
  kMakeModel = 0x080A,
  kFirmware = 0x080B,
  kOwner = 0x0810,
  kShotInfo = 0x102A,
  kCameraSettings = 0x102D,
  kSensorInfo = 0x1031,
  kCustomFunctions = 0x1033,
  kCaptureTime = 0x180E,
  kImageInfo = 0x1810,
  kDecoderTable = 0x1835,
  kRawData = 0x2005,
  kPreview = 0x2007,
  kFocalLength = 0x5029,
  kSerialNumber = 0x580B,
  kCaptureTimeInPlace = 0x580E,
  kFlashUsed = 0x5813,
  kExposureValue = 0x5814,
};

constexpr uint32_t kMaxEntries = 100;
// A two-byte type, a four-byte length and a four-byte offset.
constexpr uint32_t kEntryBytes = 10;
// Heaps nest two or three deep in real files; a heap naming an ancestor stops here.
constexpr int kMaxNesting = 8;
// Both text sizes count the terminator, so a serial number keeps ten characters and "One-shot AF",
// with eleven, just fits its buffer.
constexpr uint32_t kSerialTextBytes = 11;
constexpr uint32_t kFocusModeTextBytes = 12;

template <class T>
struct Lookup {
  int32_t key;
  T value;
};

// The value `key` maps to in `table`, or none.
template <class T, size_t N>
const T* look_up(const Lookup<T> (&table)[N], int32_t key) {
  for (const auto& row : table) {
    if (row.key == key) return &row.value;
  }
  // Null is distinct from a stored 0, so a caller can leave the record's field as it was.
  return nullptr;
}

// Values from exponents stored in the file, which may lie far outside 32 bits.
uint32_t saturated_u32(double value) {
  constexpr double kLargest = 4294967295.0;
  // Written as a negation so that NaN gives 0 too; converting NaN or an out-of-range double to an
  // integer is undefined.
  if (!(value > 0)) return 0;
  return value >= kLargest ? UINT32_MAX : static_cast<uint32_t>(value);
}

void read_names(_QVImageInfo* info, int64_t data) {
  ByteReader in = file_reader_at(info, data, info->order);
  std::memset(info->metadata.make, 0, kNameTextSize);
  in.read_bytes(info->metadata.make, kNameTextSize);
  info->metadata.make[kNameTextSize - 1] = '\0';
  // The model follows the make's terminator: after "Canon" it starts at byte 6.
  in.seek(std::strlen(info->metadata.make) + 1);
  std::memset(info->metadata.model, 0, kNameTextSize);
  in.read_bytes(info->metadata.model, kNameTextSize);
  info->metadata.model[kNameTextSize - 1] = '\0';
}

// One text line (newline kept, as a stdio line read keeps it) of at most length - 1 characters.
void read_line_text(_QVImageInfo* info, int64_t data, uint32_t length, char*& slot) {
  const std::span<const uint8_t> file = file_view(info);
  if (length == 0 || data < 0 || static_cast<uint64_t>(data) >= file.size()) return;
  // The checks above keep both subtractions from wrapping. A length of 32 with 10 bytes left in
  // the file gives 10.
  const uint64_t available = std::min<uint64_t>(length - 1, file.size() - uint64_t(data));
  std::string_view text(reinterpret_cast<const char*>(file.data() + data), available);
  // Without a zero byte, find gives npos, which min turns into the whole length.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  if (const size_t end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end + 1);
  replace_text(slot, text);
}

// Speeds, apertures and times are stored as exponents of two in steps of 1/32, and become
// fractions here. The white-balance index goes both to the record and to the heap's state.
void read_shot_info(_QVImageInfo* info, int64_t data, CiffHeapState* heap) {
  static constexpr Lookup<uint16_t> kWhiteBalance[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {14, 1}, {17, 1}};
  static constexpr Lookup<uint16_t> kLightSource[] = {
      {0, 0}, {1, 1}, {2, 10}, {3, 3}, {4, 2}, {5, 4}, {6, 0}, {7, 0}, {8, 11}, {9, 0}, {14, 12}, {17, 0}};
  constexpr double kLn2 = std::numbers::ln2;
  ByteReader in = file_reader_at(info, data + 4, info->order);
  const int16_t iso = in.s16();
  in.skip(2);
  const int16_t aperture = in.s16();
  const int16_t shutter = in.s16();
  const int16_t bias = in.s16();
  int32_t wb = in.u16();
  info->metadata.aperture[0] = static_cast<uint32_t>(aperture);
  info->metadata.aperture[1] = 32;
  info->metadata.shutter_speed[0] = shutter;
  info->metadata.shutter_speed[1] = 32;
  // The time is 2^(-shutter/32) seconds in thousandths: 160 gives 2^-5, or 31.25, stored as
  // 31/1000.
  info->metadata.exposure_time[0] = saturated_u32(std::exp(shutter * -0.03125 * kLn2) * 1000 + 0.5);
  info->metadata.exposure_time[1] = 1000;
  // The f-number is 2^(aperture/64), since it grows by the square root of two per stop: 128 gives
  // 4000/1000.
  info->metadata.f_number[0] = saturated_u32(std::exp(aperture / 32.0 * kLn2 * 0.5) * 1000 + 0.5);
  info->metadata.f_number[1] = 1000;
  if (wb >= 18) wb = 0;
  if (const uint16_t* balance = look_up(kWhiteBalance, wb)) {
    info->metadata.white_balance = *balance;
    // Dereferenced unchecked because both tables list the same keys; a key added to one must be
    // added to the other.
    info->metadata.light_source = *look_up(kLightSource, wb);
  }
  info->canon.canon_wb_index = wb;
  const bool custom_is_seven =
      model_is(info, {"Canon EOS DIGITAL REBEL", "Canon EOS 300D DIGITAL"});
  // Only the heap's copy changes from 6 to 7 on these models; the record keeps 6.
  heap->wb_index = wb == 6 && custom_is_seven ? 7 : wb;
  // An exponent of 160 gives 2^5 * 100 / 32 = 100.
  info->metadata.iso_speed[0] = saturated_u32(std::exp(iso * 0.03125 * kLn2) * 100 * 0.03125 + 0.5);
  double stops = bias * 0.03125;
  const double whole = std::trunc(stops);
  // Thirty-seconds are exact in binary, so the equality tests below are reliable: a bias of 12 is
  // 0.375 and becomes 0.333. The fraction has lost its sign, so the sign is taken from stops: -20
  // becomes -0.666.
  const double fraction = std::fabs(stops - whole);
  // Third stops are stored as 3/8 and 5/8.
  if (fraction == 0.375) stops = stops > 0 ? whole + 0.333 : whole - 0.333;
  if (fraction == 0.625) stops = stops > 0 ? whole + 0.666 : whole - 0.666;
  info->metadata.exposure_bias[0] = static_cast<int32_t>(stops * 1000);
  info->metadata.exposure_bias[1] = 1000;
}

void read_camera_settings(_QVImageInfo* info, int64_t data) {
  static constexpr Lookup<uint16_t> kFlash[] = {{0, 0},  {1, 25}, {2, 1},  {3, 89},
                                                   {4, 9},  {5, 89}, {6, 65}, {16, 32}};
  static constexpr Lookup<uint16_t> kIso[] = {{16, 50},  {17, 100},  {18, 200}, {19, 400},
                                                 {20, 800}, {21, 1600}, {22, 3200}};
  static constexpr Lookup<uint16_t> kMetering[] = {{0, 5}, {1, 3}, {3, 5}, {4, 6}, {5, 2}};
  static constexpr uint16_t kEasyProgram[] = {2, 1, 8, 6, 0, 0, 0, 0, 7, 6};
  static constexpr Lookup<const char*> kFocus[] = {{0, "One-shot AF"},
                                                      {1, "AI Servo AF"},
                                                      {2, "AI Focus AF"},
                                                      {4, "Single"},
                                                      {5, "Continuous"}};
  // (exposure_mode, exposure_program) by exposure mode 1 to 5.
  static constexpr uint16_t kExposureModes[5][2] = {{0, 2}, {0, 4}, {0, 3}, {1, 1}, {0, 5}};
  ByteReader in = file_reader_at(info, data, info->order);
  // Offsets are in bytes from the start of the entry's data, and each read is one 16-bit word.
  auto value_at = [&in](uint64_t at) {
    in.seek(at);
    return in.u16();
  };
  if (const uint16_t* flash = look_up(kFlash, value_at(8))) info->metadata.flash = *flash;
  // A value outside the table, such as 3, is stored as "Manual".
  const char* const* focus = look_up(kFocus, value_at(14));
  char focus_text[kFocusModeTextBytes] = {};
  std::strncpy(focus_text, focus ? *focus : "Manual", sizeof(focus_text) - 1);
  replace_text(info->metadata.focus_mode, focus_text);
  // Codes other than 16 to 22 keep the speed already there. The shot information writes the same
  // field, so the later of the two entries wins.
  if (const uint16_t* iso = look_up(kIso, value_at(32))) info->metadata.iso_speed[0] = *iso;
  if (const uint16_t* metering = look_up(kMetering, value_at(34)))
    info->metadata.metering_mode = *metering;
  const uint16_t exposure = value_at(40);
  // Mode 0 takes its program from the word at 22, with 0 for values of 10 and up. Modes 1 to 5
  // index the pair table from 0, so 4 gives (1, 1); higher modes change neither field.
  if (exposure == 0) {
    const uint16_t easy = value_at(22);
    info->metadata.exposure_mode = 0;
    info->metadata.exposure_program = easy < std::size(kEasyProgram) ? kEasyProgram[easy] : 0;
  } else if (exposure <= 5) {
    info->metadata.exposure_mode = kExposureModes[exposure - 1][0];
    info->metadata.exposure_program = kExposureModes[exposure - 1][1];
  }
  const uint16_t lens = value_at(44);
  // Zero and values with the top bit set are skipped. Otherwise the two bytes are stored apart:
  // 258 gives 1 and 2.
  if (static_cast<int16_t>(lens) > 0) {
    info->metadata.lensID[0] = static_cast<uint8_t>(lens >> 8);
    info->metadata.lensID[1] = static_cast<uint8_t>(lens & 0xFF);
  }
  // The declarators run left to right: the seek to 46 must come first, as the other two words are
  // read from 48 and 50.
  const uint16_t longest = value_at(46), shortest = in.u16(), units = in.u16();
  info->metadata.max_focal_length[0] = longest;
  info->metadata.max_focal_length[1] = units;
  info->metadata.min_focal_length[0] = shortest;
  info->metadata.min_focal_length[1] = units;
  // The focal-length entry sets this denominator as well, so the later entry decides it.
  info->metadata.focal_length[1] = units;
  if (const int16_t max_aperture = static_cast<int16_t>(value_at(52)); max_aperture > 0) {
    info->metadata.max_aperture[0] = static_cast<uint32_t>(max_aperture);
    info->metadata.max_aperture[1] = 32;
  }
  constexpr uint16_t kFlashFired = 0x18;
  // This must follow the flash lookup, whose result it tests and replaces; a flash value of 0
  // stays 0.
  if (value_at(56) == 0 && info->metadata.flash != 0) info->metadata.flash = kFlashFired;
}

void read_sensor_info(_QVImageInfo* info, int64_t data) {
  ByteReader in = file_reader_at(info, data + 2, info->order);
  info->geometry.raw_width = in.u16();
  info->geometry.raw_height = in.u16();
  in.skip(4);
  // The image area's first and last columns and rows, counted from 0.
  info->geometry.left_trim = in.u16();
  info->geometry.top_trim = in.u16();
  // With a raw width of 3152 and a last column of 3143, 8 columns remain on the right.
  info->geometry.right_trim = info->geometry.raw_width - 1 - in.u16();
  info->geometry.bottom_trim = info->geometry.raw_height - 1 - in.u16();
  constexpr int32_t kKeptLeftBorder = 12;
  // The excess of the left trim over the right becomes margin: 72 against 8 gives a margin of 64
  // and a trim of 8.
  if (info->geometry.left_trim > info->geometry.right_trim) {
    info->geometry.left_margin = info->geometry.left_trim - info->geometry.right_trim;
    info->geometry.left_trim = info->geometry.right_trim;
  } else if (info->geometry.left_trim > kKeptLeftBorder) {
    info->geometry.left_margin = kKeptLeftBorder;
    info->geometry.left_trim -= kKeptLeftBorder;
  }
  if (info->geometry.top_trim > info->geometry.bottom_trim) {
    info->geometry.top_margin = info->geometry.top_trim - info->geometry.bottom_trim;
    info->geometry.top_trim = info->geometry.bottom_trim;
  }
  // Only the top and left margins come off; the trims still lie inside the size. A raw width of
  // 3152 with a margin of 64 gives 3088, and trims of 8 on both sides leave 3072.
  info->geometry.height = info->geometry.raw_height - info->geometry.top_margin;
  info->geometry.width = info->geometry.raw_width - info->geometry.left_margin;
}

void read_rotation(_QVImageInfo* info, int64_t data) {
  static constexpr Lookup<uint16_t> kOrientation[] = {{0, 1}, {90, 6}, {180, 3}, {270, 8}};
  // The angle maps to an EXIF orientation, 90 to 6 for instance; an angle not listed leaves the
  // field alone.
  if (const uint16_t* orientation =
          look_up(kOrientation, file_reader_at(info, data + 12, info->order).s32())) {
    info->metadata.orientation = *orientation;
  }
}

void read_serial_number(_QVImageInfo* info, uint32_t value) {
  // Zero counts as no serial number, and then the format factor below is not set either.
  if (value == 0) return;
  char text[kSerialTextBytes + 16] = {};
  if (model_is(info, {"Canon EOS DIGITAL REBEL", "Canon EOS 300D DIGITAL", "Canon EOS 10D",
                      "Canon EOS D60"})) {
    std::snprintf(text, sizeof(text), "%.10u", value);
    info->metadata.sensorFormatFactor = 1.6f;
  } else {
    // The high half is printed in hexadecimal and the low half in decimal: 0x00123039 gives
    // "001212345". This form has nine characters and the one above ten, so the cut below loses
    // nothing.
    std::snprintf(text, sizeof(text), "%04X%05d", value >> 16, int(value & 0xFFFF));
  }
  replace_text(info->metadata.serial_number,
               std::string_view(text).substr(0, kSerialTextBytes - 1));
}

float float_from_bits(uint32_t bits) {
  float value;
  // Copying the bytes reinterprets them without breaking the aliasing rules.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Declared ahead because read_entry and read_heap call each other.
void read_heap(_QVImageInfo* info, int64_t start, int64_t length, int depth, CiffFindings& found);

void read_entry(_QVImageInfo* info, uint16_t type, uint32_t length, int64_t data,
                CiffHeapState* heap, int depth, CiffFindings& found) {
  switch (type) {
    case kRawData:
      found.raw_data_length = std::max(found.raw_data_length, uint64_t{length});
      return;
    case kCiffColorPresets:
    case kCiffWhitePatch:
    case kCiffBalanceTable: read_ciff_color_entry(info, type, data, *heap); return;
    case kCiffShotBalance:
      // On this model the entry yields only the format factor, and its balance is not read.
      if (model_is(info, {"Canon EOS D30"})) {
        info->metadata.sensorFormatFactor = 1.6f;
      } else {
        read_ciff_color_entry(info, type, data, *heap);
      }
      return;
    case kMakeModel: read_names(info, data); return;
    case kFirmware:
      read_line_text(info, data, length, info->metadata.firmware);
      return;
    case kOwner:
      read_line_text(info, data, length, info->metadata.artist);
      return;
    case kShotInfo: read_shot_info(info, data, heap); return;
    case kCameraSettings: read_camera_settings(info, data); return;
    case kSensorInfo: read_sensor_info(info, data); return;
    case kCustomFunctions: {
      const int64_t at = data + (model_is(info, {"Canon EOS 10D"}) ? 12 : 8);
      info->metadata.exposure_level_increments = file_reader_at(info, at, info->order).u8() ? 3 : 2;
      return;
    }
    case kCaptureTime:
      info->metadata.timestamp = file_reader_at(info, data, info->order).u32();
      return;
    case kImageInfo: read_rotation(info, data); return;
    case kDecoderTable:
      // The minimum is taken unsigned, before the cast, so a huge value becomes 2 and not a
      // negative index.
      info->canon.canon_crw_table = static_cast<int32_t>(
          std::min<uint32_t>(file_reader_at(info, data, info->order).u32(), 2));
      return;
    case kPreview:
      info->thumbnail.thumb_offset = data;
      info->thumbnail.thumb_length = length;
      return;
    case kFocalLength:
      // The high half is the length and the low half selects its unit: 0x06400002 gives 1600/32,
      // or 50.
      info->metadata.focal_length[0] = length >> 16;
      info->metadata.focal_length[1] = (length & 0xFFFF) == 2 ? 32 : 1;
      return;
    case kSerialNumber: read_serial_number(info, length); return;
    case kCaptureTimeInPlace:
      info->metadata.timestamp = length;
      return;
    case kFlashUsed:
      info->metadata.flash_used = float_from_bits(length);
      return;
    case kExposureValue:
      info->canon.canon_ev = float_from_bits(length);
      return;
    default: break;
  }
  // The high byte marks a nested heap: type 0x300A gives 0x30. Its offsets count from its own
  // start, which is data.
  const uint16_t kind = type >> 8;
  if (kind == 0x28 || kind == 0x30) read_heap(info, data, length, depth + 1, found);
}

void read_heap(_QVImageInfo* info, int64_t start, int64_t length, int depth, CiffFindings& found) {
  const uint64_t file_size = file_view(info).size();
  // A heap ends with its directory's offset, so it needs four bytes inside the file.
  if (depth > kMaxNesting || start < 0 || length < 4 || uint64_t(start) > file_size ||
      uint64_t(length) > file_size - uint64_t(start)) {
    return;
  }
  // Made afresh for each heap, so a nested heap does not inherit the white-balance index of the
  // one around it.
  CiffHeapState heap = ciff_heap_state_for(info->metadata.model);
  const uint32_t directory = file_reader_at(info, start + length - 4, info->order).u32();
  // The offset counts from the heap's start and is widened to 64 bits so that the sum cannot wrap
  // at 32.
  ByteReader entries = file_reader_at(info, start + int64_t{directory}, info->order);
  const uint32_t count = entries.u16();
  if (count == 0 || count > kMaxEntries) return;
  // The directory and the offset after it must fit in the heap.
  if (depth == 0 && directory < uint64_t(length) &&
      uint64_t{count} * kEntryBytes + 2 + 4 <= uint64_t(length) - directory)
    found.directory_read = true;
  // Entries are read even when the check above fails: a directory cut short still gives its whole
  // entries, while directory_read stays false.
  for (uint32_t i = 0; i < count && entries.remaining() >= kEntryBytes; ++i) {
    const uint16_t type = entries.u16();
    const uint32_t data_length = entries.u32();
    const int64_t data = start + int64_t{entries.u32()};
    read_entry(info, type, data_length, data, &heap, depth, found);
  }
}

}  // namespace

CiffFindings read_ciff_heap(_QVImageInfo* info, int64_t start, int64_t length) {
  CiffFindings found;
  read_heap(info, start, length, 0, found);
  return found;
}
