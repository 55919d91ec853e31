#pragma once

#include <cstdint>

#include "platform/dng/dng_ifd.h"

class dng_host;
class dng_image;
class dng_stream;

// The pixel type that holds an IFD's samples as stored: BYTE up to 8 bits, SHORT up to 16,
// LONG above, FLOAT for floating-point data.
uint32_t StoredPixelType(const dng_ifd& ifd);

// Decodes every strip or tile of `ifd` into `image` (the IFD's size, planes and stored pixel
// type), spreading the tiles over the host's bands. `dngVersion` is the file's DNGVersion.
void ReadStoredImage(dng_host& host, dng_stream& stream, const dng_ifd& ifd, uint32_t dngVersion,
                     dng_image& image);
