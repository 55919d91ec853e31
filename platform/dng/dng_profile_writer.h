#pragma once

#include <cstdint>
#include <vector>

class dng_camera_profile;

// The bytes of a DNG camera profile file (little-endian): "II", magic 0x4352, directory offset
// 8, then one directory of the profile's tags with their values after it. The unique camera
// model restriction is written only when asked for and not empty. Matrix entries are written
// as rationals over 10000; an entry too large for that throws dng_error_overflow.
std::vector<uint8_t> WriteExtendedColorProfile(const dng_camera_profile& profile,
                                               bool includeModelRestriction);
