#pragma once

struct _QVImageInfo;

// Reads a Sigma X3F file (identified by "FOVb") into the record: rotation, the section
// directory found through the file's last four bytes, previews, the raw section's geometry and
// offset (data_length its byte count), the property texts, the camera-metadata block and the
// colour and level set-up it feeds, and the medium-resolution reading when the raw section is
// smaller than the header's image. A preview, property table or metadata block that the file
// cannot hold leaves data_offset 0 (not a Foveon raw). A file whose directory is not in it,
// whose sections run past its end, whose directory names no raw image or whose raw image section
// ends before its first coded sample records the refusal; such a stub without its raw pixels
// takes the header's size, and one stripped of its pixels is read past the sections it cannot
// hold.
void x3f_parse_file(_QVImageInfo* info);

// Identification's X3F rule: the parse, then the loader by model for the older coding, and the
// Foveon flags. Files the parse rejects keep no loader; a refused file keeps one, so that it
// opens for its fields.
void identify_sigma_x3f(_QVImageInfo* info);
