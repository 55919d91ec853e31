#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/dng_ifd.h"

class dng_host;
class dng_stream;

// The newest DNG version this toolkit reads: 1.7.1.0.
inline constexpr uint32_t dngVersion_1_0_0_0 = 0x01000000;
inline constexpr uint32_t dngVersion_1_1_0_0 = 0x01010000;
inline constexpr uint32_t dngVersion_Current = 0x01070100;

// The TIFF structure of a DNG: its IFDs (IFD 0, then each IFD's sub-IFDs before the next IFD
// of the chain) and which of them holds the raw image.
class dng_info {
 public:
  dng_info() = default;
  dng_info(const dng_info&) = delete;
  dng_info& operator=(const dng_info&) = delete;

  // Reads the TIFF header and walks the IFDs; a stream that is not TIFF fails with the
  // bad-format error.
  void Parse(dng_host& host, dng_stream& stream);
  // Settles the version defaults and picks the main (raw) IFD.
  void PostParse(dng_host& host);
  bool IsValidDNG() const;

  const dng_ifd& MainIFD() const;  // throws the bad-format error when there is none

  bool fBigEndian = false;
  uint32_t fDNGVersion = 0;
  uint32_t fDNGBackwardVersion = 0;
  std::vector<std::unique_ptr<dng_ifd>> fIFD;
  int32_t fMainIndex = -1;

 private:
  void ParseIFD(dng_stream& stream, uint64_t offset, uint32_t depth, std::vector<uint64_t>& seen);
};
