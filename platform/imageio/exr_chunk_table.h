#pragma once

#include <cstdint>
#include <span>

// What a single-part OpenEXR file's chunk-offset table says of its pixel data. Each offset must
// point, past the table, at a chunk that names itself as that entry (its first line, or its
// tile) and holds no more than that many pixels take uncompressed.
enum class ExrChunkState : uint8_t {
  kUnread,         // a layout not read here: deep, multi-part or multi-level tiled files, or a
                   // header this cannot walk
  kWhole,          // every chunk lies in the file
  kCut,            // the header, the table or a chunk runs past the file's end, or a chunk was
                   // never written
  kBeyondItsData,  // the header declares more chunks than the table before the first chunk holds
  kDamaged,        // an offset points at no chunk of its own
};

struct ExrChunkTable {
  ExrChunkState state = ExrChunkState::kUnread;
  // For a cut: the end of the table, or of the furthest chunk the table places, as far as the
  // file tells it; 0 when nothing in the file gives one.
  uint64_t needed_bytes = 0;
  // The data window's size as the header declares it; 0 when the header is not read that far.
  uint64_t width = 0, height = 0;
  // The file ends inside its header: an attribute declares more bytes than are left.
  bool header_cut = false;
};

ExrChunkTable read_exr_chunk_table(std::span<const uint8_t> bytes);
