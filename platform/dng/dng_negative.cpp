/*
 * Turns a parsed raw IFD into white levels and a decoded stage-1 image. Parse copies the IFD and
 * sets the flag that PostParse and ReadStage1Image check first, so it must run before either;
 * neither of those two needs the other's result.
 */
#include "platform/dng/dng_negative.h"

#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_read_image.h"

std::unique_ptr<dng_negative> dng_negative::Make(dng_host& /*host*/) {
  return std::make_unique<dng_negative>();
}

void dng_negative::Parse(dng_host& /*host*/, dng_stream& /*stream*/, dng_info& info) {
  fRawIFD = info.MainIFD();
  fParsed = true;
}

void dng_negative::PostParse(dng_host& /*host*/, dng_stream& /*stream*/, dng_info& /*info*/) {
  if (!fParsed) ThrowProgramError("PostParse before Parse");
  auto linearization = std::make_unique<dng_linearization_info>();
  const bool is_float = fRawIFD.fSampleFormat == sfFloatingPoint;
  // The first sample's depth serves for all planes: 14 bits give 2^14 - 1 = 16383.
  const double default_white =
      is_float ? 1.0 : std::ldexp(1.0, static_cast<int>(fRawIFD.fBitsPerSample[0])) - 1.0;
  for (uint32_t plane = 0; plane < kMaxSamplesPerPixel; ++plane) {
    const uint32_t count = fRawIFD.fWhiteLevelCount;
    // When there are fewer levels than planes, the last one is repeated: with two levels, planes 2
    // and up take the second. The zero test must come first, since count - 1 would wrap.
    linearization->fWhiteLevel[plane] =
        count == 0 ? default_white : fRawIFD.fWhiteLevel[std::min(plane, count - 1)];
  }
  fLinearizationInfo = std::move(linearization);
}

void dng_negative::ReadStage1Image(dng_host& host, dng_stream& stream, dng_info& info) {
  if (!fParsed) ThrowProgramError("ReadStage1Image before Parse");
  if (!fRawIFD.IsValidDNG()) ThrowBadFormat("Unreadable raw IFD");
  auto image = std::make_unique<dng_simple_image>(
      dng_rect(fRawIFD.fImageLength, fRawIFD.fImageWidth), fRawIFD.fSamplesPerPixel,
      StoredPixelType(fRawIFD), host.Allocator());
  ReadStoredImage(host, stream, fRawIFD, info.fDNGVersion, *image);
  fStage1Image = std::move(image);
}
