/*
 * Implements the opcodes that crop an image or change its samples through a table, a polynomial or
 * one value per line. The constructors read their parameters in stream order, after the in-place
 * base class has taken its own part, and check sizes and counts before allocating. For the
 * in-place opcodes, ProcessArea passes a small function to ForEachSelectedSample, which calls it
 * on the samples to change. The polynomial is evaluated only at construction, so later passes are
 * table lookups, and the two table opcodes can also map a bare list of values through MapValues.
 */
#include "platform/dng/dng_misc_opcodes.h"

#include <algorithm>
#include <limits>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_opcode_samples.h"
#include "platform/dng/dng_stream.h"

namespace {

constexpr uint32_t kMaxMapTableSize = 65536;
constexpr uint32_t kMapPolynomialEntries = 65536;  // one for every 16-bit sample
// More blocks than this would cost more in hand-overs than they save.
constexpr int64_t kMaxTableBlocks = 8;

// Reads the coordinate as unsigned and refuses anything above 2147483647, which would turn
// negative in the cast.
int32_t trim_coordinate(dng_stream& stream) {
  const uint32_t v = stream.Get_uint32();
  if (v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    ThrowBadFormat("Opcode coordinate");
  }
  return static_cast<int32_t>(v);
}

}  // namespace

dng_opcode_TrimBounds::dng_opcode_TrimBounds(uint32_t minVersion, uint32_t flags,
                                             dng_stream& stream)
    : dng_opcode(dngOpcode_TrimBounds, minVersion, flags) {
  const int32_t top = trim_coordinate(stream);
  const int32_t left = trim_coordinate(stream);
  const int32_t bottom = trim_coordinate(stream);
  const int32_t right = trim_coordinate(stream);
  // Strict comparisons refuse empty rectangles as well as inverted ones.
  if (bottom <= top || right <= left) ThrowBadFormat("TrimBounds rectangle");
  fBounds = dng_rect(top, left, bottom, right);
}

void dng_opcode_TrimBounds::Apply(dng_host&, dng_negative&, dng_image& image) {
  // Trim requires a rectangle inside the bounds, so one that sticks out is first cut to the image;
  // it is an error only if nothing remains.
  const dng_rect r = fBounds & image.Bounds();
  if (r.IsEmpty()) ThrowBadFormat("TrimBounds outside the image");
  image.Trim(r);
}

dng_opcode_MapTable::dng_opcode_MapTable(uint32_t minVersion, uint32_t flags, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_MapTable, minVersion, flags, stream) {
  const uint32_t size = stream.Get_uint32();
  // An empty table would leave no entry to map a sample to.
  if (size == 0 || size > kMaxMapTableSize) ThrowBadFormat("MapTable size");
  fTable.resize(size);
  for (uint16_t& entry : fTable) entry = stream.Get_uint16();
}

void dng_opcode_MapTable::ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                                      const dng_rect&) {
  ForEachSelectedSample(fAreaSpec, buffer, area,
                        [this](uint16_t& v, int32_t, int32_t, uint32_t) { v = Mapped(v); });
}

// The area specification plays no part here: every value in the span is mapped, so choosing the
// right samples is up to the caller.
bool dng_opcode_MapTable::MapValues(std::span<uint16_t> values) const {
  for (uint16_t& v : values) v = Mapped(v);
  return true;
}

dng_opcode_MapPolynomial::dng_opcode_MapPolynomial(uint32_t minVersion, uint32_t flags,
                                                   dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_MapPolynomial, minVersion, flags, stream) {
  const uint32_t degree = stream.Get_uint32();
  // Comes before the addition below, where a degree of 4294967295 would wrap to a size of 0.
  if (degree > kMaxDegree) ThrowBadFormat("MapPolynomial degree");
  fCoefficients.resize(degree + 1);
  for (double& c : fCoefficients) c = stream.Get_real64();
  // Evaluated in blocks on several processors: each of the 65536 entries costs a division and a
  // polynomial, which a small image's samples do not repay on one.
  fTable.resize(kMapPolynomialEntries);
  // At least one block, since the count is a divisor below.
  const int64_t blocks = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, kMaxTableBlocks);
  // The function captures locals by reference and fills the member table, so it relies on
  // parallel_bands returning only when all blocks are done.
  dispatch::parallel_bands(blocks, [&](int64_t block) {
    // Multiplying before dividing makes neighbouring blocks meet without gap or overlap: three
    // blocks start at 0, 21845 and 43690, and the last ends at 65536. Each entry thus has a single
    // writer and needs no lock.
    const auto first = static_cast<uint32_t>(kMapPolynomialEntries * block / blocks);
    const auto end = static_cast<uint32_t>(kMapPolynomialEntries * (block + 1) / blocks);
    for (uint32_t v = first; v < end; ++v) {
      const double x = v / 65535.0;
      double y = 0.0;
      // Horner's scheme, from the highest coefficient down. Coefficients 0 and 0.5 give y = 0.5
      // for sample 65535, which is stored as 32768.
      for (auto c = fCoefficients.rbegin(); c != fCoefficients.rend(); ++c) y = y * x + *c;
      // NaN (from infinite coefficients) maps to 0 like any value below the range.
      const double clipped = y >= 0.0 ? std::min(y, 1.0) : 0.0;
      // Adding 0.5 rounds to nearest; the largest sum, 65535.5, is cut to 65535 and still fits.
      fTable[v] = static_cast<uint16_t>(clipped * 65535.0 + 0.5);
    }
  });
}

// True only for y = x: coefficient 1 is one and the others are zero. The size test rules out a
// lone 0, which passes the loop but maps every sample to 0.
bool dng_opcode_MapPolynomial::IsNOP() const {
  for (size_t i = 0; i < fCoefficients.size(); ++i) {
    if (fCoefficients[i] != (i == 1 ? 1.0 : 0.0)) return false;
  }
  return fCoefficients.size() >= 2;
}

void dng_opcode_MapPolynomial::ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                                           const dng_rect&) {
  // The table holds every 16-bit value.
  const uint16_t* table = fTable.data();
  ForEachSelectedSample(fAreaSpec, buffer, area,
                        [table](uint16_t& v, int32_t, int32_t, uint32_t) { v = table[v]; });
}

bool dng_opcode_MapPolynomial::MapValues(std::span<uint16_t> values) const {
  for (uint16_t& v : values) v = fTable[v];
  return true;
}

dng_opcode_PerLine::dng_opcode_PerLine(uint32_t opcodeID, uint32_t minVersion, uint32_t flags,
                                       dng_stream& stream)
    : dng_inplace_opcode(opcodeID, minVersion, flags, stream) {
  const uint32_t count = stream.Get_uint32();
  // The base constructor has already set the opcode ID and the area, which PerRow and the line
  // counts depend on.
  const uint32_t lines = PerRow() ? fAreaSpec.PitchedRows() : fAreaSpec.PitchedCols();
  // One value for every selected line; more lines than values would read past the table.
  if (count < lines || count > stream.Length() / 4) ThrowBadFormat("Per-line opcode count");
  fValues.resize(count);
  for (float& value : fValues) value = stream.Get_real32();
}

// Any ID other than the two row opcodes is treated as per column.
bool dng_opcode_PerLine::PerRow() const {
  return OpcodeID() == dngOpcode_DeltaPerRow || OpcodeID() == dngOpcode_ScalePerRow;
}

bool dng_opcode_PerLine::Scales() const {
  return OpcodeID() == dngOpcode_ScalePerRow || OpcodeID() == dngOpcode_ScalePerColumn;
}

// A factor of 1 or a delta of 0 changes nothing. Values beyond the selected lines are compared
// too, so a surplus one can make this false.
bool dng_opcode_PerLine::IsNOP() const {
  const float identity = Scales() ? 1.0f : 0.0f;
  return std::all_of(fValues.begin(), fValues.end(), [&](float v) { return v == identity; });
}

void dng_opcode_PerLine::ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                                     const dng_rect&) {
  const bool per_row = PerRow();
  const bool scales = Scales();
  const dng_rect& spec = fAreaSpec.Area();
  ForEachSelectedSample(
      fAreaSpec, buffer, area, [&](uint16_t& v, int32_t row, int32_t col, uint32_t) {
        // Lines are counted from the start of the opcode's area, not of the tile: with top 10 and
        // a row pitch of 2, row 14 uses entry 2.
        const float value = per_row ? fValues[(int64_t{row} - spec.t) / fAreaSpec.RowPitch()]
                                    : fValues[(int64_t{col} - spec.l) / fAreaSpec.ColPitch()];
        // The factor or delta acts on the normalized sample, not on the raw 16-bit number.
        const float x = NormalizedSample(v);
        v = SampleFromNormalized(scales ? x * value : x + value);
      });
}
