#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// libjpeg's largest image, a little under the format's 65535 so that its sums cannot overflow.
inline constexpr int64_t kJpegMaxSide = 65500;

// The two JPEG exports of an 8-bit image (32 bits per pixel: an ignored first byte, then RGB)
// with the output profile in APP2 markers. "JPEG (faster)" is baseline sequential; "JPEG
// (smaller)" is progressive with optimised Huffman tables, both through libjpeg-turbo. Return
// 0; -1 when the image cannot be written (other bits per pixel, more than kJpegMaxSide pixels
// a side); once the file is begun, writerFailure's status (writer_support.h). A failure leaves
// no file.
int exportImageWithLibJPEG(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile);
int exportImageWithJPEGLI(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel,
                          const IccProfile* profile);

// The encoder quality for a job's jpegQuality (0 to 1024): 50 to 99, halves rounded up.
// From 85 on, chroma is not subsampled.
int jpegQualityFor(int32_t jpegQuality);

enum class JpegVariant { Faster, Smaller };

// The encoder behind both exports; `icc` may be empty.
int writeJpegFile(const std::filesystem::path& path, const ImageBuffer& buffer, int quality,
                    JpegVariant variant, std::span<const uint8_t> icc);
