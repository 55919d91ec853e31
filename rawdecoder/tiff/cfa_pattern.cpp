#include "rawdecoder/tiff/cfa_pattern.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint32_t kXTransCount = 36;

// Sets of CFA colour codes (bit per code) that name their planes differently.
constexpr uint32_t kCodesCyanMagentaYellowGreen = 1u << 1 | 1u << 3 | 1u << 4 | 1u << 5;
constexpr uint32_t kCodesCyanMagentaYellow = 1u << 3 | 1u << 4 | 1u << 5;

}  // namespace

void read_cfa_pattern_tag(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (entry.count == kXTransCount) {
    std::vector<uint8_t> layout = pass.entry_bytes(entry, kXTransCount, false);
    layout.resize(kXTransCount);
    info->filters = kFiltersXTrans;
    info->colors = 3;
    info->fuji.is_fuji_xtrans = true;
    std::memcpy(info->xtrans, layout.data(), kXTransCount);
    return;
  }
  // An empty pattern names no colours: there is nothing to repeat into filters.
  if (entry.count == 0) return;

  CfaPatternState& cfa = pass.cfa;
  cfa.length = std::min<uint32_t>(entry.count, sizeof cfa.pattern);
  std::vector<uint8_t> codes = pass.entry_bytes(entry, cfa.length, entry.count < 5);
  codes.resize(cfa.length);
  std::copy(codes.begin(), codes.end(), cfa.pattern);

  uint32_t seen = 0;
  int colors = 0;
  for (uint8_t code : codes) {
    const uint32_t bit = 1u << (code & 31);
    if ((seen & bit) == 0) ++colors;
    seen |= bit;
  }
  if (seen == kCodesCyanMagentaYellowGreen) {
    const uint8_t planes[4] = {5, 3, 4, 1};
    std::copy(planes, planes + 4, cfa.plane_colors);
  } else if (seen == kCodesCyanMagentaYellow) {
    const uint8_t planes[3] = {3, 4, 5};
    std::copy(planes, planes + 3, cfa.plane_colors);
  }
  info->colors = colors;
  apply_cfa_pattern_to_filters(pass);
}

void apply_cfa_pattern_to_filters(IfdPass& pass) {
  _QVImageInfo* info = pass.info;
  if (info->filters == kFiltersXTrans) return;
  const CfaPatternState& cfa = pass.cfa;
  // filters holds 2-bit plane numbers, so only the first four planes can be named; a code
  // outside the list counts as plane 0.
  uint8_t plane_of_code[256] = {};
  const int planes = std::clamp(info->colors, 0, 4);
  for (int plane = 0; plane < planes; ++plane) {
    plane_of_code[cfa.plane_colors[plane]] = static_cast<uint8_t>(plane);
  }
  const uint32_t length = std::max<uint32_t>(cfa.length, 1);
  uint32_t filters = 0;
  for (uint32_t i = 0; i < 16; ++i)
    filters |= uint32_t{plane_of_code[cfa.pattern[i % length]]} << (2 * i);
  info->filters = filters;
}
