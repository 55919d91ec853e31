// The DNG toolkit on arbitrary bytes. Input that starts like a TIFF file ("II" or "MM") is a
// DNG read once through the raw bridge, as CFA data when its main image has one sample a pixel
// and as RGB data otherwise; else the first byte picks: even, the rest is such a file; odd, the
// rest is an opcode list applied to small buffers.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/file_limits.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_stream.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"
#include "rawdecoder/dng_bridge/dng_raw_bridge.h"

namespace {

void read_dng(const uint8_t* data, size_t size) {
  if (size == 0) return;
  uint64_t width = 0, height = 0, planes = 0;
  try {
    dng_host host;
    dng_stream stream(data, size);
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    if (info.fMainIndex < 0) return;
    width = info.MainIFD().fImageWidth;
    height = info.MainIFD().fImageLength;
    planes = info.MainIFD().fSamplesPerPixel;
  } catch (const dng_exception&) {
    return;
  }
  const bool rgb = planes != 1;
  const uint64_t outputs = rgb ? 3 : 1;
  if (width == 0 || height == 0 || width > kFuzzMaxSamples || height > kFuzzMaxSamples ||
      width * height * std::max<uint64_t>(planes, outputs) > kFuzzMaxSamples) {
    return;
  }
  std::vector<uint16_t> out(width * height * outputs);
  uint32_t white = 0;
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  const std::span<const uint8_t> file(data, size);
  if (rgb) {
    dng_read_rgb_image(file, out.data(), w, h, int64_t{w} * 6, &white);
  } else {
    dng_read_cfa_image(file, out.data(), w, h, int64_t{w} * 2, &white);
  }
}

void apply_lists(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const auto black = static_cast<uint16_t>(data[0] * 64);
  const auto white = static_cast<uint16_t>(65535 - data[1] * 64);
  const uint8_t* list = data + 2;
  const auto length = static_cast<uint32_t>(size - 2);
  std::vector<uint16_t> cfa(32 * 24), rgb(16 * 12 * 3);
  for (size_t i = 0; i < cfa.size(); ++i) cfa[i] = static_cast<uint16_t>(i * 97);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint16_t>(i * 131);
  const ImageBuffer cfa_image{cfa.data(), 24, 32, 64};
  const ImageBuffer rgb_image{rgb.data(), 12, 16, 96};
  for (uint32_t number = 1; number <= 3; ++number) {
    dng_apply_opcodes_cfa(cfa_image, 2, 2, 22, 30, black, white, list, length, number);
    dng_apply_opcodes_rgb(rgb_image, 0, 0, 12, 16, black, white, list, length, number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  if (size >= 2 && ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
    read_dng(data, size);
  } else if (size >= 1 && (data[0] & 1) != 0) {
    apply_lists(data + 1, size - 1);
  } else if (size >= 1) {
    read_dng(data + 1, size - 1);
  }
  return 0;
}
