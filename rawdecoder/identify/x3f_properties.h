#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

inline constexpr size_t kX3fLabelSize = 32;

// What the property section gives beyond the record: the white-balance label, read by the
// colour set-up.
struct X3fShotLabels {
  char white_balance[kX3fLabelSize] = {};
};

// Reads one property section (all of its bytes, from its identifier on): names and values are
// UTF-16 texts cut to their low bytes, and the known keys fill the record's shooting data.
// False, with nothing read, when the count, the text length or an index lies outside the
// section.
bool read_x3f_properties(std::span<const uint8_t> section, _QVImageInfo* info,
                         X3fShotLabels* labels);
