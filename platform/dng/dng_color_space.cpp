/*
 * Supplies the shared ProPhoto matrices, built on first use; fFromPCS inverts fToPCS, which must
 * be initialised first.
 */
#include "platform/dng/dng_color_space.h"

dng_space_ProPhoto::dng_space_ProPhoto()
    : fToPCS(0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8249),
      fFromPCS(Invert(fToPCS)) {}

const dng_space_ProPhoto& dng_space_ProPhoto::Get() {
  static const dng_space_ProPhoto space;
  return space;
}
