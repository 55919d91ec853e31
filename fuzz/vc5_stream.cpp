// The VC-5 decoder on arbitrary bytes: the whole input is one stream, decoded through the calls
// the GoPro raw loader makes, and a decoded image that fits the limits is unpacked into a mosaic
// in the format picked by its last byte.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "fuzz/file_limits.h"
#include "rawdecoder/loaders/vc5_stream_decode.h"

namespace {

constexpr uint32_t kFormats[] = {kVc5Rggb16, kVc5Rggb12, kVc5Rggb14, kVc5Gbrg12, kVc5Gbrg14};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fuzz_on_one_thread();
  const Vc5StreamDecode decode(std::span<const uint8_t>(data, size),
                               kFormats[data[size - 1] % std::size(kFormats)]);
  if (decode.status() != kVc5Ok || !fuzz_frame_fits(decode.width(), decode.height())) return 0;
  std::vector<uint16_t> mosaic(size_t{decode.width()} * decode.height());
  decode.unpack(mosaic.data(), 2 * uint64_t{decode.width()}, mosaic.size() * sizeof(uint16_t));
  return 0;
}
