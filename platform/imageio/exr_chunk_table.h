#pragma once

#include <cstdint>
#include <span>

// What an OpenEXR file's chunk-offset tables say of its pixel data: those of every part, of
// every level of a tiled part, deep or flat. Each offset must point, past the tables, at a chunk
// that names itself as that entry (its part, its first line or its tile and level) and holds no
// more than that many pixels take uncompressed.
enum class ExrChunkState : uint8_t {
  kUnread,         // a layout not read here, or a header this cannot walk
  kWhole,          // every chunk lies in the file
  kCut,            // a header, a table or a chunk runs past the file's end, or a chunk was
                   // never written
  kBeyondItsData,  // the headers declare more chunks than the tables before the first chunk hold
  kDamaged,        // an offset points at no chunk of its own
};

struct ExrChunkTable {
  ExrChunkState state = ExrChunkState::kUnread;
  // For a cut: the end of the tables, or of the furthest chunk they place, as far as the file
  // tells it; 0 when nothing in the file gives one.
  uint64_t needed_bytes = 0;
  // `needed_bytes` is the whole file's need: every offset is there and every chunk's header
  // tells its size. Otherwise the file needs at least that many.
  bool needed_bytes_whole = false;
  // The first part's data window as its header declares it; 0 when the header is not read that
  // far.
  uint64_t width = 0, height = 0;
  // The file ends inside its headers: an attribute declares more bytes than are left.
  bool header_cut = false;
  // An attribute's value is not the size OpenEXR's reader of its type takes, which would read on
  // past it and take what follows for further attributes: the headers are damaged.
  bool header_misread = false;
  // The first part holds deep samples.
  bool deep = false;
  // The first part's compression is none OpenEXR here reads: a later library's.
  bool compression_unknown = false;
};

ExrChunkTable read_exr_chunk_table(std::span<const uint8_t> bytes);
