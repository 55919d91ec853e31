#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rawdecoder/record/image_info.h"

// The least room each loader's coding can store a frame in. Every valid file's raw data meets
// its loader's floor, so a frame whose file holds less than the floor is damaged or cut short,
// and can be refused before anything is allocated for it.

// At least `bits` bits for every `pixels` pixels of the frame (the larger of the stored and the
// image size each way, the frame the load buffers are sized by).
struct CodingFloor {
  uint64_t bits = 0;
  uint64_t pixels = 1;
};

// What the frame check needs to know of a record's loader.
struct LoaderCoding {
  // The format with its article, for a refusal ("a DNG file").
  const char* format = nullptr;
  // None where the coding has no honest floor (JPEG XL, arithmetic-coded JPEG, Canon's CR3
  // coding, a compression the DNG toolkit does not read).
  std::optional<CodingFloor> floor;
  // The loader walks the strip or tile tables, which must then cover the whole frame.
  bool walks_block_tables = false;
};

// The coding of the record's loader, by the loader (and for the DNG toolkit's loaders the
// compression, and for lossy JPEG the kind of entropy coding of the first block in `file`);
// none for a record without a loader the table knows.
std::optional<LoaderCoding> loader_coding(const _QVImageInfo& info, std::span<const uint8_t> file);
