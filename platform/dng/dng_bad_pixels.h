#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/dng_opcode.h"

// The bad-pixel opcodes work on one-plane Bayer images. BayerPhase names the colour of the
// image's top-left pixel: 0 red, 1 green on a red row, 2 green on a blue row, 3 blue. A bad
// pixel takes the rounded mean of its good same-colour neighbours: for green the four
// diagonal ones, else those two pixels away in the row and column; when none of those is
// good, the next ring (two away in the row and column for green, two away diagonally for red
// and blue); with no good neighbour at all it stays as it is.

// FixBadPixelsConstant: pixels holding the constant are bad.
class dng_opcode_FixBadPixelsConstant : public dng_opcode {
 public:
  dng_opcode_FixBadPixelsConstant(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

 protected:
  bool FitsImage(uint32_t imagePlanes) const override { return imagePlanes == 1; }

 private:
  uint32_t fConstant;
  uint32_t fBayerPhase;
};

// FixBadPixelsList: listed points and rectangles are bad.
class dng_opcode_FixBadPixelsList : public dng_opcode {
 public:
  dng_opcode_FixBadPixelsList(uint32_t minVersion, uint32_t flags, dng_stream& stream);
  bool IsNOP() const override { return fPoints.empty() && fRects.empty(); }
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

 protected:
  bool FitsImage(uint32_t imagePlanes) const override { return imagePlanes == 1; }

 private:
  uint32_t fBayerPhase;
  std::vector<dng_point> fPoints;
  std::vector<dng_rect> fRects;
};
