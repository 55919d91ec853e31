#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/xmp/xmp_handles.h"
#include "platform/xmp/xmp_meta.h"

// A file opened through the toolkit's file handlers (exempi's smart handlers for TIFF, JPEG,
// PNG, PSD/PSB and others, or packet scanning). Reading gives the file's XMP reconciled with
// its TIFF, EXIF, GPS and IPTC fields; a put is written, together with those fields, when the
// file is closed.
class XmpFile {
 public:
  // Opens `path` with the toolkit's open flags (XMP_OPEN_*). exempi identifies a file by its
  // contents; when `format` names one (not XMP_FT_UNKNOWN) the file must be of that format.
  // Null when the file cannot be opened.
  static std::unique_ptr<XmpFile> open(const std::filesystem::path& path, XmpFileType format,
                                       uint32_t options);
  // Closes the file (writing a pending put) when it is still open; a failure is ignored.
  ~XmpFile();
  XmpFile(const XmpFile&) = delete;
  XmpFile& operator=(const XmpFile&) = delete;

  XmpFileType format() const { return format_; }
  // Replaces the contents of `meta` (which must exist) with the file's XMP.
  bool read_xmp(const XmpMeta& meta) const;
  bool can_put_xmp(const XmpMeta& meta) const;
  bool put_xmp(const XmpMeta& meta);
  // Closes with the toolkit's close flags; the file is closed whatever the result, which says
  // whether a pending put was written.
  bool close(uint32_t options);

 private:
  XmpFile(XmpFileHandle handle, XmpFileType format) : handle_(std::move(handle)), format_(format) {}

  XmpFileHandle handle_;
  XmpFileType format_;
  bool open_ = true;
};
