#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/settingspanel/curve_channels.h"

// Tone-curve files that describe a curve by many points: our own "kwcrv" file, the Leaf
// tone-curve file and the "fcrv" curve file. A cubic spline through the file's points is
// sampled into a short list of whole-number knots. Each reader takes the whole file and
// gives nothing when any part of it is damaged.

// One curve of an own tone-curve file, for the tone curve of `channel`.
struct ToneCurveRecord {
  CurveChannelType channel;
  SettingsCurve knots;
};

// The exposure (EV) our tone curves are shifted by for a camera model: some cameras' raw
// data sit lower than the curve expects.
double tone_curve_exposure_for_model(std::string_view model);

// The curves of an own tone-curve file in file order (possibly none); records in use for a
// channel other than master, red, green or blue are read and dropped. nullopt for a file
// without the magic, one that ends inside a record, or a record whose points make no spline.
std::optional<std::vector<ToneCurveRecord>> read_own_tone_curves_file(
    std::span<const uint8_t> bytes, double exposure);

// The tone master curve of a Leaf tone-curve file; nullopt without a usable tones record.
std::optional<SettingsCurve> read_leaf_tone_curve_file(std::span<const uint8_t> bytes);

// The tone master curve of an "fcrv" file; nullopt when its points make no spline.
std::optional<SettingsCurve> read_fcrv_tone_curve_file(std::span<const uint8_t> bytes);
