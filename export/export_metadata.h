#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

class QVJobQueueItem;

// The metadata steps of the writer routes: the export property dictionaries, the metadata merge
// and the XMP exporter behind them. The metadata side implements this interface and installs it
// through ExportServices::exportMetadata(); the writer dispatch calls it on the job worker.

struct ExportMetadataRequest {
  const QVJobQueueItem* job = nullptr;
  std::filesystem::path path;  // the output file
  int64_t width = 0;           // the exported image
  int64_t height = 0;
  int exifColorSpace = 65535;                          // 1 for an sRGB output profile, else 65535
  std::chrono::system_clock::time_point exportMoment;  // taken once as the writing begins
};

// Blocks an encoder embeds with the image; empty ones are left out.
struct MetadataBlocks {
  std::vector<uint8_t> exif;  // a TIFF byte stream
  std::vector<uint8_t> xmp;   // an XMP packet
};

class ExportMetadata {
 public:
  virtual ~ExportMetadata() = default;

  // Platform route (PSD, HEIC, JPEG 2000), before the file is written: the platform form of
  // the property dictionaries the job asks for (embedEXIF, embedIPTC) as the blocks the HEIC
  // and JPEG 2000 encoders embed, with the source, sidecar and rating merge already in them
  // (the XMP toolkit cannot open those two formats afterwards).
  virtual MetadataBlocks platformProperties(const ExportMetadataRequest& request) = 0;
  // Platform route, after the file is written, when the job has embedEXIF or embedIPTC: what
  // the platform writer would have stored and, with embedIPTC, the source, sidecar and rating
  // merge go into a file the XMP toolkit can open (PSD). Failures leave the file as written.
  virtual void mergeIntoPlatformFile(const ExportMetadataRequest& request) = 0;
  // Native route (TIFF, JPEG, PNG, PSB), after the file is written, when the job has embedEXIF
  // or embedIPTC: the placeholder, field exporter and merge. Returns 0; -1 when the placeholder
  // cannot be allocated; -1414 when it cannot be written.
  virtual int mergeIntoNativeFile(const ExportMetadataRequest& request) = 0;
  // JPEG XL route, before encoding, when the job has embedEXIF or embedIPTC: the EXIF block and
  // XMP packet for the encoder's boxes. Returns 0, -1 or -1414 as above.
  virtual int jpegXlMetadata(const ExportMetadataRequest& request, MetadataBlocks* blocks) = 0;
};
