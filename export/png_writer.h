#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// libpng writes (and by default reads) no larger image: the format's own 2^31 - 1 would need
// readers to raise their limits.
inline constexpr int64_t kPngMaxSide = 1000000;

// Writes the job's image as an RGB PNG of 8 or 16 bits per channel with the output profile
// (required), the file's time, the resolution and text entries from the source record.
// Returns 0; -1 when the image cannot be written (larger than kPngMaxSide among others); once
// the file is begun, writerFailure's status (writer_support.h). A failure leaves no file.
int exportImageWithLibPNG(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel,
                          const IccProfile* profile);

// The profile name of the iCCP chunk from a UTF-8 description: Latin-1, printable, single
// spaces, at most 79 bytes; "unknown" when nothing is left.
std::string pngProfileName(std::string_view description);
