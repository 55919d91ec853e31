/*
 * Opens a file through exempi and keeps its handle together with a flag that tells whether the
 * file is still open. Reading and putting metadata answer false once close has run, or when the
 * metadata object is none. The destructor closes the file only if close was not called.
 */
#include "platform/xmp/xmp_file.h"

#include "platform/xmp/xmp_toolkit.h"

std::unique_ptr<XmpFile> XmpFile::open(const std::filesystem::path& path, XmpFileType format,
                                       uint32_t options) {
  if (!xmp_toolkit_running()) return nullptr;
  XmpFileHandle handle(exempi().files_new());
  if (!handle ||
      !exempi().files_open(handle.get(), path.c_str(), static_cast<XmpOpenFileOptions>(options))) {
    return nullptr;
  }
  XmpFileType found = XMP_FT_UNKNOWN;
  if (!exempi().files_get_file_info(handle.get(), nullptr, nullptr, &found, nullptr) ||
      (format != XMP_FT_UNKNOWN && found != format)) {
    // The handle's deleter only frees, so the opened file has to be closed here first.
    exempi().files_close(handle.get(), XMP_CLOSE_NOOPTION);
    return nullptr;
  }
  return std::unique_ptr<XmpFile>(new XmpFile(std::move(handle), found));
}

XmpFile::~XmpFile() {
  // The handle is still valid here, as members are destroyed after this body.
  if (open_) exempi().files_close(handle_.get(), XMP_CLOSE_NOOPTION);
}

bool XmpFile::read_xmp(const XmpMeta& meta) const {
  return open_ && meta && exempi().files_get_xmp(handle_.get(), meta.get());
}

bool XmpFile::can_put_xmp(const XmpMeta& meta) const {
  return open_ && meta && exempi().files_can_put_xmp(handle_.get(), meta.get());
}

bool XmpFile::put_xmp(const XmpMeta& meta) {
  return open_ && meta && exempi().files_put_xmp(handle_.get(), meta.get());
}

bool XmpFile::close(uint32_t options) {
  if (!open_) return false;
  // Cleared before the result is known, so that after a failed close the destructor does not close
  // a second time.
  open_ = false;
  return exempi().files_close(handle_.get(), static_cast<XmpCloseFileOptions>(options));
}
