#pragma once

#include "platform/codec/exr_module/exr_module.h"

// The OpenEXR module's entry points.
struct ExrLibrary {
  decltype(&quillmark_exr_read_header) read_header;
  decltype(&quillmark_exr_rgb_to_xyz) rgb_to_xyz;
  decltype(&quillmark_exr_read_rgb_rows) read_rgb_rows;
};

// Opens the module on first use; null when it is not installed, which the first call reports
// once on standard error: OpenEXR files then read as unreadable.
const ExrLibrary* exr_library();
