#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "export/export_formats.h"
#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// The JPEG XL encoder behind the three JPEG XL exports.
inline constexpr int kJxlLossless = 0;
inline constexpr int kJxlNearLossless = 1;
inline constexpr int kJxlLossy = 2;

// The compression type of 'jxls', 'jxln' and 'jxly'; -1 for other file types.
int jxlCompressionTypeFor(QVExportFileType type);

// The lossy frame distance for a job's jpegQuality q (0 to 1024): the quality
// Q = q / 1024 x 49.9 + 50 (50 to 99.85) mapped linearly to the distance 0.1 + (100 - Q) x 0.09
// (4.6 at q = 0, 0.1134 at q = 1023), which is the encoder's own quality scale from 30 up;
// q = 1024 gives 0.1.
float jxlDistanceForQuality(int32_t jpegQuality);

// The largest codestream libjxl writes (its level 10).
inline constexpr int64_t kJxlMaxSide = int64_t{1} << 30;
inline constexpr int64_t kJxlMaxPixels = int64_t{1} << 40;

// Encodes the buffer (32 or 48 bits per pixel) into a JPEG XL container at `path` with the
// encoder's thread pool. Lossless and near lossless embed `profile`, which they require;
// lossy declares P3 primaries, a D65 white point and the sRGB transfer curve instead. Non-empty
// blocks become uncompressed "Exif" (after a 4-byte zero offset) and "xml " boxes. Returns 0;
// -1 when the image cannot be encoded (larger than kJxlMaxSide or kJxlMaxPixels among others);
// once the file is begun, writerFailure's status (writer_support.h). A failure leaves no file.
int exportImageWithJPEG_XL(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile, int compressionType,
                           std::span<const uint8_t> exifData, std::span<const uint8_t> iptcData,
                           std::span<const uint8_t> xmpData);
