#pragma once

#include <cstdint>
#include <span>

// What a JPEG 2000 family file's 'ftyp' brands tell of a form no reader here decodes.
namespace image_source_formats {

// "a Motion JPEG 2000 file" for a file of a Motion JPEG 2000 brand whose pictures are samples of
// a track, with no codestream box of its own to show; null otherwise, also for a motion file
// that carries a still picture for JP2 readers.
const char* jp2_undecoded_form(std::span<const uint8_t> file);

}  // namespace image_source_formats
