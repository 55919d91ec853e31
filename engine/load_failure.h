#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/imageio/image_source.h"
#include "rawdecoder/record/refusal_fields.h"

struct _QVImageInfo;

// The refusal of a standard image whose reading found it cut short (with the bytes its data
// needs, when the reader knows them) or defective, as `seen` tells; none when it found neither.
std::optional<RefusalFields> standardImageRefusal(const ImageSourceProperties& seen);

// Why an image's pixels could not be loaded, in words: truncated data, a missing or
// unreadable file, a form the loaders do not decode. The record is the document's, as
// identification left it.
std::string loadFailureReason(const std::filesystem::path& file, int32_t status,
                                const _QVImageInfo& info);

// The name a file was opened under: under a camera raw's, a TIFF whose directories may hold a
// camera's raw data does not open as a standard image.
enum class OpenedName : uint8_t { kAnyName, kCameraRawName };

// Why a file does not open as an image at all: it is missing or unreadable, a format this
// program recognises but cannot read (named, with the reason its opening found), a TIFF such a
// name keeps from opening, or of no form this program reads.
std::string openFailureReason(const std::filesystem::path& file,
                              OpenedName name = OpenedName::kAnyName);

// Why the pixels of an opened file will not load, as its tables and its opening tell: cut
// data, the format's own refusal (no image data, a coding without a decoder), or a frame whose
// develop needs more memory than the machine gives; none when nothing stands in the way.
std::optional<std::string> pixelRefusalReason(const std::filesystem::path& file,
                                                const _QVImageInfo& info);

// The alert's text: the processor's message with the loader's code, then the file's name and
// the reason.
std::string loadFailureMessage(const std::filesystem::path& file, int32_t status,
                                 const _QVImageInfo& info);

// The same on one line, for a job's status and the command line: the processor's message with
// the reason before the code.
std::string loadFailureLine(const std::filesystem::path& file, int32_t status,
                              const _QVImageInfo& info);
