#pragma once

#include <cstdint>
#include <memory>

#include "platform/dng/dng_ifd.h"
#include "platform/dng/dng_image.h"

class dng_host;
class dng_info;
class dng_stream;

// What maps stored raw values to linear ones; this toolkit keeps the white level per plane,
// with the DNG default when the file gives none: 2^BitsPerSample - 1 for integer data, 1.0
// for floating-point data.
class dng_linearization_info {
 public:
  double fWhiteLevel[kMaxSamplesPerPixel] = {};
};

// The raw image of a DNG and what is known about its samples.
class dng_negative {
 public:
  static std::unique_ptr<dng_negative> Make(dng_host& host);
  dng_negative() = default;
  dng_negative(const dng_negative&) = delete;
  dng_negative& operator=(const dng_negative&) = delete;

  // Takes the raw IFD's description from a parsed info (bad format when it has none).
  void Parse(dng_host& host, dng_stream& stream, dng_info& info);
  // Fills in the linearisation defaults.
  void PostParse(dng_host& host, dng_stream& stream, dng_info& info);
  // Decodes the raw IFD's samples as stored into the stage-1 image.
  void ReadStage1Image(dng_host& host, dng_stream& stream, dng_info& info);

  const dng_image* Stage1Image() const { return fStage1Image.get(); }
  const dng_linearization_info* GetLinearizationInfo() const { return fLinearizationInfo.get(); }

 private:
  dng_ifd fRawIFD;
  bool fParsed = false;
  std::unique_ptr<dng_linearization_info> fLinearizationInfo;
  std::unique_ptr<dng_image> fStage1Image;
};
