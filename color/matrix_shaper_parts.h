#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <lcms2_plugin.h>

// The pieces that the colour stages evaluated without Little CMS share: how Little CMS reads
// a matrix/TRC RGB profile's curves and colorants, connects two profiles, and how a linear
// value becomes an output code through an inverse curve on a logarithmic grid.
namespace shaper {

inline constexpr uint32_t kCodes = 65536;
inline constexpr float kMaxCode = 65535.0f;
// Pixels a pass holds in its planar buffers.
inline constexpr uint32_t kChunk = 256;

// Linear values of every 16-bit code; channels with the same curve share one table.
using InputTable = std::shared_ptr<const std::vector<float>>;

// An RGB profile made of colorants and tone curves over an XYZ connection, which Little CMS
// takes for every intent (no tables, links or abstract profiles).
bool plainMatrixShaper(cmsHPROFILE profile);

// A chain of two profiles with one of the three intents our own stages follow, no gamut check,
// proofing or null transform.
bool plainChain(std::span<const cmsHPROFILE> profiles, std::span<const cmsUInt32Number> intents,
                 std::span<const cmsBool> compensation, uint32_t flags);

// The colorants as the columns of a matrix.
bool readColorants(cmsHPROFILE profile, cmsMAT3* m);

// The connection-space step between two profiles: identity, or black-point compensation as
// Little CMS applies it.
void connection(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number intent, bool compensate,
                cmsMAT3* scale, cmsVEC3* offset);

// The three input curves of a plain matrix/TRC profile as tables, with the range each gives;
// false when a curve is missing or gives values that are not finite.
bool inputTables(cmsHPROFILE profile, std::array<InputTable, 3>* tables,
                  std::array<float, 3>* low, std::array<float, 3>* high);

// Output codes of each channel's inverse curve of `profile` for linear values in
// [low, high] of that channel on the logarithmic grid; false when a curve cannot be held so.
bool outputCurves(cmsHPROFILE profile, const std::array<double, 3>& low,
                   const std::array<double, 3>& high, std::array<std::vector<float>, 3>* tables);

// A chunk of pixels as three planes.
struct ChunkPlanes {
  alignas(64) float first[kChunk];
  alignas(64) float second[kChunk];
  alignas(64) float third[kChunk];
  std::array<float*, 3> all() { return {first, second, third}; }
};

// `n` pixels of three 16-bit samples through the three input tables into `planes`.
void lookUp(const std::array<InputTable, 3>& input, const uint16_t* in, uint32_t n,
             ChunkPlanes& planes);

// The last steps of a chain into an RGB profile: `n` pixels of three planes through a
// row-major 3x3 matrix (on column vectors) and an offset, in place, then through the output
// tables into interleaved codes.
void matrixAndEncode(const std::array<float, 9>& m, const std::array<float, 3>& offset,
                       const std::array<std::vector<float>, 3>& output,
                       const std::array<float*, 3>& planes, uint32_t n, uint16_t* out);

// Calls `row(source_row, target_row)` for each of `height` rows of 16-bit samples; rows may
// have padding.
template <typename RowFunction>
void forEachRow(const void* source, size_t source_row_bytes, void* target,
                  size_t target_row_bytes, uint32_t height, RowFunction row) {
  for (uint32_t y = 0; y < height; ++y)
    row(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source) +
                                          y * source_row_bytes),
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(target) + y * target_row_bytes));
}

}  // namespace shaper
