#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// Our own writer of flat Photoshop documents: RGB at 8 or 16 bits per channel, uncompressed
// planes, an ICC profile resource (empty without a profile) and a version resource, no layers.
// The large-document form (version 2) is the "Photoshop Large (PSB)" export; version 1 serves
// the "Photoshop" export.
enum class PsdStatus : int32_t {
  kPsdWritten = 0,
  kPsdWriteFailed = -1,
  kPsdBadDepth = -2,
  kPsdTooLarge = -4,
  kPsdCannotOpen = -10,
};
using enum PsdStatus;

// The largest documents of each version.
inline constexpr int64_t kMaxPsdSide = 30000;
inline constexpr int64_t kMaxPsbSide = 300000;

// The number an export reports for a PSD write's status.
inline constexpr int psdStatusCode(PsdStatus status) { return static_cast<int>(status); }

// Pixels: 4-byte pixels (an ignored first byte, then RGB) at depth 8, three 16-bit host-order
// samples at depth 16. At most kMaxPsbSide pixels a side for PSB, kMaxPsdSide for PSD. A failed
// write leaves no file.
PsdStatus write_psd_image(const std::filesystem::path& path, const ImageBuffer& pixels, int depth,
                          std::span<const uint8_t> icc, bool psb);

// The export of a job's image: depth 16 for 48 bits per pixel, else 8.
int exportImageWithCustomPSD(const ImageBuffer& buffer, const QVJobQueueItem& job,
                             const std::filesystem::path& path, int bitsPerPixel,
                             const IccProfile* profile, bool usePSB);
