#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
bool plain_matrix_shaper(cmsHPROFILE profile);

// The colorants as the columns of a matrix.
bool read_colorants(cmsHPROFILE profile, cmsMAT3* m);

// The connection-space step between two profiles: identity, or black-point compensation as
// Little CMS applies it.
void connection(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number intent, bool compensate,
                cmsMAT3* scale, cmsVEC3* offset);

// The three input curves of a plain matrix/TRC profile as tables, with the range each gives;
// false when a curve is missing or gives values that are not finite.
bool input_tables(cmsHPROFILE profile, std::array<InputTable, 3>* tables,
                  std::array<float, 3>* low, std::array<float, 3>* high);

// Output codes of channel `channel`'s inverse curve of `profile` for linear values in
// [low, high] on the logarithmic grid; false when the curve cannot be held so.
bool output_curve(cmsHPROFILE profile, int channel, double low, double high,
                  std::vector<float>* table);

// Codes of `n` linear values through an output table, every third sample of `out`.
void encode(const std::vector<float>& table, const float* linear, uint32_t n, uint16_t* out);

}  // namespace shaper
