/*
 * Reads the entries of a decoded metadata block into an image record. The grid names to look for
 * are chosen first from aperture and focal length, then one loop cuts the block into entries by
 * their length and dispatches them by tag and name. Property lists update the chosen keys, while
 * matrix entries write straight to the record or to a state object that lives for one walk. Image
 * areas and byte grids depend on several entries that can come in different orders, so trims and
 * gains are computed after the loop.
 */
#include "rawdecoder/identify/x3f_camf_entries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kEntryHead = 20;
constexpr size_t kNameLimit = 255;
constexpr uint64_t kMatrixDimensions = 12;
constexpr uint64_t kMaxBadPixels = uint64_t{1} << 24;
// Length of "SIGMA DP1 Merrill" and its two siblings, so the comparison ignores whatever follows
// in the model name.
constexpr size_t kMerrillPrefix = 17;

enum Colour { kRed, kGreen, kBlue, kColours };

// Names of one set of lens-shading grids and of its property list, with its weight.
struct GridKeys {
  std::string grid[kColours];
  std::string properties;
  double weight = 0;
  // With a scale of zero and an offset of one, a byte grid whose property list is not found turns
  // into a flat gain of 1.
  double min_gains[kColours] = {1.0, 1.0, 1.0};
  double delta[kColours] = {0.0, 0.0, 0.0};
};

// For example, "2.0_50" gives the grid name SpatialGainR_2.0_50 and the property list
// SpatialGainsProps_2.0_50.
GridKeys keys_for(std::string_view ending, double weight) {
  const std::string e(ending);
  return {{"SpatialGainR_" + e, "SpatialGainG_" + e, "SpatialGainB_" + e},
          "SpatialGainsProps_" + e,
          weight,
          {1.0, 1.0, 1.0},
          {0.0, 0.0, 0.0}};
}

// The steps are searched in ascending order of limit and the first one that holds the aperture
// wins, so a new row must keep that order.
struct ApertureStep {
  double limit;
  // Compares as float, so an aperture a hair above the limit, such as 1.75000001 against 1.75,
  // still rounds down into the step.
  bool single_precision;
  const char* primary;
  const char* secondary;  // null: the primary alone
  // Shares of the two sets; they add up to 1 in each row, which keeps the blended gain at the
  // level of its sources.
  double w1, w2;
};

// Between two tabled apertures the grids are blended.
constexpr ApertureStep kApertureSteps[] = {
    {1.45, false, "1.4", nullptr, 1, 0},           {1.65, false, "1.4", "2.0", 2.0 / 3, 1.0 / 3},
    {1.75, true, "1.4", "2.0", 0.5, 0.5},          {1.85, false, "1.4", "2.0", 1.0 / 3, 2.0 / 3},
    {2.05, false, "2.0", nullptr, 1, 0},           {2.25, true, "2.0", "2.8", 2.0 / 3, 1.0 / 3},
    {2.45, false, "2.0", "2.8", 0.5, 0.5},         {2.55, false, "2.0", "2.8", 1.0 / 3, 2.0 / 3},
    {2.85, false, "2.8", nullptr, 1, 0},           {3.25, true, "2.8", "8.0", 8.0 / 9, 1.0 / 9},
    {3.45, false, "2.8", "8.0", 5.0 / 6, 1.0 / 6}, {3.55, false, "2.8", "8.0", 7.0 / 9, 2.0 / 9},
    {4.05, false, "2.8", "8.0", 2.0 / 3, 1.0 / 3}, {4.55, false, "2.8", "8.0", 5.0 / 9, 4.0 / 9},
    {4.85, false, "2.8", "8.0", 0.5, 0.5},         {5.05, false, "2.8", "8.0", 4.0 / 9, 5.0 / 9},
    {5.65, false, "2.8", "8.0", 1.0 / 3, 2.0 / 3}, {6.35, false, "2.8", "8.0", 2.0 / 9, 7.0 / 9},
    {6.75, true, "2.8", "8.0", 1.0 / 6, 5.0 / 6},  {7.15, false, "2.8", "8.0", 1.0 / 9, 8.0 / 9},
};

// A zero denominator yields NaN. Ordered comparisons with it are false, which decides where an
// unknown aperture or focal length ends up.
double ratio(const uint32_t (&fraction)[2]) {
  return fraction[1] != 0 ? double(fraction[0]) / fraction[1]
                          : std::numeric_limits<double>::quiet_NaN();
}

// Limits are exclusive, so 2.4 gives "2.8"; NaN fails all three tests and gives "8.0".
const char* coarse_aperture(double n) {
  return n < 1.7 ? "1.4" : n < 2.4 ? "2.0" : n < 4 ? "2.8" : "8.0";
}

struct KeySets {
  GridKeys primary, secondary;
};

// Focal lengths up to 30, and those above 5000 or NaN, use one set at full weight; those between
// use the step table with its "_50" names. At f/4 and 50, the first limit not below 4 is 4.05,
// giving 2.8_50 at 2/3 and 8.0_50 at 1/3.
KeySets choose_keys(const _QVImageInfo* info) {
  const double n = ratio(info->metadata.f_number), f = ratio(info->metadata.max_focal_length);
  if (f <= 30) return {keys_for(std::string(coarse_aperture(n)) + "_30", 1), {}};
  if (!(f <= 5000)) return {keys_for(std::string(coarse_aperture(n)) + "_85", 1), {}};
  for (const ApertureStep& step : kApertureSteps) {
    const bool within = step.single_precision ? float(n) <= float(step.limit) : n <= step.limit;
    if (!within) continue;
    KeySets sets{keys_for(std::string(step.primary) + "_50", step.w1), {}};
    if (step.secondary) sets.secondary = keys_for(std::string(step.secondary) + "_50", step.w2);
    return sets;
  }
  return {keys_for("8.0_50", 1), {}};
}

// One grid read so far, with its own size (primary and secondary may differ).
struct GridSize {
  uint32_t rows = 0, columns = 0;
};

struct Area {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What one walk has to remember between entries. primary_grid is set by byte grids alone, so it
// also tells the last step whether the stored grids still need scaling.
struct WalkState {
  KeySets keys;
  bool primary_grid = false;
  GridSize primary_size[kColours], secondary_size[kColours];
  X3fGainFactors factors;
  Area keep, active, dark_top, dark_bottom;
  std::map<std::pair<uint16_t, uint16_t>, uint8_t> cluster_sizes;  // by row and column
};

// One entry of the block, bounded by its own length and the block's end.
struct CamfEntry {
  std::span<const uint8_t> bytes;
  uint32_t value_offset;
  // An offset beyond the entry gives an empty reader; without the test the subtraction would wrap
  // to a huge length.
  ByteReader at(uint64_t offset) const {
    if (offset > bytes.size()) return {nullptr, 0, kByteOrderIntel};
    return {bytes.data() + offset, bytes.size() - offset, kByteOrderIntel};
  }
};

struct CamfMatrix {
  uint32_t d[3];
  uint64_t data_offset;
};

// The descriptor starts at the value offset: eight bytes skipped, the data offset, then three
// 12-byte groups of which the first word is the dimension. The data offset counts from the start
// of the entry, not from the descriptor.
CamfMatrix matrix_of(const CamfEntry& e) {
  ByteReader head = e.at(e.value_offset);
  head.skip(8);
  CamfMatrix m{};
  m.data_offset = head.u32();
  for (uint32_t& d : m.d) {
    d = head.u32();
    head.skip(8);
  }
  return m;
}

// `count` values of `size` bytes at the matrix data; none when the entry does not hold them.
std::optional<ByteReader> matrix_data(const CamfEntry& e, const CamfMatrix& m, uint64_t count,
                                      uint64_t size) {
  // Dividing the room by the size avoids a product that could overflow: with 40 bytes left and
  // 4-byte values, up to 10 fit. A count of 0 checks the offset alone, which suits callers that
  // read until the entry ends.
  if (m.data_offset > e.bytes.size() || count > (e.bytes.size() - m.data_offset) / size) {
    return std::nullopt;
  }
  return e.at(m.data_offset);
}

// Succeeds only when all N values are present and finite. A non-finite value is noticed after the
// copy, so `out` has been overwritten by then.
template <size_t N>
bool read_floats(const CamfEntry& e, float (&out)[N]) {
  std::optional<ByteReader> data = matrix_data(e, matrix_of(e), N, 4);
  if (!data) return false;
  for (float& v : out) v = data->f32();
  return std::all_of(std::begin(out), std::end(out), [](float v) { return std::isfinite(v); });
}

// Reads into a local array first, so a matrix with a missing or non-finite value leaves the slot
// as it was.
void store_matrix(const CamfEntry& e, float*& slot) {
  float values[9];
  if (read_floats(e, values)) replace_padded_copy(slot, std::span<const float>(values));
}

struct PresetFields {
  float* red;
  float* green;
  float* blue;
};

void set_preset(PresetFields p, float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return;
  *p.red = r;
  *p.green = g;
  *p.blue = b;
}

// Gains relative to green; a zero green leaves the preset as it was.
void preset_from_gains(const CamfEntry& e, PresetFields p) {
  float g[3];
  if (read_floats(e, g) && g[1] != 0) set_preset(p, g[0] / g[1], 1.0f, g[2] / g[1]);
}

// Works on the row sums of a 3x3 matrix: `s` cancels out, leaving red = s0 / s1 and blue = s2 /
// s1. Sums of 2, 1 and 1.5 give 2, 1 and 1.5. A zero sum leaves the preset alone because it would
// be a divisor.
void preset_from_correction(const float* m, PresetFields p) {
  const float s0 = m[0] + m[1] + m[2], s1 = m[3] + m[4] + m[5], s2 = m[6] + m[7] + m[8];
  if (s0 == 0 || s1 == 0 || s2 == 0) return;
  const float s = std::max({s0, s1, s2});
  set_preset(p, (s / s1) / (s / s0), 1.0f, (s / s1) / (s / s2));
}

void preset_from_neutral(const CamfEntry& e, PresetFields p) {
  float n[3];
  if (!read_floats(e, n) || n[0] == 0 || n[1] == 0 || n[2] == 0) return;
  const float s = std::max({n[0], n[1], n[2]});
  set_preset(p, s / n[0], s / n[1], s / n[2]);
}

// A correction matrix, and the preset it implies while `derive` holds.
void store_correction(const CamfEntry& e, float*& slot, PresetFields p, bool derive) {
  store_matrix(e, slot);
  if (derive && slot) preset_from_correction(slot, p);
}

void read_area(const CamfEntry& e, Area* area) {
  std::optional<ByteReader> data = matrix_data(e, matrix_of(e), 4, 4);
  if (!data) return;
  area->x0 = data->u32();
  area->y0 = data->u32();
  area->x1 = data->u32();
  area->y1 = data->u32();
}

void read_levels(const CamfEntry& e, uint16_t (&levels)[3]) {
  std::optional<ByteReader> data = matrix_data(e, matrix_of(e), 3, 2);
  if (!data) return;
  for (uint16_t& level : levels) level = data->u16();
}

// Byte grids carry a border the gains do not use: the red grid's kept part starts at row 2,
// column 2 and is 5 rows and 9 columns smaller; green and blue start at row 1, column 1 and
// are 2 rows and 4 columns smaller.
struct GridMargins {
  uint32_t rows_less, columns_less, first_row, first_column;
};
// A red grid of 15 by 24 cells keeps 10 by 15, dropping two rows above and three below, two
// columns before and seven after.
constexpr GridMargins kRedMargins{5, 9, 2, 2};
constexpr GridMargins kGreenBlueMargins{2, 4, 1, 1};

float** grid_slot(_QVImageInfo* info, int colour, bool primary) {
  float** primaries[] = {&info->sigma.foveon_spatial_gainsR, &info->sigma.foveon_spatial_gainsG,
                         &info->sigma.foveon_spatial_gainsB};
  float** secondaries[] = {&info->sigma.foveon_spatial_gainsR_MOD,
                           &info->sigma.foveon_spatial_gainsG_MOD,
                           &info->sigma.foveon_spatial_gainsB_MOD};
  return primary ? primaries[colour] : secondaries[colour];
}

void set_grid_counts(_QVImageInfo* info, int colour, GridSize size) {
  uint32_t* rows[] = {&info->sigma.foveon_spatial_gains_rowsR,
                      &info->sigma.foveon_spatial_gains_rowsG,
                      &info->sigma.foveon_spatial_gains_rowsB};
  uint32_t* columns[] = {&info->sigma.foveon_spatial_gains_colsR,
                         &info->sigma.foveon_spatial_gains_colsG,
                         &info->sigma.foveon_spatial_gains_colsB};
  *rows[colour] = size.rows;
  *columns[colour] = size.columns;
}

void read_byte_grid(const CamfEntry& e, _QVImageInfo* info, WalkState* s, int colour,
                    bool primary) {
  const CamfMatrix m = matrix_of(e);
  const GridMargins g = colour == kRed ? kRedMargins : kGreenBlueMargins;
  // Guards the unsigned subtractions below, which would wrap for a grid smaller than its border.
  if (m.d[0] < g.rows_less || m.d[1] < g.columns_less) return;
  std::optional<ByteReader> data = matrix_data(e, m, uint64_t{m.d[0]} * m.d[1], 1);
  if (!data) return;
  const GridSize size{m.d[0] - g.rows_less, m.d[1] - g.columns_less};
  HeapArray<float> grid = heap_array_zeroed<float>(uint64_t{size.rows} * size.columns);
  if (!grid) return;
  const uint8_t* bytes = data->data();
  for (uint64_t r = 0; r < size.rows; ++r) {
    // Rows are still spaced by the full stored width: in a red grid 20 columns wide, kept row 0
    // begins at byte 2 * 20 + 2 = 42.
    const uint8_t* row = bytes + (r + g.first_row) * m.d[1] + g.first_column;
    for (uint64_t c = 0; c < size.columns; ++c) grid[r * size.columns + c] = row[c];
  }
  // Hands the new grid to the record. The size recorded next must match it, because the later
  // scaling takes its loop bounds from that size.
  replace_block(*grid_slot(info, colour, primary), std::move(grid));
  (primary ? s->primary_size : s->secondary_size)[colour] = size;
  if (primary) {
    s->primary_grid = true;
    set_grid_counts(info, colour, size);
  }
}

// The interleaved red, green and blue float grid.
void read_float_grids(const CamfEntry& e, _QVImageInfo* info, WalkState* s) {
  const CamfMatrix m = matrix_of(e);
  const uint64_t cells = uint64_t{m.d[0]} * m.d[1];
  std::optional<ByteReader> data = matrix_data(e, m, cells * 3, 4);
  if (m.d[2] != 3 || cells == 0 || !data) return;
  HeapArray<float> grids[kColours];
  for (HeapArray<float>& grid : grids) {
    grid = heap_array_zeroed<float>(cells);
    if (!grid) return;
  }
  for (uint64_t i = 0; i < cells; ++i) {
    // Colours alternate within a cell: float 3 * i goes to red, 3 * i + 1 to green, 3 * i + 2 to
    // blue.
    for (HeapArray<float>& grid : grids) grid[i] = data->f32();
  }
  for (int c = 0; c < kColours; ++c) {
    replace_block(*grid_slot(info, c, true), std::move(grids[c]));
    s->primary_size[c] = {m.d[0], m.d[1]};
    set_grid_counts(info, c, s->primary_size[c]);
  }
  info->sigma.foveon_spatial_gains_colors = 3;
}

// Builds a new list of `first_new` kept pairs followed by `added` new ones; passing 0 for
// `first_new` replaces the list. pixel_of is called once per new pair in ascending order, which
// the callers that read from a stream depend on. Above the limit the old list stays, but a failed
// allocation drops it and zeroes the count.
bool append_bad_pixels(_QVImageInfo* info, uint64_t added, uint64_t first_new, auto&& pixel_of) {
  const uint64_t total = first_new + added;
  if (total > kMaxBadPixels) return false;
  HeapArray<uint16_t[2]> list = heap_array_zeroed<uint16_t[2]>(total);
  if (!list) {
    release_block(info->sigma.foveon_bad_pixels);
    info->sigma.foveon_bad_pixels_count = 0;
    return false;
  }
  // The copy has to come before replace_block puts the new list in the old one's place. Each pair
  // is 4 bytes.
  if (first_new > 0) std::memcpy(list.get(), info->sigma.foveon_bad_pixels, first_new * 4);
  for (uint64_t i = 0; i < added; ++i) pixel_of(i, list[first_new + i]);
  replace_block(info->sigma.foveon_bad_pixels, std::move(list));
  info->sigma.foveon_bad_pixels_count = static_cast<uint32_t>(total);
  return true;
}

void read_bad_pixel_words(const CamfEntry& e, _QVImageInfo* info) {
  const CamfMatrix m = matrix_of(e);
  std::optional<ByteReader> data = matrix_data(e, m, m.d[0], 4);
  if (!data) return;
  append_bad_pixels(info, m.d[0], 0, [&](uint64_t, uint16_t(&pair)[2]) {
    const uint32_t w = data->u32();
    // The top 12 bits and the next 12 form the pair: 0x12345600 gives 0x123 and 0x456; the low 8
    // bits are ignored.
    pair[0] = static_cast<uint16_t>(w >> 20);
    pair[1] = static_cast<uint16_t>((w >> 8) & 4095);
  });
}

void read_bad_pixel_records(const CamfEntry& e, _QVImageInfo* info) {
  const CamfMatrix m = matrix_of(e);
  // The number of records comes from the room left in the entry, not from the dimensions, so this
  // call checks just the data offset.
  std::optional<ByteReader> data = matrix_data(e, m, 0, 1);
  if (!data) return;
  const uint64_t existing = info->sigma.foveon_bad_pixels ? info->sigma.foveon_bad_pixels_count : 0;
  append_bad_pixels(info, data->remaining() / 6, existing, [&](uint64_t, uint16_t(&pair)[2]) {
    pair[0] = data->u16();
    pair[1] = data->u16();
    data->u16();
  });
}

void read_bad_clusters(const CamfEntry& e, _QVImageInfo* info, WalkState* s) {
  const CamfMatrix m = matrix_of(e);
  std::optional<ByteReader> data = matrix_data(e, m, 0, 1);
  const uint64_t existing = info->sigma.foveon_bad_pixels ? info->sigma.foveon_bad_pixels_count : 0;
  // Gathered first and appended once: one list copy per cluster would grow with the square of
  // the clusters a file lists.
  std::vector<std::array<uint16_t, 2>> cluster_pixels;
  // A record is 8 bytes plus two for each unit of size, and its leading word and the byte after
  // the size are not used.
  while (data && data->remaining() >= 8) {
    data->u16();
    const uint16_t row = data->u16(), column = data->u16();
    const uint8_t size = data->u8();
    data->u8();
    data->skip(uint64_t{size} * 2);
    const std::pair key{row, column};
    const auto seen = s->cluster_sizes.find(key);
    // A position seen before counts again only when its size has grown; its whole, larger square
    // is then added, so pixels can appear twice in the list.
    if (seen != s->cluster_sizes.end() && seen->second >= size) continue;
    s->cluster_sizes[key] = size;
    if (size == 0) continue;
    // The square has side + 1 pixels each way. A size of 4 gives side = floor(2 + 1.5) = 3 and 16
    // pixels, a size of 255 gives 17 and 324.
    const auto side = static_cast<uint64_t>(std::floor(std::sqrt(double(size)) + 1.5));
    const uint64_t square = (side + 1) * (side + 1);
    if (existing + cluster_pixels.size() + square > kMaxBadPixels) break;
    // Fills row by row, down and right from the given position: with 4 pixels a row, i = 5 lands
    // one row down and one column right.
    for (uint64_t i = 0; i < square; ++i) {
      cluster_pixels.push_back({static_cast<uint16_t>(row + i / (side + 1)),
                                static_cast<uint16_t>(column + i % (side + 1))});
    }
  }
  if (cluster_pixels.empty()) return;
  append_bad_pixels(info, cluster_pixels.size(), existing, [&](uint64_t i, uint16_t(&pair)[2]) {
    pair[0] = cluster_pixels[i][0];
    pair[1] = cluster_pixels[i][1];
  });
}

// The list holds a count, a base and `count` pairs of 32-bit offsets to a name and a value, both
// relative to that base within the entry. Values are stored as text.
void read_grid_properties(const CamfEntry& e, GridKeys* keys) {
  ByteReader head = e.at(e.value_offset);
  const uint64_t count = head.u32(), base = head.u32();
  // Eight bytes per pair: a count the entry cannot hold would make the loop run on past its data.
  if (head.overrun() || count > head.remaining() / 8) return;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t name_at = base + head.u32(), value_at = base + head.u32();
    if (name_at >= e.bytes.size() || value_at >= e.bytes.size()) continue;
    const auto text = [&](uint64_t at) {
      const char* first = reinterpret_cast<const char*>(e.bytes.data() + at);
      return std::string(first, strnlen(first, e.bytes.size() - at));
    };
    const std::string name = text(name_at);
    static constexpr std::string_view kMin[] = {"MinGainsR", "MinGainsG", "MinGainsB"};
    static constexpr std::string_view kDelta[] = {"DeltaR", "DeltaG", "DeltaB"};
    for (int c = 0; c < kColours; ++c) {
      if (name == kMin[c]) keys->min_gains[c] = std::strtod(text(value_at).c_str(), nullptr);
      if (name == kDelta[c]) keys->delta[c] = std::strtod(text(value_at).c_str(), nullptr);
    }
  }
}

bool merrill(const char* model) {
  return starts_with(model, "SIGMA DP1 Merrill") || starts_with(model, "SIGMA DP2 Merrill") ||
         starts_with(model, "SIGMA DP3 Merrill");
}

PresetFields daylight(_QVImageInfo* i) {
  return {&i->colour.daylight_red, &i->colour.daylight_green, &i->colour.daylight_blue};
}
PresetFields shade(_QVImageInfo* i) {
  return {&i->colour.shade_red, &i->colour.shade_green, &i->colour.shade_blue};
}
PresetFields cloudy(_QVImageInfo* i) {
  return {&i->colour.cloudy_red, &i->colour.cloudy_green, &i->colour.cloudy_blue};
}
PresetFields tungsten(_QVImageInfo* i) {
  return {&i->colour.tungsten_red, &i->colour.tungsten_green, &i->colour.tungsten_blue};
}
PresetFields fluorescent(_QVImageInfo* i) {
  return {&i->colour.flourescent_red, &i->colour.flourescent_green, &i->colour.flourescent_blue};
}
PresetFields flash(_QVImageInfo* i) {
  return {&i->colour.flash_red, &i->colour.flash_green, &i->colour.flash_blue};
}
PresetFields auto_preset(_QVImageInfo* i) {
  return {&i->colour.auto_red, &i->colour.auto_green, &i->colour.auto_blue};
}
PresetFields custom(_QVImageInfo* i) {
  return {&i->colour.custom_red, &i->colour.custom_green, &i->colour.custom_blue};
}

bool grid_key(const std::string& name, const GridKeys& keys, int* colour) {
  for (int c = 0; c < kColours; ++c) {
    // An unused secondary set has empty names, and an entry with an empty name must not match
    // them.
    if (!keys.grid[c].empty() && name == keys.grid[c]) {
      *colour = c;
      return true;
    }
  }
  return false;
}

// Tests run from top to bottom and the first match wins. WBGain entries overwrite their preset
// whenever they are readable, while correction and neutral entries fill it only while the tested
// channel is zero, so readable nonzero gains win whichever comes first.
void read_matrix(const CamfEntry& e, const std::string& name, _QVImageInfo* info, WalkState* s) {
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  int colour = 0;
  if (is({"KeepImageArea"})) {
    read_area(e, &s->keep);
  } else if (is({"ObjectDistance"})) {
    if (merrill(info->metadata.model)) {
      // Assigning new keys discards the chosen names and any properties already read for them;
      // from here on entries are matched against the new names. The second set has weight 0 and so
      // adds nothing to the blend.
      s->keys = {keys_for("2_INF", 1), keys_for("1_INFxx", 0)};
    }
  } else if (grid_key(name, s->keys.primary, &colour)) {
    read_byte_grid(e, info, s, colour, true);
  } else if (grid_key(name, s->keys.secondary, &colour)) {
    read_byte_grid(e, info, s, colour, false);
  } else if (is({"SpatialGain"})) {
    read_float_grids(e, info, s);
  } else if (is({"ActiveImageArea"})) {
    read_area(e, &s->active);
  } else if (is({"DarkShieldTop"})) {
    read_area(e, &s->dark_top);
  } else if (is({"DarkShieldBottom"})) {
    read_area(e, &s->dark_bottom);
  } else if (is({"DarkLevel"})) {
    read_levels(e, info->sigma.foveon_black);
  } else if (is({"MaxOutputLevel"})) {
    read_levels(e, info->sigma.foveon_max_out);
  } else if (is({"RawSaturationLevel"})) {
    read_levels(e, info->sigma.foveon_raw_sat);
  } else if (is({"SaturationLevel"})) {
    read_levels(e, info->sigma.foveon_full_sat);
  } else if (is({"FnumberGainFact", "FNumberGainFact"})) {
    read_floats(e, s->factors.f_number);
  } else if (is({"TempGainFact"})) {
    read_floats(e, s->factors.temperature);
  } else if (is({"SensorAdjustmentGainFact"})) {
    read_floats(e, s->factors.sensor_adjustment);
  } else if (is({"WBCorrection_Sunlight"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_sunlight, daylight(info),
                     info->colour.daylight_red == 0);
  } else if (is({"DP1_SunlightCCMatrix", "SunlightCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_sunlight);
  } else if (is({"WBCorrection_Shade"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_shade, shade(info),
                     info->colour.shade_green == 0);
  } else if (is({"DP1_ShadeCCMatrix", "ShadeCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_shade);
  } else if (is({"WBCorrection_Overcast"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_overcast, cloudy(info),
                     info->colour.cloudy_green == 0);
  } else if (is({"DP1_OvercastCCMatrix", "OvercastCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_overcast);
  } else if (is({"WBCorrection_Incandescent"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_incandescent, tungsten(info),
                     info->colour.tungsten_green == 0);
  } else if (is({"DP1_IncandescentCCMatrix", "IncandescentCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_incandescent);
  } else if (is({"WBCorrection_Fluorescent"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_fluorescent, fluorescent(info),
                     info->colour.flourescent_green == 0);
  } else if (is({"DP1_FluorescentCCMatrix", "FluorescentCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_fluorescent);
  } else if (is({"WBCorrection_Flash"})) {
    store_correction(e, info->sigma.foveon_wb_matrix_flash, flash(info),
                     info->colour.flash_red == 0);
  } else if (is({"WBCorrection_Identity"})) {
    store_matrix(e, info->sigma.foveon_wb_matrix_identity);
  } else if (is({"DP1_FlashCCMatrix", "FlashCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_flash);
  } else if (is({"DP1_AutoCCMatrix", "AutoCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_auto);
  } else if (is({"DP1_CustomCCMatrix", "CustomCCMatrix"})) {
    store_matrix(e, info->sigma.foveon_matrix_custom);
  } else if (is({"DP1_AutoWBGain", "AutoWBGain"})) {
    preset_from_gains(e, auto_preset(info));
  } else if (is({"DP1_CustomWBGain", "CustomWBGain"})) {
    preset_from_gains(e, custom(info));
  } else if (is({"DP1_FlashWBGain", "FlashWBGain"})) {
    preset_from_gains(e, flash(info));
  } else if (is({"DP1_SunlightWBGain", "SunlightWBGain"})) {
    preset_from_gains(e, daylight(info));
  } else if (is({"DP1_ShadeWBGain", "ShadeWBGain"})) {
    preset_from_gains(e, shade(info));
  } else if (is({"DP1_OvercastWBGain", "OvercastWBGain"})) {
    preset_from_gains(e, cloudy(info));
  } else if (is({"DP1_IncandescentWBGain", "IncandescentWBGain"})) {
    preset_from_gains(e, tungsten(info));
  } else if (is({"DP1_FluorescentWBGain", "FluorescentWBGain"})) {
    preset_from_gains(e, fluorescent(info));
  } else if (is({"CamToXYZ_Flash"})) {
    // Filled only while null, so a matrix already there stays, unlike the slots above, which a
    // later entry replaces.
    if (!info->sigma.foveon_cam_to_XYZ) store_matrix(e, info->sigma.foveon_cam_to_XYZ);
    if (!info->sigma.foveon_cam_to_XYZ_master)
      store_matrix(e, info->sigma.foveon_cam_to_XYZ_master);
  } else if (is({"BadPixelsF20", "BadPixelsF20_INF_XXX"})) {
    read_bad_pixel_records(e, info);
  } else if (is({"BadClustersF20"})) {
    read_bad_clusters(e, info, s);
  } else if (is({"BadPixels"})) {
    read_bad_pixel_words(e, info);
  } else if (is({"CustomRGBNeutral"})) {
    if (info->colour.custom_green == 0) preset_from_neutral(e, custom(info));
  } else if (is({"AutoRGBNeutral"})) {
    if (info->colour.auto_green == 0) preset_from_neutral(e, auto_preset(info));
  }
}

// Wraps in unsigned arithmetic and reads the result as signed: 10 - 12 gives -2.
int32_t difference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Trims are the margins between the kept and the active area: with x from 10 to 4000 kept and 30
// to 3990 active, left is 20 and right is 10. Areas not found stay all zero and enter the
// differences as such.
void areas_to_trims(const WalkState& s, _QVImageInfo* info) {
  const Area &k = s.keep, &a = s.active, &t = s.dark_top, &b = s.dark_bottom;
  info->geometry.left_trim = difference(a.x0, k.x0);
  info->geometry.right_trim = difference(k.x1, a.x1);
  info->geometry.top_trim = difference(a.y0, k.y0);
  info->geometry.bottom_trim = difference(k.y1, a.y1);
  // Shield rectangles are moved to the origin of the kept area, in the order x0, y0, x1, y1.
  const int32_t top[4] = {std::max(0, difference(t.x0, k.x0)), std::max(0, difference(t.y0, k.y0)),
                          difference(t.x1, k.x0), difference(t.y1, k.y0)};
  const int32_t bottom[4] = {difference(b.x0, k.x0), difference(b.y0, k.y0), difference(b.x1, k.x0),
                             difference(b.y1, k.y0)};
  std::memcpy(info->sigma.foveon_dark_top, top, sizeof top);
  std::memcpy(info->sigma.foveon_dark_bottom, bottom, sizeof bottom);
}

struct ModelFactors {
  std::string_view model;
  double red, blue;
};
constexpr ModelFactors kModelFactors[] = {{"SIGMA DP1 Merrill", 1.275, 0.986},
                                          {"SIGMA DP2 Merrill", 1.5, 1.02},
                                          {"SIGMA DP3 Merrill", 1.3875, 1.003}};

void rescale(float* grid, uint64_t cells, double scale, double offset) {
  for (uint64_t i = 0; i < cells; ++i) grid[i] = float(grid[i] * scale + offset);
}

// Byte grids become gains: the lens-shading scale of the set, and the secondary set blended in
// when it was read at the primary's size.
void rescale_grids(const WalkState& s, _QVImageInfo* info) {
  if (!s.primary_grid) return;
  double factor[kColours] = {0.88, 1.0, 0.925};
  for (const ModelFactors& m : kModelFactors) {
    if (std::strncmp(info->metadata.model, m.model.data(), kMerrillPrefix) == 0) {
      factor[kRed] = m.red;
      factor[kBlue] = m.blue;
    }
  }
  for (int c = 0; c < kColours; ++c) {
    float* primary = *grid_slot(info, c, true);
    const GridSize size = s.primary_size[c];
    const uint64_t cells = uint64_t{size.rows} * size.columns;
    if (!primary || cells == 0) continue;
    const GridKeys &p = s.keys.primary, &q = s.keys.secondary;
    rescale(primary, cells, p.delta[c] * factor[c], p.min_gains[c]);
    float* secondary = *grid_slot(info, c, false);
    const GridSize other = s.secondary_size[c];
    // Without a matching secondary the primary is left at full strength; its weight is applied
    // only in the blend.
    if (!secondary || other.rows != size.rows || other.columns != size.columns) continue;
    rescale(secondary, cells, q.delta[c] * factor[c], q.min_gains[c]);
    for (uint64_t i = 0; i < cells; ++i) {
      // Weights 2/3 and 1/3 turn gains of 1.5 and 1.2 into 1.4.
      primary[i] = float(primary[i] * p.weight + secondary[i] * q.weight);
    }
  }
}

}  // namespace

// The aperture, focal length and model in `info` must be set before the call, because the names
// searched for depend on them.
X3fGainFactors read_camf_entries(std::span<const uint8_t> block, _QVImageInfo* info) {
  WalkState s;
  s.keys = choose_keys(info);
  uint64_t offset = 0;
  while (offset + kEntryHead <= block.size()) {
    ByteReader head(block.data() + offset, block.size() - offset, kByteOrderIntel);
    char tag[4];
    head.read_bytes(tag, 4);
    head.u32();
    const uint64_t length = head.u32();
    const uint64_t name_offset = head.u32();
    const uint32_t value_offset = head.u32();
    // A zero length would never advance the offset.
    if (length == 0) break;
    // A length that reaches beyond the block is clipped, so readers can check against the entry
    // alone.
    const CamfEntry e{block.subspan(offset, std::min<uint64_t>(length, block.size() - offset)),
                      value_offset};
    if (name_offset < e.bytes.size()) {
      const char* first = reinterpret_cast<const char*>(e.bytes.data() + name_offset);
      const std::string name(first,
                             strnlen(first, std::min(kNameLimit, e.bytes.size() - name_offset)));
      const std::string_view kind(tag, 4);
      if (kind == "CMbP" && name == s.keys.primary.properties) {
        read_grid_properties(e, &s.keys.primary);
      } else if (kind == "CMbP" && !s.keys.secondary.properties.empty() &&
                 name == s.keys.secondary.properties) {
        read_grid_properties(e, &s.keys.secondary);
      } else if (kind == "CMbM") {
        read_matrix(e, name, info, &s);
      }
    }
    offset += length;
  }
  // Only now have the areas, grids and property lists all been read, in whatever order they came.
  areas_to_trims(s, info);
  rescale_grids(s, info);
  return s.factors;
}
