#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;
struct IccProfile;

// Writes the job's image as an RGB PNG of 8 or 16 bits per channel with the output profile
// (required), the file's time, the resolution and text entries from the source record.
// Returns 0, or -1 on any failure, leaving no file.
int exportImageWithLibPNG(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel,
                          const IccProfile* profile);

// The profile name of the iCCP chunk from a UTF-8 description: Latin-1, printable, single
// spaces, at most 79 bytes; "unknown" when nothing is left.
std::string pngProfileName(std::string_view description);
