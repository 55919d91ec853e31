#include "rawdecoder/identify/crx_frame_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/rawdecoder/canon_cr3_fixture.h"

namespace {

using canon_fixtures::Bytes;
using canon_fixtures::crx_frame_headers;

Bytes with_data(Bytes headers, size_t data_bytes) {
  headers.resize(headers.size() + data_bytes, 0x5A);
  return headers;
}

// The headers' bytes and the tile sizes they declare, whatever follows them; nothing for data
// that do not start with a tile record of twelve bytes.
TEST(CrxFrameHeaders, DeclareTheBytesOfTheFrame) {
  const uint64_t two_tiles = crx_frame_headers({1000, 3000}).size();
  const Bytes one_tile = crx_frame_headers({1000});
  const Bytes plane_first(one_tile.begin() + 12, one_tile.end());
  const Bytes cut(one_tile.begin(), one_tile.begin() + 30);
  Bytes long_record = one_tile;
  long_record[3] = 16;
  const struct {
    const char* name;
    Bytes data;
    uint64_t declared;
  } cases[] = {
      {"two tiles, data after", with_data(crx_frame_headers({1000, 3000}), 64), two_tiles + 4000},
      {"one tile, data cut away", one_tile, 9 * 12 + 1000},
      {"cut inside the headers", cut, 2 * 12 + 1000},
      {"a plane record first", plane_first, 0},
      {"a tile record of another length", long_record, 0},
      {"no headers", Bytes(64, 0x77), 0},
      {"nothing", Bytes{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crx_declared_frame_bytes(c.data), c.declared);
  }
}

// Tile sizes from a hostile file add up in 64 bits.
TEST(CrxFrameHeaders, LargeTileSizesDoNotWrap) {
  const Bytes data = crx_frame_headers({0xFFFFFFFF, 0xFFFFFFFF});
  EXPECT_EQ(crx_declared_frame_bytes(data), data.size() + 2 * uint64_t{0xFFFFFFFF});
}

}  // namespace
