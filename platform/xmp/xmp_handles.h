#pragma once

#include <memory>

#include <exempi/xmp.h>

// Owners of exempi's handles. A metadata object may be shared (several exporters over one
// object), so it lives in a shared_ptr that frees it with the last owner; the others are single
// owners. A file handle owner only frees: closing (which writes) is XmpFile's business.

struct XmpStringDeleter {
  void operator()(_XmpString* text) const noexcept { xmp_string_free(text); }
};
using XmpStringHandle = std::unique_ptr<_XmpString, XmpStringDeleter>;

struct XmpIteratorDeleter {
  void operator()(_XmpIterator* iterator) const noexcept { xmp_iterator_free(iterator); }
};
using XmpIteratorHandle = std::unique_ptr<_XmpIterator, XmpIteratorDeleter>;

struct XmpFileDeleter {
  void operator()(_XmpFile* file) const noexcept { xmp_files_free(file); }
};
using XmpFileHandle = std::unique_ptr<_XmpFile, XmpFileDeleter>;

// Takes ownership of `object` (which may be null).
inline std::shared_ptr<_Xmp> share_xmp_object(XmpPtr object) {
  return std::shared_ptr<_Xmp>(object, [](XmpPtr owned) {
    if (owned != nullptr) xmp_free(owned);
  });
}

// A new toolkit string, or null when none can be made.
inline XmpStringHandle new_xmp_string() { return XmpStringHandle(xmp_string_new()); }
