#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/writer_status.h"
#include "platform/icc/icc_profile.h"
#include "platform/imaging/image_buffer.h"

class QVJobQueueItem;

// The export step of a job: the finished image goes to the writer of the job's file type with
// the output profile and the metadata, and the result is a status code. Three routes: the
// platform image writer (PSD, HEIC, JPEG 2000: our encoders, metadata handed over with the
// image), the native libraries (TIFF, both JPEGs, PNG, PSB: metadata merged into the written
// file) and JPEG XL (metadata prepared first and embedded by the encoder). Runs on the job
// worker. Image: 32 bits a pixel (an ignored first byte, then 8-bit RGB) or 48 (16-bit RGB).

// Shown in the job's status when the job asks for metadata while no metadata steps are
// installed: the file is written without it.
inline constexpr std::string_view kMetadataSkippedStatus =
    "Exporting file... (EXIF, IPTC and XMP not embedded: no metadata exporter is installed)";

// The profile to write: none when the job's settings have processing disabled, else the job's
// output profile, else the application's global output profile.
IccProfileHandle exportOutputProfile(const QVJobQueueItem& job);
// 1 (sRGB) when the profile's description is longer than 4 characters and starts with "sRGB",
// else 65535 (uncalibrated), also without a profile.
int exifColorSpaceFor(const IccProfile* profile);

// The only entry: dispatches by the job's file type. Returns 0, kWriterNoWriter for types
// without a writer, or the route's code.
int exportImageWithImageIO(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel);

// The routes. A failed file gives its file status (writer_status.h), every other failure of a
// writer or encoder kWriterImageFailed; the metadata steps can add -1 and kWriterFileFailed of
// their own (ExportMetadata).
int exportImageWithNativeLib(const ImageBuffer& buffer, const QVJobQueueItem& job,
                             const std::filesystem::path& path, int bitsPerPixel);
int exportImageWithJxlLib(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel);
int exportImageWithPlatformWriter(const ImageBuffer& buffer, const QVJobQueueItem& job,
                                  const std::filesystem::path& path, int bitsPerPixel);

// Finder tags become the freedesktop tags attribute (user.xdg.tags, the names joined by
// commas). False when the file system refuses it.
bool setFileTagNames(const std::filesystem::path& path, const std::vector<std::string>& names);
