/*
 * Reads the parameters of the two lens opcodes and keeps them for other code to use. Every
 * floating-point parameter passes through one helper that refuses NaN and infinity, so an opcode
 * that was constructed holds finite terms. Each read advances the stream, so the order of
 * statements in the constructors is the data's layout and must not change.
 */
#include "platform/dng/dng_lens_opcodes.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_ifd.h"
#include "platform/dng/dng_stream.h"

namespace {

double finite(dng_stream& stream) {
  const double v = stream.Get_real64();
  if (!std::isfinite(v)) ThrowBadFormat("Lens opcode parameter");
  return v;
}

}  // namespace

dng_opcode_WarpRectilinear::dng_opcode_WarpRectilinear(uint32_t minVersion, uint32_t flags,
                                                       dng_stream& stream)
    : dng_opcode(dngOpcode_WarpRectilinear, minVersion, flags) {
  const uint32_t planes = stream.Get_uint32();
  // Checked before the resize, so a damaged count cannot ask for a huge allocation.
  if (planes == 0 || planes > kMaxSamplesPerPixel) ThrowBadFormat("WarpRectilinear planes");
  fPlanes.resize(planes);
  for (PlaneTerms& terms : fPlanes) {
    for (double& k : terms.radial) k = finite(stream);
    for (double& k : terms.tangential) k = finite(stream);
  }
  // The centre is stored once, after the terms of the last plane, and serves all planes.
  fCenterX = finite(stream);
  fCenterY = finite(stream);
}

void dng_opcode_WarpRectilinear::Apply(dng_host&, dng_negative&, dng_image&) {
  ThrowNotYetImplemented("WarpRectilinear is applied by the lens corrections");
}

dng_opcode_FixVignetteRadial::dng_opcode_FixVignetteRadial(uint32_t minVersion, uint32_t flags,
                                                           dng_stream& stream)
    : dng_opcode(dngOpcode_FixVignetteRadial, minVersion, flags) {
  for (double& k : fK) k = finite(stream);
  fCenterX = finite(stream);
  fCenterY = finite(stream);
}

bool dng_opcode_FixVignetteRadial::IsNOP() const {
  // With all terms zero the polynomial is zero at any radius, so the centre does not matter.
  return std::all_of(fK.begin(), fK.end(), [](double k) { return k == 0.0; });
}

void dng_opcode_FixVignetteRadial::Apply(dng_host&, dng_negative&, dng_image&) {
  ThrowNotYetImplemented("FixVignetteRadial is applied by the lens corrections");
}
