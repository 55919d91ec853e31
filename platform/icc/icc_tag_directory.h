#pragma once

#include <cstdint>
#include <span>

// Little CMS sizes a localised text by its record count before it reads the records, so a
// 400-byte profile could make it clear hundreds of megabytes. True when the profile's
// description tag lies inside the bytes and, if it is localised text, its records fit in it.
bool icc_description_fits_its_tag(std::span<const uint8_t> bytes);
