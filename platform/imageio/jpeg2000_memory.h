#pragma once

#include <cstdint>

#include "platform/imageio/jpeg2000_codestream.h"

// OpenJPEG's own working memory for a codestream, from what its main and tile-part headers
// declare, so that a few bytes declaring a layout that takes gigabytes are weighed before
// OpenJPEG allocates them.
// The layout's frame must be one whose pixels are read (frame_pixels_read).
namespace image_source_formats {

// What reading the header builds: a coding record for every tile, and one for every tile and
// component.
uint64_t jpeg2000_header_bytes(const Jpeg2000Layout& layout);

// OpenJPEG's own records, precincts, code-blocks and packet table for the whole decode, whatever
// it decodes: the header's records and the coding structures of the largest tile for every
// component, coded as the tile whose coding takes the most.
uint64_t jpeg2000_working_bytes(const Jpeg2000Layout& layout);

// What decoding the first `decoded` components adds to the header's records: the precincts and
// code-blocks of the largest tile, which OpenJPEG builds for every component, decoded or not,
// and the samples of the decoded ones, held as 32 bits in the image and, over several tiles, in
// the tile being decoded; with the coded data it copies, `coded_bytes`.
uint64_t jpeg2000_decode_bytes(const Jpeg2000Layout& layout, uint32_t decoded,
                               uint64_t coded_bytes);

// The 32-bit planes of `planes` components sampled as the first one: what a palette's mapping
// makes.
uint64_t jpeg2000_plane_bytes(const Jpeg2000Layout& layout, uint32_t planes);

}  // namespace image_source_formats
