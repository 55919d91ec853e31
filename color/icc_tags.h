#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/icc/icc_profile.h"

// The D50 white of the profile connection space; X and Z are the float constants widened.
inline constexpr double kD50X = 0.9642000198364258;
inline constexpr double kD50Y = 1.0;
inline constexpr double kD50Z = 0.8249099850654602;

// Header settings every built profile carries.
inline constexpr double kBuiltProfileVersion = 4.3;
inline constexpr uint32_t kBuiltProfileFlags = 0x20000;

// The copyright text of generated profiles when the caller gives none.
inline constexpr const char* kProfileCopyright = "Copyright Ostravel Rezaruvav. Free to use.";

// Size of the raw 'chad' tag: "sf32", 4 zero bytes, nine s15.16 numbers.
inline constexpr int kChadTagBytes = 44;

// Writes 'desc' and 'cprt' as en-US texts; a null or empty text is skipped. 1 when every
// text given was written, else 0.
int set_profile_description_and_copyright(cmsHPROFILE profile, const char* description,
                                          const char* copyright);

// Fills `out` (kChadTagBytes) with the raw 'chad' tag of the Bradford adaptation from the
// given white to D50, big-endian and ready for cmsWriteRawTag.
void make_fixed_chromatic_adaptation_tag(uint8_t* out, float white_x, float white_y, float white_z);

// Writes that tag as 'chad', replacing any that Little CMS made; false on failure.
bool writeChromaticAdaptationTag(cmsHPROFILE profile, float white_x, float white_y,
                                    float white_z);

// Writes the MD5 profile identifier of the saved profile `bytes` into them (bytes 84 to 99),
// as ICC.1 defines it; false when the bytes are too short or the digest cannot be made.
inline constexpr size_t kProfileIdOffset = 84;
bool setProfileId(std::span<uint8_t> bytes);

// The last steps of every builder: save, the MD5 profile identifier, the new IccProfile in
// *out. 0 with *out set, else -1 (and *out null when only the conversion failed).
int storeBuiltProfile(cmsHPROFILE profile, IccProfileHandle* out);

// Version 4.3, header flags 0x20000, rendering intent 0.
void setBuiltProfileHeader(cmsHPROFILE profile);
