#pragma once

#include "platform/codec/exiv2_module/exiv2_module.h"

// The Exiv2 module's entry point.
struct Exiv2Library {
  decltype(&quillmark_exiv2_read_metadata) read_metadata;
};

// Opens the module on first use; null when it is not installed, which the first call reports
// once on standard error.
const Exiv2Library* exiv2_library();
