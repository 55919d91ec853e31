#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/imaging/image_buffer.h"

class PendingFile;

// What the native writers share: checks of the export bitmap, pixel narrowing, the texts and
// dates they write.

// 32 (an ignored first byte, then 8-bit RGB) or 48 (16-bit RGB, host order) bits per pixel,
// with data, positive sizes and rows long enough for them.
bool usableExportBitmap(const ImageBuffer& bitmap, int bits_per_pixel);

// A writer's failure once it has begun its file: the file's status (writer_status.h) when the file
// system failed, else kWriterImageFailed (the library, or the memory, failed).
int writerFailure(const PendingFile& file);

// Row y of the bitmap.
const uint8_t* bitmapRow(const ImageBuffer& bitmap, int64_t y);

// Drops the first byte of each 4-byte pixel: `width` pixels into width * 3 bytes.
void packRgbRow(const uint8_t* argb, int64_t width, uint8_t* rgb);

// A text of the decoder record: a heap text (absent when null) or a fixed array (ending at its
// first zero byte or its end).
inline std::string_view recordText(const char* text) { return text ? text : std::string_view(); }
template <size_t N>
std::string_view recordText(const char (&array)[N]) {
  return std::string_view(array, strnlen(array, N));
}

// The text with white space and line ends trimmed from both ends; nullopt when nothing is left.
std::optional<std::string> trimmedRecordText(std::string_view text);

// "<application name> <version>", as the writers put it in their software fields.
std::string softwareText();
// The operating system as the TIFF host field names it: "<system> <release>".
std::string hostComputerText();

// The creation time of the open file (its birth time where the file system keeps one, else
// its modification time); nullopt when its attributes cannot be read.
std::optional<std::time_t> fileCreationTime(int fd);

// "yyyy:MM:dd HH:mm:ss" in local time.
std::string exifDateText(std::time_t time);
