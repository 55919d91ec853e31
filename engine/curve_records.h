#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "color/curve_record.h"

// Curves of the develop settings turned into 4096-entry records: knots x0, y0, x1, y1, ... on
// 0 to 255 become entries on 0 to 65535, input i standing for the value i x 65535 / 4095.

inline constexpr uint32_t kTRCEntryCount = 4096;

// The record of a knot list: the first knot's level up to its abscissa, the curve through the
// knots (a straight line for two) up to the last abscissa, the last knot's level after it.
// With `smoothExtremeShadows` a steep first rise out of black is eased toward a straight
// ramp. With a gamma (above 0, not 1) the curve part is bent by it between the first and last
// levels. nullopt for a list that is not at least two knots of finite numbers within 0 to 255
// with strictly increasing abscissas.
std::optional<CurveRecord> createTRCFromKnots(const std::vector<double>& knots,
                                              bool smoothExtremeShadows);
std::optional<CurveRecord> createTRCFromKnots(const std::vector<double>& knots,
                                              bool smoothExtremeShadows, float gamma);

// The channel record followed by the master record: entry i = master at the channel's entry.
CurveRecord composeCurveRecords(const CurveRecord& channel, const CurveRecord& master);

// The tone-curve table of a record: entry i = record entry i / 65535, plus one more entry
// repeating the last (count + 1 floats).
std::vector<float> toneTableFromRecord(const CurveRecord& record);

// Knots on the 0 to 255 grid resampled from a camera's tone curve of `count` points (inputs
// on 0 to 16383, outputs on 0 to 65535, inputs strictly increasing) through a spline with
// flat ends; nullopt when the points cannot make a spline.
std::optional<std::vector<double>> knotsFromCameraToneCurve(int32_t count,
                                                                const uint16_t* inputs,
                                                                const uint16_t* outputs);
