#include "export/psd_writer.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "export/pending_file.h"
#include "export/writer_support.h"
#include "platform/icc/icc_profile.h"
#include "platform/imageio/big_endian_bytes.h"

namespace {

constexpr uint16_t kIccResource = 0x040F;
constexpr uint16_t kVersionResource = 0x0421;
constexpr uint32_t kVersionResourceBytes = 83;
// Resource headers and the version resource: 12 + 12 + 83 bytes besides the profile.
constexpr uint64_t kFixedResourceBytes = 107;

// Everything before the planes.
std::vector<uint8_t> documentHead(const ImageBuffer& pixels, int depth,
                                   std::span<const uint8_t> icc, bool psb) {
  BigEndianBytes out;
  out.text("8BPS");
  out.u16(psb ? 2 : 1);
  out.zeros(6);
  out.u16(3);  // channels
  out.u32(static_cast<uint32_t>(pixels.height));
  out.u32(static_cast<uint32_t>(pixels.width));
  out.u16(static_cast<uint16_t>(depth));
  out.u16(3);  // RGB
  out.u32(0);  // no colour mode data

  // Resource data is padded to an even length, or readers lose their place in the section.
  const uint64_t icc_padded = icc.size() + icc.size() % 2;
  const uint64_t unpadded = icc_padded + kFixedResourceBytes;
  const uint64_t padding = (4 - unpadded % 4) % 4;
  out.u32(static_cast<uint32_t>(unpadded + padding));
  out.text("8BIM");
  out.u16(kIccResource);
  out.u16(0);  // empty name
  out.u32(static_cast<uint32_t>(icc.size()));
  out.append(icc);
  out.zeros(icc_padded - icc.size());
  out.text("8BIM");
  out.u16(kVersionResource);
  out.u16(0);
  out.u32(kVersionResourceBytes);
  out.u32(1);  // version
  out.u8(1);   // has real merged data
  out.u32(15);
  out.utf16("Adobe Photoshop");
  out.u32(18);
  out.utf16("Adobe Photoshop CS");
  out.u32(1);  // file version
  out.zeros(padding);

  // Layer and mask information: empty layer information and global mask.
  if (psb) {
    out.u64(12);
    out.u64(0);
  } else {
    out.u32(8);
    out.u32(0);
  }
  out.u32(0);
  out.u16(0);  // raw image data
  return std::move(out.bytes());
}

}  // namespace

PsdStatus write_psd_image(const std::filesystem::path& path, const ImageBuffer& pixels, int depth,
                          std::span<const uint8_t> icc, bool psb) {
  if (depth != 8 && depth != 16) return kPsdBadDepth;
  const int64_t limit = psb ? kMaxPsbSide : kMaxPsdSide;
  if (pixels.width > limit || pixels.height > limit) return kPsdTooLarge;
  // The profile's length field has four bytes.
  if (!usableExportBitmap(pixels, depth == 16 ? 48 : 32) || icc.size() > UINT32_MAX - 8) {
    return kPsdWriteFailed;
  }
  std::vector<uint8_t> head;
  std::vector<uint8_t> row;
  try {
    head = documentHead(pixels, depth, icc, psb);
    row.resize(static_cast<size_t>(pixels.width * (depth / 8)));
  } catch (const std::bad_alloc&) {
    return kPsdWriteFailed;
  }
  PendingFile file(path);
  if (!file.ok()) return kPsdCannotOpen;
  if (!writeBytes(file.stream(), head.data(), head.size())) return kPsdWriteFailed;
  for (int channel = 0; channel < 3; ++channel) {
    for (int64_t y = 0; y < pixels.height; ++y) {
      const uint8_t* in = bitmapRow(pixels, y);
      if (depth == 8) {
        for (int64_t x = 0; x < pixels.width; ++x)
          row[static_cast<size_t>(x)] = in[x * 4 + 1 + channel];
      } else {
        for (int64_t x = 0; x < pixels.width; ++x) {
          uint16_t sample;
          std::memcpy(&sample, in + x * 6 + channel * 2, 2);
          row[static_cast<size_t>(x * 2)] = static_cast<uint8_t>(sample >> 8);
          row[static_cast<size_t>(x * 2 + 1)] = static_cast<uint8_t>(sample);
        }
      }
      if (!writeBytes(file.stream(), row.data(), row.size())) return kPsdWriteFailed;
    }
  }
  return file.commit() ? kPsdWritten : kPsdWriteFailed;
}

int exportImageWithCustomPSD(const ImageBuffer& buffer, const QVJobQueueItem&,
                             const std::filesystem::path& path, int bitsPerPixel,
                             const IccProfile* profile, bool usePSB) {
  return psdStatusCode(write_psd_image(path, buffer, bitsPerPixel == 48 ? 16 : 8,
                                         icc_profile_bytes(profile), usePSB));
}
