#pragma once

struct _QVImageInfo;

// Copies or decodes the preview that identification located into thumb_data, from the file's
// bytes the record lends (file_view.h): the Kodak 16-bit RGB (type 1), luminance/chroma (type 2)
// and difference-coded RGB (type 3) kinds decode to interleaved RGB, Rollei 5-6-5 previews to 8-bit
// RGB, anything else is kept as stored (JPEG or pixel bytes). A file without an embedded
// preview takes the companion JPEG beside `raw_path` (its last three characters replaced by
// "JPG", else "jpg"); a null `raw_path` looks for none. A preview the file cannot hold leaves
// thumb_data null and thumb_length 0. Never fails the open and never sets error_code.
void extract_embedded_thumbnail(_QVImageInfo* info, const char* raw_path);
