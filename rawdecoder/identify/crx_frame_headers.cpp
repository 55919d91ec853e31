/*
 * Walks the 12-byte records at the front of a coded frame and adds their own size to the tile
 * sizes they declare, stopping at the first one that does not fit.
 */
#include "rawdecoder/identify/crx_frame_headers.h"

#include "platform/codec/byte_order.h"
#include "platform/codec/byte_reader.h"

namespace {

enum CrxRecord : uint16_t { kTileRecord = 0xFF01, kPlaneRecord = 0xFF02, kSubbandRecord = 0xFF03 };
constexpr uint16_t kRecordBodyBytes = 8;
constexpr uint64_t kRecordBytes = 4 + kRecordBodyBytes;

bool is_header_record(uint16_t marker) {
  return marker == kTileRecord || marker == kPlaneRecord || marker == kSubbandRecord;
}

}  // namespace

uint64_t crx_declared_frame_bytes(std::span<const uint8_t> data) {
  ByteReader in(data.data(), data.size(), kByteOrderMotorola);
  uint64_t headers = 0;
  uint64_t tiles = 0;
  while (in.remaining() >= kRecordBytes) {
    const uint16_t marker = in.u16();
    const uint16_t body = in.u16();
    const uint32_t coded_size = in.u32();
    in.skip(4);  // flags
    if (body != kRecordBodyBytes || !is_header_record(marker)) break;
    if (headers == 0 && marker != kTileRecord) break;
    // Only tile sizes count: a 1000-byte tile with one plane and one subband record gives 36 +
    // 1000 = 1036.
    if (marker == kTileRecord) tiles += coded_size;
    headers += kRecordBytes;
  }
  return headers == 0 ? 0 : headers + tiles;
}
