#pragma once

#include <cstdint>
#include <memory>

#include "platform/dng/dng_matrix.h"

class dng_1d_table;
class dng_hue_sat_map;

// The per-pixel routines of the camera-profile render, over runs of float samples in 0..1.
// Source and destination runs may be the same memory.

// Camera RGB to RGB: each camera channel limited to the camera white, times cameraToRGB
// (rows: output channels), results limited to 0..1.
void RefBaselineABCtoRGB(const float* sA, const float* sB, const float* sC, float* dR, float* dG,
                         float* dB, uint32_t count, const dng_vector_3& cameraWhite,
                         const dng_matrix_3by3& cameraToRGB);

// Hue shift, saturation scale and value scale looked up in the map (hue wrapping, saturation
// and value interpolated linearly). With tables, value is encoded before the lookup and decoded
// after it.
void RefBaselineHueSatMap(const float* sR, const float* sG, const float* sB, float* dR,
                          float* dG, float* dB, uint32_t count, const dng_hue_sat_map& map,
                          const dng_1d_table* encodeTable, const dng_1d_table* decodeTable);

// A tone curve that keeps hue: the largest and smallest channel go through the table and the
// middle one keeps its place between them.
void RefBaselineRGBTone(const float* sR, const float* sG, const float* sB, float* dR, float* dG,
                        float* dB, uint32_t count, const dng_1d_table& table);

// Encode and decode tables for a map's value encoding: built for sRGB (1); left null for
// linear (0) and for encodings this toolkit does not know.
void BuildHueSatMapEncodingTable(uint32_t encoding, std::unique_ptr<dng_1d_table>& encodeTable,
                                 std::unique_ptr<dng_1d_table>& decodeTable);
