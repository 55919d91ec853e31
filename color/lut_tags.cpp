/*
 * Lays out ICC lookup tags as raw big-endian bytes, for writing past Little CMS's own tag types. A
 * ClutTag starts with its whole frame in place and a zeroed table; the caller fills the cells
 * through set, taking each cell's Lab position from lightness and ab, and the finished bytes go
 * into the profile as they are.
 */
#include "color/lut_tags.h"

#include <cmath>
#include <cstring>

namespace {

// The parts follow one another: three 12-byte A curves from 32 to 68, three B curves to 104, then
// a 20-byte table header before the data at 124.
constexpr size_t kClutOffsetACurves = 32;
constexpr size_t kClutOffsetBCurves = 68;
constexpr size_t kClutOffsetTable = 104;
constexpr size_t kClutTableData = 124;

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
}

void putU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

void putText(std::vector<uint8_t>& out, size_t at, const char* four) {
  std::memcpy(out.data() + at, four, 4);
}

uint16_t encodeClamped(double v, double low, double high, double scale, double offset) {
  // Both ends and NaN are settled before the cast, which is undefined for values outside uint16_t.
  if (std::isnan(v) || v <= low) return 0;
  if (v >= high) return 65535;
  return static_cast<uint16_t>((v + offset) * scale + 0.5);
}

}  // namespace

uint16_t encodeLabLightness(double l) { return encodeClamped(l, 0, 100, 655.35, 0); }

// Zero becomes 128 x 257 = 32896, the neutral code.
uint16_t encodeLabAb(double x) { return encodeClamped(x, -128, 127, 257, 128); }

std::vector<uint8_t> makeBCurvesTag(const char* signature, const uint16_t (&curves)[3][2]) {
  std::vector<uint8_t> tag(84, 0);
  putText(tag, 0, signature);
  tag[8] = 3;
  tag[9] = 3;
  putU32(tag, 12, 32);
  // Each curve takes 16 bytes: signature, four zero bytes, the entry count 2 and two 16-bit
  // entries, which make a straight line from the first to the second.
  for (int c = 0; c < 3; ++c) {
    const size_t at = 32 + 16 * static_cast<size_t>(c);
    putText(tag, at, "curv");
    putU32(tag, at + 8, 2);
    putU16(tag, at + 12, curves[c][0]);
    putU16(tag, at + 14, curves[c][1]);
  }
  return tag;
}

ClutTag::ClutTag(int gridPoints) : n_(gridPoints) {
  const size_t cells = static_cast<size_t>(n_) * n_ * n_;
  // A cell holds three 16-bit values, so 6 bytes. With an odd grid size the 2 extra bytes bring
  // the tag to a multiple of four.
  bytes_.assign(kClutTableData + 6 * cells + 2, 0);
  putText(bytes_, 0, "mAB ");
  bytes_[8] = 3;
  bytes_[9] = 3;
  putU32(bytes_, 12, kClutOffsetBCurves);
  putU32(bytes_, 24, kClutOffsetTable);
  putU32(bytes_, 28, kClutOffsetACurves);
  // The entry counts stay zero, which ICC defines as an identity curve.
  for (int c = 0; c < 3; ++c) {
    putText(bytes_, kClutOffsetACurves + 12 * static_cast<size_t>(c), "curv");
    putText(bytes_, kClutOffsetBCurves + 12 * static_cast<size_t>(c), "curv");
  }
  for (int c = 0; c < 3; ++c) bytes_[kClutOffsetTable + c] = static_cast<uint8_t>(n_);
  bytes_[kClutOffsetTable + 16] = 2;  // 16-bit entries
}

void ClutTag::set(int l, int a, int b, uint16_t out_l, uint16_t out_a, uint16_t out_b) {
  // L varies slowest and b fastest. With 33 points, (1, 0, 2) is cell 33 x 33 + 2 = 1091, at byte
  // 124 + 6 x 1091 = 6670. Each index must lie in 0 to n_ - 1.
  const size_t cell = (static_cast<size_t>(l) * n_ + a) * n_ + b;
  const size_t at = kClutTableData + 6 * cell;
  putU16(bytes_, at, out_l);
  putU16(bytes_, at + 2, out_a);
  putU16(bytes_, at + 4, out_b);
}

// The last point is returned as exactly 100, free of rounding in the step.
double ClutTag::lightness(int i) const { return i == n_ - 1 ? 100.0 : 100.0 / (n_ - 1) * i; }

// Grid index i sits at the encoded value i 65535 / (n - 1), so its a* is that value decoded:
// spacing the grid over 256 units instead would tint every neutral by up to half a unit.
double ClutTag::ab(int i) const { return i == n_ - 1 ? 127.0 : i * 255.0 / (n_ - 1) - 128.0; }

bool writeRawA2b0(cmsHPROFILE profile, const std::vector<uint8_t>& tag) {
  return cmsWriteRawTag(profile, cmsSigAToB0Tag, tag.data(),
                        static_cast<cmsUInt32Number>(tag.size()));
}
