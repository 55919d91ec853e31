#pragma once

#include <cstdint>
#include <vector>

#include <lcms2.h>

// Hand-built lutAtoB / lutBtoA tags of the Lab and XYZ profiles (all numbers big-endian).

// ICC v4 16-bit Lab: L* 0..100 to 0..65535, a* and b* -128..127 to 0..65535 (x + 128) 257;
// out-of-range values are clamped and NaN gives 0.
uint16_t encodeLabLightness(double l);
uint16_t encodeLabAb(double x);

// The 84-byte tag with B curves only: signature ("mAB " or "mBA "), 3 in, 3 out, the B
// curves at offset 32, each a two-entry 'curv' (first and last entry of `curves[c]`).
std::vector<uint8_t> makeBCurvesTag(const char* signature, const uint16_t (&curves)[3][2]);

// The "mAB " tag with identity A and B curves and an n x n x n table of 16-bit L*, a*, b*
// (L* slowest, b* fastest): 6 n^3 + 126 bytes.
class ClutTag {
 public:
  explicit ClutTag(int gridPoints);  // throws std::bad_alloc

  int gridPoints() const { return n_; }
  void set(int l, int a, int b, uint16_t out_l, uint16_t out_a, uint16_t out_b);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Grid coordinates of index i, those of the 16-bit encoding the table is looked up in:
  // L* 0 to 100 and a*, b* -128 to 127; the last index gives exactly 100 and 127.
  double lightness(int i) const;
  double ab(int i) const;

 private:
  int n_;
  std::vector<uint8_t> bytes_;
};

// Writes `tag` as the raw 'A2B0' tag; false on failure.
bool writeRawA2b0(cmsHPROFILE profile, const std::vector<uint8_t>& tag);
