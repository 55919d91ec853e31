#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/export_metadata.h"

// The metadata steps of the writers over QVXMPExporter: an exported file receives its source's
// embedded IPTC and XMP, the ".xmp" sidecar beside the source, the capture fields of the
// decoder record, the user's star rating, the Finder tag names as keywords and the GPS position,
// without the raw converter's own develop settings. Every failure inside is quiet: the file
// stays as its writer left it. The XMP toolkit must have been started (QVXMPExporter).
//
// Precedence: in a file the native writer wrote, the file's own properties win over the
// record's fields, and those over the source metadata (the file's dates are the fields'); a
// sidecar newer than the image keeps its own values against the embedded metadata, an older
// one takes them.
//
// On this platform the PSD, HEIC and JPEG 2000 files come from writers of our own: PSD files
// are opened by the toolkit afterwards like the native route's, while HEIC and JPEG 2000 files,
// which the toolkit cannot open, get the merged metadata before encoding, as blocks.
class XmpExportMetadata : public ExportMetadata {
 public:
  MetadataBlocks platformProperties(const ExportMetadataRequest& request) override;
  void mergeIntoPlatformFile(const ExportMetadataRequest& request) override;
  int mergeIntoNativeFile(const ExportMetadataRequest& request) override;
  int jpegXlMetadata(const ExportMetadataRequest& request, MetadataBlocks* blocks) override;
};

// The XMP GPS coordinate of a reference letter (N, S, E or W) and degrees, minutes and seconds
// as three rationals: "48,51,7N" when every denominator is 1, else whole degrees and decimal
// minutes with as many decimals as the rationals' precision asks ("48,51.5083333N"). None when a
// denominator is 0 or the letter is none of the four.
std::optional<std::string> format_gps_coordinate(uint8_t reference, const uint32_t (&values)[6]);
