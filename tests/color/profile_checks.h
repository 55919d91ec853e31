#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"

namespace color_test {

// The MD5 identifier that the ICC specification defines for `bytes` (flags, intent and the
// identifier itself zeroed), computed with Little CMS's digest.
std::array<uint8_t, 16> expected_profile_id(std::span<const uint8_t> bytes);

// The raw bytes of a tag; empty when the profile lacks it.
std::vector<uint8_t> raw_tag(const IccProfile* profile, cmsTagSignature tag);

// The nine s15.16 numbers of a raw 'chad' tag, or an empty vector when it is not one.
std::vector<double> chad_matrix(const std::vector<uint8_t>& tag);

// The 'cprt' text, empty when absent.
std::string copyright_text(const IccProfile* profile);

// Runs one double-precision colour through a two-profile Little CMS transform.
std::array<double, 3> transform_one(const IccProfile* from, cmsUInt32Number from_format,
                                    cmsHPROFILE to, cmsUInt32Number to_format,
                                    std::array<double, 3> in,
                                    cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC);

// Lab (encoded as ICC v4 16-bit) through an abstract Lab profile, with Little CMS's Lab v4
// profile on both sides.
std::array<uint16_t, 3> through_abstract(const IccProfile* profile, std::array<uint16_t, 3> lab);

}  // namespace color_test
