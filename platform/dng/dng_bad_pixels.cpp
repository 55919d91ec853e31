/*
 * Repairs bad sensor pixels in a Bayer mosaic from good neighbours of the same colour. Two opcodes
 * differ only in how they find the bad pixels: one looks for a marker value in the image, the
 * other reads points and rectangles from the stream. Each Apply() builds a list of positions and a
 * test for badness and passes both to repair(), which does the averaging.
 */
#include "platform/dng/dng_bad_pixels.h"

#include <array>
#include <limits>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"

namespace {

struct Offset {
  int32_t v;
  int32_t h;
};

// The rings hold same-colour neighbours: the near diagonals apply to green only, while the two
// rings at distance 2 suit every colour.
constexpr std::array<Offset, 4> kDiagonal1{{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
constexpr std::array<Offset, 4> kCross2{{{-2, 0}, {0, -2}, {0, 2}, {2, 0}}};
constexpr std::array<Offset, 4> kDiagonal2{{{-2, -2}, {-2, 2}, {2, -2}, {2, 2}}};

uint32_t bayer_phase(dng_stream& stream) {
  const uint32_t phase = stream.Get_uint32();
  if (phase > 3) ThrowBadFormat("BayerPhase");
  return phase;
}

int32_t coordinate(dng_stream& stream) {
  const uint32_t v = stream.Get_uint32();
  // The stream holds unsigned values but points are signed, so anything above 2147483647 would
  // turn negative.
  if (v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    ThrowBadFormat("Bad pixel coordinate");
  }
  return static_cast<int32_t>(v);
}

// Replaces every bad pixel of the one-plane 16-bit image with the mean of its good
// neighbours. All replacements are computed from the unrepaired image before any is
// written, so the result does not depend on the order of the pixels.
template <class IsBad>
void repair(dng_image& image, uint32_t phase, const std::vector<dng_point>& bad, IsBad is_bad) {
  if (image.PixelType() != ttShort) ThrowNotYetImplemented("Opcodes on 16-bit images only");
  const dng_rect bounds = image.Bounds();
  dng_dirty_tile_buffer pixels(image, bounds);
  // Phases 1 and 2 put green where row + column is even.
  const int32_t green_parity = (phase == 1 || phase == 2) ? 0 : 1;
  std::vector<std::pair<dng_point, uint16_t>> fixes;
  fixes.reserve(bad.size());
  for (const dng_point& p : bad) {
    // Parity is counted from the image's own corner, not from coordinate 0. In phase 0 the
    // top-left pixel has sum 0 against a green parity of 1, so it is not green.
    const bool green = ((p.v - bounds.t + p.h - bounds.l) & 1) == green_parity;
    // Green repeats on the diagonal, so its nearest matches are one step away. Red and blue repeat
    // every second row and column, so their search starts two steps away.
    const std::array<const std::array<Offset, 4>*, 2> rings{green ? &kDiagonal1 : &kCross2,
                                                            green ? &kCross2 : &kDiagonal2};
    // The second ring is used only when the first has no good pixel; if neither has one, the pixel
    // keeps its value.
    for (const auto* ring : rings) {
      uint64_t sum = 0;
      uint32_t count = 0;
      for (const Offset& o : *ring) {
        const dng_point n{p.v + o.v, p.h + o.h};
        // The bounds test must come first, because is_bad indexes its data without checking.
        if (!bounds.Contains(n) || is_bad(n.v, n.h)) continue;
        sum += *pixels.ConstPixel_T<uint16_t>(n.v, n.h, 0);
        ++count;
      }
      if (count > 0) {
        // Adding half the count rounds to nearest: 10, 11, 11 and 11 sum to 43, and (43 + 2) / 4
        // gives 11.
        fixes.emplace_back(p, static_cast<uint16_t>((sum + count / 2) / count));
        break;
      }
    }
  }
  for (const auto& [p, value] : fixes) *pixels.DirtyPixel_T<uint16_t>(p.v, p.h, 0) = value;
}

}  // namespace

// Initialisers run in the order the fields are declared, so fConstant has to be declared before
// fBayerPhase for the stream to be read in sequence.
dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(uint32_t minVersion,
                                                                 uint32_t flags, dng_stream& stream)
    : dng_opcode(dngOpcode_FixBadPixelsConstant, minVersion, flags),
      fConstant(stream.Get_uint32()),
      fBayerPhase(bayer_phase(stream)) {}

void dng_opcode_FixBadPixelsConstant::Apply(dng_host&, dng_negative&, dng_image& image) {
  // Checked before the scan below, which already reads the pixels as 16-bit values.
  if (image.PixelType() != ttShort) ThrowNotYetImplemented("Opcodes on 16-bit images only");
  const dng_rect bounds = image.Bounds();
  dng_const_tile_buffer pixels(image, bounds);
  auto is_bad = [&](int32_t row, int32_t col) {
    return *pixels.ConstPixel_T<uint16_t>(row, col, 0) == fConstant;
  };
  std::vector<dng_point> bad;
  for (int32_t row = bounds.t; row < bounds.b; ++row) {
    for (int32_t col = bounds.l; col < bounds.r; ++col) {
      if (is_bad(row, col)) bad.push_back({row, col});
    }
  }
  repair(image, fBayerPhase, bad, is_bad);
}

dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList(uint32_t minVersion, uint32_t flags,
                                                         dng_stream& stream)
    : dng_opcode(dngOpcode_FixBadPixelsList, minVersion, flags), fBayerPhase(bayer_phase(stream)) {
  const uint32_t points = stream.Get_uint32();
  const uint32_t rects = stream.Get_uint32();
  const uint64_t left = stream.Length() - stream.Position();
  // A point takes 8 bytes and a rectangle 16, so two points and one rectangle need 32. The sum is
  // done in 64 bits so large counts cannot wrap, and before the loops so a false count does not
  // grow the vectors.
  if (uint64_t{points} * 8 + uint64_t{rects} * 16 > left)
    ThrowBadFormat("Bad pixel list cut short");
  for (uint32_t i = 0; i < points; ++i) {
    const int32_t row = coordinate(stream);
    const int32_t col = coordinate(stream);
    fPoints.push_back({row, col});
  }
  for (uint32_t i = 0; i < rects; ++i) {
    const int32_t top = coordinate(stream);
    const int32_t left_col = coordinate(stream);
    const int32_t bottom = coordinate(stream);
    const int32_t right = coordinate(stream);
    // Equal edges are accepted and describe an empty rectangle.
    if (bottom < top || right < left_col) ThrowBadFormat("Bad pixel rectangle");
    fRects.push_back(dng_rect(top, left_col, bottom, right));
  }
}

void dng_opcode_FixBadPixelsList::Apply(dng_host&, dng_negative&, dng_image& image) {
  const dng_rect bounds = image.Bounds();
  const uint64_t width = bounds.W();
  // One flag per pixel, row by row, lets repair() test a neighbour without searching the lists.
  std::vector<bool> mask(width * bounds.H(), false);
  std::vector<dng_point> bad;
  auto mark = [&](int32_t row, int32_t col) {
    // With bounds starting at row 10, column 20 and a width of 100, pixel (12, 25) is flag 2 * 100
    // + 5 = 205.
    const uint64_t at = uint64_t(row - bounds.t) * width + uint64_t(col - bounds.l);
    // Points and rectangles may overlap; the flag keeps each pixel in the list once.
    if (!mask[at]) bad.push_back({row, col});
    mask[at] = true;
  };
  for (const dng_point& p : fPoints) {
    // Points outside the image are skipped and rectangles are clipped, which keeps mark() inside
    // the mask.
    if (bounds.Contains(p)) mark(p.v, p.h);
  }
  for (const dng_rect& r : fRects) {
    const dng_rect clip = r & bounds;
    for (int32_t row = clip.t; row < clip.b; ++row) {
      for (int32_t col = clip.l; col < clip.r; ++col) mark(row, col);
    }
  }
  repair(image, fBayerPhase, bad, [&](int32_t row, int32_t col) {
    return mask[uint64_t(row - bounds.t) * width + uint64_t(col - bounds.l)];
  });
}
