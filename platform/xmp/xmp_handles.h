#pragma once

#include <memory>

#include "platform/codec/exempi_library.h"

// The toolkit's objects exist only once exempi is open (exempi_library), so code holding one
// calls through this.
inline const ExempiLibrary& exempi() { return *exempi_library(); }

// Owners of exempi's handles. A metadata object may be shared (several exporters over one
// object), so it lives in a shared_ptr that frees it with the last owner; the others are single
// owners. A file handle owner only frees: closing (which writes) is XmpFile's business.

struct XmpStringDeleter {
  void operator()(_XmpString* text) const noexcept { exempi().string_free(text); }
};
using XmpStringHandle = std::unique_ptr<_XmpString, XmpStringDeleter>;

struct XmpIteratorDeleter {
  void operator()(_XmpIterator* iterator) const noexcept { exempi().iterator_free(iterator); }
};
using XmpIteratorHandle = std::unique_ptr<_XmpIterator, XmpIteratorDeleter>;

struct XmpFileDeleter {
  void operator()(_XmpFile* file) const noexcept { exempi().files_free(file); }
};
using XmpFileHandle = std::unique_ptr<_XmpFile, XmpFileDeleter>;

// Takes ownership of `object` (which may be null).
inline std::shared_ptr<_Xmp> share_xmp_object(XmpPtr object) {
  return std::shared_ptr<_Xmp>(object, [](XmpPtr owned) {
    if (owned != nullptr) exempi().free(owned);
  });
}

// A new toolkit string, or null when none can be made.
inline XmpStringHandle new_xmp_string() {
  return XmpStringHandle(exempi_library() != nullptr ? exempi().string_new() : nullptr);
}
