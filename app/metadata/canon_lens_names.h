#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Canon lens numbers that several lenses (Canon's own and other makers') share, told apart by
// focal lengths (minF, maxF: whole millimetres) and the f-number at the shortest focal
// length (minA).
struct CanonLensFacts {
  int64_t minF = 0;
  int64_t maxF = 0;
  double minA = 0.0;
};

enum class CanonLensAnswer : uint8_t {
  NotShared,  // the number is not a shared one: look it up in the maker's table
  Named,      // `name` holds the lens
  FocalText,  // describe the lens by its focal lengths and apertures
  NoName,     // no name at all
};

struct CanonLensDecision {
  CanonLensAnswer answer = CanonLensAnswer::NotShared;
  std::string name;
};

CanonLensDecision decide_canon_lens(uint16_t number, const CanonLensFacts& facts);
