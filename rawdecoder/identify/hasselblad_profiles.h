#pragma once

#include <array>

struct _DNG_ImageData;
struct IccProfile;

// Primaries of an input profile: XYZ of red, green and blue, one per row.
using HasselbladPrimaries = std::array<std::array<float, 3>, 3>;

// The camera matrix profile: ColorMatrix1 (with a middle element of exactly 1 taken as 1.22)
// after AnalogBalance, adapted so that the camera's neutral lands on D50.
HasselbladPrimaries hasselblad_matrix_primaries(const _DNG_ImageData& data);

// The 3FR camera matrix profile: the inverse of ColorMatrix1 after AnalogBalance and the as-shot
// camera multipliers, its white adapted to D50.
HasselbladPrimaries hasselblad_3fr_primaries(const _DNG_ImageData& data, float camera_red,
                                             float camera_green, float camera_blue);

// The fixed low-saturation profile.
HasselbladPrimaries hasselblad_low_saturation_primaries();

// Builds the input profile (gamma 1.8, D50 white) into `slot`; the slot keeps what it held when
// the profile cannot be built.
void store_hasselblad_profile(IccProfile*& slot, const char* name,
                              const HasselbladPrimaries& primaries);
