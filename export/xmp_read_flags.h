#pragma once

#include <cstdint>

#include "platform/xmp/xmp_file.h"

// Opens a file for reading through the toolkit's smart handler, which brings in its legacy
// metadata blocks too.
inline constexpr uint32_t kReadWithHandler = XMP_OPEN_READ | XMP_OPEN_USESMARTHANDLER;
