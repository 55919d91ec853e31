#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// ImageWidth and ImageLength are 32-bit.
inline constexpr int64_t kTiffMaxSide = UINT32_MAX;

// Writes the job's image as a TIFF in the job's byte order: chunky RGB of 8 or 16 bits per
// channel, the job's compression and resolution, the description fields of the source record
// and the output profile; with the job's thumbnail, an 8-bit reduced image of at most 256 pixels
// a side follows as the second directory. The file is classic TIFF unless it could grow past
// classic TIFF's 4 GiB (tiffLayoutFor), then BigTIFF. Returns 0; -99 for bits per pixel other
// than 32 or 48 (or an unusable bitmap); -2011 to -2038 when a field cannot be set; once the
// file is begun, writerFailure's status (writer_support.h). A failed write leaves no file.
int exportImageWithLibTIFF(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile);

enum class TiffLayout { kClassic, kBig };

// The same, in the layout given.
int writeTiffFile(const ImageBuffer& buffer, const QVJobQueueItem& job,
                  const std::filesystem::path& path, int bitsPerPixel, const IccProfile* profile,
                  TiffLayout layout);

// What a TIFF export will hold, known before anything is written.
struct TiffContents {
  int64_t width = 0;
  int64_t height = 0;
  int bits_per_pixel = 48;
  uint16_t compression = 1;  // as tiffCompressionFor gives it
  uint64_t other_bytes = 0;  // the profile and the texts
};
// The most bytes the file can take: the pixels as their compression codes rows that do not
// compress at all, strip overheads, the other bytes, and fixed room for the directories, the
// thumbnail and the metadata merged into the file afterwards. Compressed sizes are unknown
// ahead, so this is a bound, not an estimate.
uint64_t tiffLargestFileBytes(const TiffContents& contents);
// BigTIFF when the largest file could pass classic TIFF's 32-bit offsets.
TiffLayout tiffLayoutFor(const TiffContents& contents);

// The compression a tiffCompressionType asks for: 8001 to 8009 are Deflate at levels 1 to 9,
// the former Deflate code 32946 is Deflate level 2; none, LZW, Deflate and PackBits are written
// as asked, every other code as none.
struct TiffCompression {
  uint16_t compression = 1;
  int deflate_level = 2;
};
TiffCompression tiffCompressionFor(int32_t type);

// Rows per strip asked of libtiff: strips of about 256 KiB of packed pixels, an even count of
// at least 16 rows.
uint32_t tiffRowsPerStripRequest(int64_t width, int bits_per_pixel);
