// Kodak and Minolta files on arbitrary bytes: identification (the Kodak TIFF and camera rules,
// the Kodak private IFD and curve, the MRW block header and the Minolta rules) followed by the
// loader it chose; input that identifies as neither is handed to one of the Kodak loaders as
// bare data, with a small frame taken from its first bytes. One load per input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/bare_frame.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr std::array<LoadRawFn, 7> kKodakLoaders = {
    load_eight_bit_curve_raw, load_kodak_262_raw,  load_kodak_65000_raw, load_kodak_rgb_raw,
    load_kodak_ycbcr_raw,     load_kodak_radc_raw, load_kodak_dc120_raw};

bool kodak_or_minolta_loader(LoadRawFn loader) {
  for (LoadRawFn kodak : kKodakLoaders) {
    if (loader == kodak) return true;
  }
  return loader == load_unpacked_16bit_raw || loader == load_packed_12bit_rows_raw;
}

constexpr uint32_t kSixBitLiterals = 243;

void load_bare(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  {
    const BareFrame frame(&info, bytes);
    const uint8_t* b = bytes.data();
    info.order = b[3] & 1 ? kByteOrderIntel : kByteOrderMotorola;
    info.kodak.kodak_cbpp = b[3] & 2 ? kSixBitLiterals : 0;
    info.geometry.left_margin = b[4] % 3;
    info.geometry.raw_width += info.geometry.left_margin;
    info.data_offset = 8;
    info.curve_offset = b[5] & 1 ? 8 : 0;
    info.curve_length = b[6];
    std::vector<std::array<uint16_t, 4>> pixels(size_t(info.geometry.width) *
                                                size_t(info.geometry.height));
    info.image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
    kKodakLoaders[b[2] % kKodakLoaders.size()](&info);
    info.image = nullptr;
  }
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 16, kodak_or_minolta_loader, load_bare);
}
