#pragma once

#include <cstdint>

#include "rawdecoder/identify/container_detection.h"

struct _QVImageInfo;

// Canon CR3 files are ISO base-media files: boxes of a 32-bit (or 64-bit) size and a
// four-character type. Their movie box holds the preview, raw and timed-metadata tracks, and
// Canon's uuid boxes carry the TIFF, EXIF, maker-note and GPS structures.

// Identification of a file whose head names the "crx " brand: when the file type box also lists
// "isom", sets the per-file defaults, walks the boxes, and sets the baseline exposure by the
// Canon model identifier. A model the table does not know keeps no loader and zero raw sizes,
// so identification fails; so does a file type box without both brands (nothing is read). The
// raw data's length is at least what the coded frame's headers declare; a box that runs past
// the file's end marks the file truncated (its refusal).
void identify_canon_cr3(_QVImageInfo* info, const uint8_t head[kHeadSize]);

// Walks the boxes of the record's file view from `start` up to `end` (exclusive): feeds the
// embedded structures to their readers, records the preview, the raw data's position, length
// and loader, and reads the maker notes of timed-metadata records. The record's order is kept.
// Returns one past the last byte the boxes at the walk's top level declare (past `end` when
// one runs past it).
uint64_t read_bmff_boxes(_QVImageInfo* info, int64_t start, int64_t end);
