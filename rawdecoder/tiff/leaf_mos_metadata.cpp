/*
 * Walks a tree of named entries, each a 52-byte header followed by its data, and stores what it
 * knows in the record. read_list frames the entries and read_entry picks a handler by name, going
 * back to read_list for nested lists, with one entry budget shared by the whole walk. File order
 * matters: the raw rotation has to come before the mosaic pattern and the point count before the
 * tone curve, because those handlers take them from the record. Nested lists also end in
 * close_list, which works with the model and angles known by then, so an outer list closing later
 * can overwrite its results.
 */
#include "rawdecoder/tiff/leaf_mos_metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codec/byte_reader.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/camera_wb_preset_writer.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint32_t kListMagic = 0x504B5453;  // "PKTS" read in the list's own byte order
// The name field has a fixed width and need not end in a zero when the name fills it.
constexpr size_t kNameBytes = 40;
constexpr size_t kLineBytes = 23;
// Includes the terminating zero, so a number has at most 23 characters, sign included.
constexpr size_t kNumberBytes = 24;
// The outermost list has depth 0, so lists at depths 0 to 4 are read and deeper ones are passed
// over.
constexpr int kMaxNesting = 4;
// Entries walked by one call and its nested lists together; a list re-read through nested
// entries of size 0 could otherwise go on for a very long time.
constexpr int kMaxWalkEntries = 4096;
// Bounds the memory for a curve: two arrays of 65536 two-byte values, 256 KiB together.
constexpr uint32_t kMaxTonePoints = 65536;

// The file numbers the backs from 1, so number 1 is "DCB2" at index 0. The order is fixed by those
// numbers and must not be changed.
const char* const kBackModels[] = {
    "DCB2",         "Volare",    "Cantare",      "CMost",      "Valeo 6",      "Valeo 11",
    "Valeo 22",     "Valeo 11p", "Valeo 17",     "Valeo 4",    "Aptus 17",     "Aptus 22",
    "Aptus 75",     "Aptus 65",  "Aptus 54S",    "Aptus 65S",  "Aptus 75S",    "AFi 5",
    "AFi 6",        "AFi 7",     "AFi-II 7",     "Aptus-II 7", "Leaf Unknown", "Aptus-II 6",
    "AFi-II 10",    "AFi-II 6",  "Aptus-II 10",  "Aptus-II 5", "DM 56",        "DM 33",
    "DM 28",        "DM 22",     "Aptus-II 10R", "Aptus-II 8", "DM 40",        "Aptus-II 12",
    "Aptus-II 12R", "AFi-II 12"};
// These three are numbers as the file gives them, one more than the index: 29 to 32 are "DM 56",
// "DM 33", "DM 28" and "DM 22", and 35 is "DM 40".
constexpr int kFirstMamiyaBack = 29;
constexpr int kLastMamiyaBack = 32;
constexpr int kMamiyaDm40 = 35;

// Compared letter for letter with the end of a name, so the spellings are data. The full names in
// read_entry are tested first, which is why "icc_camera_profile" is read as a profile and not as a
// nested list.
constexpr std::string_view kNestedEndings[] = {"profile",   "setup", "neutals",
                                               "selection", "curve", "sharpness"};

// The values are matched to the preset's fields by position, so the zeros and empty braces hold
// places and cannot be left out. In the filled triples the smallest value is 1.
constexpr CameraWbPreset kPresetsAptusII5 = {0,
                                             {1, 1.37904f, 2.531757f},
                                             0,
                                             {1.058812f, 1, 1.258488f},
                                             {},
                                             {1, 1.167047f, 2.168785f},
                                             {1.071415f, 1, 1.309488f},
                                             {}};
constexpr CameraWbPreset kPresetsAptusII6 = {0,
                                             {1, 2.243862f, 4.959756f},
                                             0,
                                             {1.540429f, 1, 1.478167f},
                                             {},
                                             {1.032294f, 1, 2.326847f},
                                             {1.540429f, 1, 1.478167f},
                                             {}};
constexpr CameraWbPreset kPresetsAptusII8 = {0,
                                             {1, 1.134703f, 2.690642f},
                                             0,
                                             {1.301569f, 1, 1.472231f},
                                             {},
                                             {1, 1.051899f, 2.684261f},
                                             {1.301569f, 1, 1.472231f},
                                             {}};
constexpr CameraWbPreset kPresetsAptus65 = {0,
                                            {1, 1.37904f, 2.531757f},
                                            0,
                                            {1.284082f, 1, 1.361874f},
                                            {},
                                            {1, 1.167047f, 2.168785f},
                                            {1.071415f, 1, 1.309488f},
                                            {}};
constexpr CameraWbPreset kPresetsAptus75 = {0,
                                            {1, 1.116421f, 2.215517f},
                                            0,
                                            {1.284082f, 1, 1.361874f},
                                            {},
                                            {1, 1.033708f, 1.926702f},
                                            {1.263412f, 1, 1.390843f},
                                            {}};
constexpr CameraWbPreset kPresetsValeo6 = {0,
                                           {1.066291f, 1, 1.662838f},
                                           0,
                                           {1.430419f, 1, 1.152564f},
                                           {},
                                           {1.536683f, 1, 1.626596f},
                                           {1.447424f, 1, 1.098191f},
                                           {}};
constexpr CameraWbPreset kPresetsValeo11 = {0,
                                            {1, 1.160023f, 2.15f},
                                            0,
                                            {1.260037f, 1, 1.300032f},
                                            {},
                                            {1, 1.110787f, 1.880078f},
                                            {1.318657f, 1, 1.247278f},
                                            {}};

// Points at a shared constant, so that several backs can use one set of values.
struct BackPreset {
  std::string_view model;
  const CameraWbPreset* preset;
};
// close_list takes the first row whose name begins the record's model, so "Aptus 54" also serves
// "Aptus 54S" and "Aptus-II 10" serves "Aptus-II 10R". A new name that extends one already here
// has to stand before it. Models without a row, such as "Volare", get no presets.
constexpr BackPreset kBackPresets[] = {
    {"Aptus-II 5", &kPresetsAptusII5},  {"DM 22", &kPresetsAptusII5},
    {"Aptus-II 6", &kPresetsAptusII6},  {"AFi-II 6", &kPresetsAptusII6},
    {"DM 28", &kPresetsAptusII6},       {"Aptus-II 7", &kPresetsAptusII6},
    {"AFi-II 7", &kPresetsAptusII6},    {"DM 33", &kPresetsAptusII6},
    {"Aptus-II 8", &kPresetsAptusII8},  {"DM 40", &kPresetsAptusII8},
    {"Aptus-II 10", &kPresetsAptusII8}, {"AFi-II 10", &kPresetsAptusII8},
    {"DM 56", &kPresetsAptusII8},       {"Aptus-II 12", &kPresetsAptusII8},
    {"AFi-II 12", &kPresetsAptusII8},   {"Aptus 17", &kPresetsAptusII5},
    {"Aptus 22", &kPresetsAptusII5},    {"Aptus 54", &kPresetsAptusII5},
    {"AFi 5", &kPresetsAptusII5},       {"Aptus 65", &kPresetsAptus65},
    {"AFi 6", &kPresetsAptus65},        {"Aptus 75", &kPresetsAptus75},
    {"AFi 7", &kPresetsAptus75},        {"Valeo 6", &kPresetsValeo6},
    {"Valeo 11", &kPresetsValeo11},     {"Valeo 17", &kPresetsAptusII5},
    {"Valeo 22", &kPresetsAptusII5},
};

// The sensor rectangles of one list: CCD, valid area and image bounds, four values each.
struct Rectangles {
  // Zeros stand for a rectangle that was not given. A nested list has its own set, so its
  // rectangles do not reach the list around it.
  std::array<int32_t, 4> ccd{}, valid{}, bounds{};
};

// Text values of an entry, read from its data only.
class EntryText {
 public:
  explicit EntryText(ByteReader data) : data_(data) {}

  // A decimal integer as a "%d" scan reads it; 0 when there is none.
  int32_t number() {
    // Zero-filled, so that strtol finds the end of the text whatever is copied in.
    char text[kNumberBytes] = {};
    size_t n = 0;
    while (data_.remaining() > 0 && std::isspace(peek())) data_.u8();
    if (data_.remaining() > 0 && (peek() == '-' || peek() == '+')) text[n++] = char(data_.u8());
    // Stops one short of the buffer to keep the final zero. Digits beyond that stay unread and
    // would start the next number.
    while (n + 1 < kNumberBytes && data_.remaining() > 0 && std::isdigit(peek())) {
      text[n++] = char(data_.u8());
    }
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
  }
  // One line of at most 23 characters, its newline included.
  std::string line() {
    std::string text;
    // A longer line comes out in pieces: 30 characters are returned as 23 and then 7, which makes
    // two values for the callers. At the end of the data the text is empty and converts to 0.
    while (text.size() < kLineBytes && data_.remaining() > 0) {
      text.push_back(char(data_.u8()));
      if (text.back() == '\n') break;
    }
    return text;
  }
  int32_t integer_line() { return std::atoi(line().c_str()); }
  float real_line() { return static_cast<float>(std::atof(line().c_str())); }

 private:
  // Does no bounds check of its own, so callers must test remaining() first.
  int peek() const { return data_.data()[data_.position()]; }
  ByteReader data_;
};

// Expects one value per line. "10 20 30 40" on a single line gives 10, 0, 0, 0, because conversion
// stops at the first space and the missing lines count as 0.
std::array<int32_t, 4> four_lines(EntryText& text) {
  std::array<int32_t, 4> v{};
  for (int32_t& x : v) x = text.integer_line();
  return v;
}

// Degrees turned into 0 to 359 as a remainder with the dividend's sign (so -90 is 270, and
// angles below -360 stay negative).
int64_t angle_of(int64_t degrees) { return (degrees + 360) % 360; }

// The trims are worked out in 64 bits and brought back here, so extreme rectangle values end at
// the 32-bit limits instead of wrapping.
int32_t saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void read_back_type(_QVImageInfo* info, EntryText& text) {
  const int32_t number = text.number();
  copy_text(info->metadata.make, "Leaf");
  // Number 30 gives index 29, "DM 33", and the make set above then becomes "Mamiya". Numbers
  // outside the table, including 0 from unreadable text, give "Leaf Unknown".
  const bool known = number >= 1 && number <= int32_t(std::size(kBackModels));
  copy_text(info->metadata.model, known ? kBackModels[number - 1] : "Leaf Unknown");
  if ((number >= kFirstMamiyaBack && number <= kLastMamiyaBack) || number == kMamiyaDm40) {
    copy_text(info->metadata.make, "Mamiya");
  }
  // A full model already in the record is kept; otherwise it takes the name just chosen.
  if (info->metadata.full_model[0] == '\0')
    copy_text(info->metadata.full_model, info->metadata.model);
}

void read_neutrals(_QVImageInfo* info, EntryText& text) {
  // The first balance found stays; later neutrals are ignored once red is set.
  if (info->colour.camera_red != 0.0f) return;
  // The first number is the common dividend for the other three: 1024, 512, 1024, 2048 gives red
  // 2, green 1 and blue 0.5.
  const std::array<int32_t, 4> n = four_lines(text);
  // A zero divisor leaves that multiplier unknown rather than infinite.
  const auto ratio = [&](int32_t d) { return d != 0 ? float(n[0]) / float(d) : 0.0f; };
  info->colour.camera_red = ratio(n[1]);
  info->colour.camera_green = ratio(n[2]);
  info->colour.camera_blue = ratio(n[3]);
}

void read_color_matrix(_QVImageInfo* info, EntryText& text) {
  // Filled completely before it is handed over, so a failed allocation leaves the record's matrix
  // as it was. Lines missing from the entry become 0.
  HeapArray<float> matrix = heap_array_zeroed<float>(9);
  if (!matrix) return;
  for (int i = 0; i < 9; ++i) matrix[i] = text.real_line();
  replace_block(info->colour.embedded_pre_profile_matrix1, std::move(matrix));
}

void read_icc_profile(_QVImageInfo* info, ByteReader data) {
  HeapArray<uint8_t> bytes = heap_array_zeroed<uint8_t>(data.size());
  if (!bytes) return;
  data.read_bytes(bytes.get(), data.size());
  IccProfileHandle profile = icc_profile_create({bytes.get(), size_t(data.size())});
  // Bytes that do not form a profile are dropped, so the record is handed both the data and the
  // profile or neither.
  if (!profile) bytes.reset();
  replace_block(info->colour.embedded_icc_profile_data1, std::move(bytes));
  replace_profile(info->colour.embedded_icc_profile1, std::move(profile));
}

void read_mosaic(_QVImageInfo* info, EntryText& text) {
  // Several planes mean no mosaic, and the pattern must not undo that. If the plane count comes
  // after the pattern, read_entry overwrites the filters then.
  if (info->filters == kFiltersNone) return;
  const std::array<int32_t, 4> m = four_lines(text);
  // The four values are two rows of a 2 by 2 cell, and these two are the top row after the
  // clockwise turn. At 90 degrees the cell 0 1 / 2 3 becomes 2 0 / 3 1, so values 2 and 0 are
  // taken.
  int32_t tested = m[0], second = m[1];
  switch (angle_of(info->leaf.leaf_raw_angle)) {
    case 90:
      tested = m[2], second = m[0];
      break;
    case 180:
      tested = m[3], second = m[2];
      break;
    case 270:
      tested = m[1], second = m[3];
      break;
    default:
      break;
  }
  // A first value of 0 or 1 settles the pattern alone; for others the value to its right decides.
  if (tested == 0) {
    info->filters = 0x16161616;
  } else if (tested == 1) {
    info->filters = kFiltersDefaultBayer;
  } else {
    info->filters = second == 0 ? 0x49494949 : 0x61616161;
  }
}

// The tone curve's points, as many as ToneObj_npts said; a count the entry cannot hold (each
// point takes two numbers of at least two characters) is passed over.
void read_tones(_QVImageInfo* info, ByteReader data) {
  const int32_t points = info->leaf.leaf_tone_curve_npts;
  // A hundred points need at least 400 bytes of text. Checking this before allocating keeps a
  // false count from reserving memory the entry could never fill.
  if (points < 2 || uint32_t(points) > kMaxTonePoints || uint64_t(points) * 4 > data.size()) return;
  HeapArray<uint16_t> in = heap_array_zeroed<uint16_t>(uint64_t(points));
  HeapArray<uint16_t> out = heap_array_zeroed<uint16_t>(uint64_t(points));
  // Both arrays or none: the record's old curve stays unless the pair can be replaced together.
  if (!in || !out) return;
  EntryText text(data);
  for (int32_t i = 0; i < points; ++i) {
    // Input and output values alternate in the text, so the two reads must stay in this order.
    in[i] = static_cast<uint16_t>(text.number());
    out[i] = static_cast<uint16_t>(text.number());
  }
  replace_block(info->leaf.leaf_tone_curve_in_pts, std::move(in));
  replace_block(info->leaf.leaf_tone_curve_out_pts, std::move(out));
}

bool ends_with(std::string_view name, std::string_view ending) {
  // The length test comes first because the subtraction would wrap for a name shorter than the
  // ending.
  return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// Passed by reference through the nested lists, so the count is not renewed for each of them.
struct Walk {
  int entries_left = kMaxWalkEntries;
};

// Declared ahead because read_entry and read_list call each other.
void read_list(_QVImageInfo* info, int64_t position, int depth, Walk& walk);

// Handles one entry whose data are `data`, at file position `position`.
void read_entry(_QVImageInfo* info, std::string_view name, ByteReader data, int64_t position,
                Rectangles& rects, int depth, Walk& walk) {
  EntryText text(data);
  if (name == "ShootObj_back_type") {
    read_back_type(info, text);
  } else if (name == "CaptProf_CCD_rect") {
    rects.ccd = four_lines(text);
  } else if (name == "CaptProf_CCD_valid_rect") {
    rects.valid = four_lines(text);
  } else if (name == "CaptProf_image_bounds") {
    rects.bounds = four_lines(text);
  } else if (name == "JPEG_preview_data") {
    // Only the preview's place and length are noted; its bytes are not read here.
    info->thumbnail.thumb_offset = position;
    info->thumbnail.thumb_length = uint32_t(data.size());
  } else if (name == "NeutObj_neutrals") {
    read_neutrals(info, text);
  } else if (name == "Rows_data") {
    // Binary, unlike the text values around it: a 32-bit number in the list's byte order.
    info->leaf.leaf_alt_row_layout = data.s32();
  } else if (name == "CaptProf_color_matrix") {
    read_color_matrix(info, text);
  } else if (name == "icc_camera_profile") {
    read_icc_profile(info, data);
  } else if (name == "CaptProf_number_of_planes") {
    if (text.number() >= 2) info->filters = kFiltersNone;
  } else if (name == "CaptProf_raw_data_rotation") {
    info->leaf.leaf_raw_angle = text.number();
  } else if (name == "ImgProf_rotation_angle") {
    info->leaf.leaf_img_angle = text.number();
  } else if (name == "CaptProf_mosaic_pattern") {
    read_mosaic(info, text);
  } else if (name == "ToneObj_npts") {
    info->leaf.leaf_tone_curve_npts = text.number();
  } else if (name == "ToneObj_tones") {
    read_tones(info, data);
  } else if (std::any_of(std::begin(kNestedEndings), std::end(kNestedEndings),
                         [&](std::string_view e) { return ends_with(name, e); })) {
    // The nested list is read from its file position, not through `data`, so it ends where the
    // magic number stops matching and not at this entry's size. A list nested too deeply is
    // skipped and the walk goes on with the next entry.
    if (depth < kMaxNesting) read_list(info, position, depth + 1, walk);
  }
}

// Trims from the sensor rectangles, when all three are given and agree with the image angle.
void set_trims(_QVImageInfo* info, const Rectangles& r) {
  const auto& c = r.ccd;
  const auto& v = r.valid;
  const auto& b = r.bounds;
  // Only the fourth value of each rectangle is tested, zero there meaning that the rectangle was
  // not given.
  if (c[3] == 0 || v[3] == 0 || b[3] == 0) return;
  const int32_t raw = info->leaf.leaf_raw_angle, image = info->leaf.leaf_img_angle;
  const bool image_turned = image == 90 || image == 270;
  const bool raw_turned = raw == 90 || raw == 270;
  // Values 1 and 3 bound a rectangle horizontally, 0 and 2 vertically, and a quarter turn swaps
  // the two. So s and a are the widths of the image and the CCD after their turns, t and d the
  // heights.
  const int64_t s = image_turned ? int64_t{b[2]} - b[0] : int64_t{b[3]} - b[1];
  const int64_t t = image_turned ? int64_t{b[3]} - b[1] : int64_t{b[2]} - b[0];
  const int64_t a = raw_turned ? int64_t{c[2]} - c[0] : int64_t{c[3]} - c[1];
  const int64_t d = raw_turned ? int64_t{c[3]} - c[1] : int64_t{c[2]} - c[0];
  // Two more pixels are cut at each edge. CCD 0, 0, 4000, 5000 with valid area 10, 20, 3990, 4980
  // gives v1 = 12, v2 = 22, right_of_4 = 22 and right_of_3 = 12.
  const int32_t v1 = saturated(int64_t{v[0]} + 2), v2 = saturated(int64_t{v[1]} + 2);
  const int32_t right_of_4 = saturated(int64_t{c[3]} - v[3] + 2);
  const int32_t right_of_3 = saturated(int64_t{c[2]} - v[2] + 2);
  std::array<int32_t, 4> trims;  // left, right, top, bottom
  // The four margins move round with the raw angle. The angle is taken as stored here, not through
  // angle_of, so -90 or 450 sets no trims.
  switch (raw) {
    case 0:
    case 360:
      trims = {v2, right_of_4, v1, right_of_3};
      break;
    case 90:
      trims = {v1, right_of_3, right_of_4, v2};
      break;
    case 180:
      trims = {right_of_4, v2, right_of_3, v1};
      break;
    case 270:
      trims = {right_of_3, v1, v2, right_of_4};
      break;
    default:
      return;
  }
  // The pairs are decided separately: a width that disagrees drops left and right but can still
  // leave top and bottom.
  if (a == s) {
    info->geometry.left_trim = trims[0];
    info->geometry.right_trim = trims[1];
  }
  if (d == t) {
    info->geometry.top_trim = trims[2];
    info->geometry.bottom_trim = trims[3];
  }
}

void close_list(_QVImageInfo* info, const Rectangles& rects) {
  info->thumbnail.thumb_orientation = 1;
  // What counts is the turn from raw to image: image 0 with raw 90 is -90, which becomes 270 and
  // orientation 8. Other than quarter and half turns give 0.
  switch (angle_of(int64_t{info->leaf.leaf_img_angle} - info->leaf.leaf_raw_angle)) {
    case 90:
      info->metadata.orientation = 6;
      break;
    case 270:
      info->metadata.orientation = 8;
      break;
    case 180:
      info->metadata.orientation = 3;
      break;
    default:
      info->metadata.orientation = 0;
      break;
  }
  set_trims(info, rects);
  for (const BackPreset& back : kBackPresets) {
    // Compares just the table name's length, which makes it a prefix match. A list that closes
    // before the model is known finds no row.
    if (std::strncmp(info->metadata.model, back.model.data(), back.model.size()) == 0) {
      write_camera_wb_preset(*back.preset, info);
      return;
    }
  }
}

void read_list(_QVImageInfo* info, int64_t position, int depth, Walk& walk) {
  ByteReader list = file_reader_at(info, position, info->order);
  Rectangles rects;
  // The order of the tests matters: the budget and the four bytes are checked before the magic is
  // read. The first word that is not the magic ends the list normally.
  while (walk.entries_left > 0 && list.remaining() >= 4 && list.u32() == kListMagic) {
    --walk.entries_left;
    list.skip(4);
    char name[kNameBytes + 1] = {};
    list.read_bytes(name, kNameBytes);
    const uint32_t size = list.u32();
    if (list.overrun()) break;
    // Taken before the sub-reader, which moves the list past the data to the next entry's magic.
    const int64_t data_at = position + int64_t(list.position());
    // Data running past the file end the list there.
    ByteReader data = list.sub_reader(size);
    if (list.overrun()) break;
    read_entry(info, std::string_view(name, strnlen(name, kNameBytes)), data, data_at, rects, depth,
               walk);
  }
  // Reached from the breaks too, so a list cut short still sets the orientation, trims and presets
  // from what it gave.
  close_list(info, rects);
}

}  // namespace

void read_leaf_mos_metadata(int64_t base, int64_t offset, _QVImageInfo* info) {
  // A fresh budget for each call, so one call cannot use up the entries of the next.
  Walk walk;
  read_list(info, base + offset, 0, walk);
}
