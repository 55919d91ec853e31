/*
 * Works out how large the full source image will be and how many bytes its buffer takes. The size
 * starts from the trimmed geometry, gives way to the SuperCCD picture size where that applies, and
 * then takes the EXR or magnified target unless the model keeps its decoded size. Camera models
 * are recognised by name prefix. Unusable sizes come back as none or with a zero side, and the
 * byte count refuses a zero side, so no buffer follows from them.
 */
#include "engine/source_size.h"

#include <cstring>
#include <string_view>

#include "engine/superccd_rotation.h"
#include "rawdecoder/load_buffers.h"

namespace {

constexpr SourceSize kExrGroupA{4000, 3000};
constexpr SourceSize kExrGroupB{4608, 3456};
// How much larger than needed a kept source buffer may be.
constexpr uint64_t kSourceReuseSlack = 0x500000;

// Compares the first `length` characters, as the model table is written.
bool modelIs(const char* model, std::string_view name, size_t length) {
  // With the name's full length this is a prefix test, so longer model names match too.
  return std::strncmp(model, name.data(), length) == 0;
}

}  // namespace

std::optional<SourceSize> trimmedSourceSize(const _QVImageInfo& info) {
  if (info.geometry.left_trim < 0 || info.geometry.right_trim < 0 || info.geometry.top_trim < 0 ||
      info.geometry.bottom_trim < 0)
    return std::nullopt;
  const int64_t width =
      int64_t{info.geometry.width} - info.geometry.left_trim - info.geometry.right_trim;
  const int64_t height =
      int64_t{info.geometry.height} - info.geometry.top_trim - info.geometry.bottom_trim;
  // Tested while still signed: a negative size cast to unsigned would become huge.
  if (width <= 0 || height <= 0) return std::nullopt;
  return SourceSize{static_cast<uint64_t>(width), static_cast<uint64_t>(height)};
}

std::optional<SourceSize> fujiExrSourceSize(const _QVImageInfo& info) {
  char model[kNameTextSize + 1] = {};
  // The extra zero byte ends the string even when the name fills its whole field.
  std::memcpy(model, info.metadata.model, kNameTextSize);
  if (modelIs(model, "FinePix S200EXR", 15) || modelIs(model, "FinePix S205EXR", 15) ||
      modelIs(model, "X10", 3) || (modelIs(model, "X-S1", 4) && !modelIs(model, "X-S10", 5)) ||
      modelIs(model, "XF1", 3)) {
    return kExrGroupA;
  }
  for (std::string_view name :
       {"FinePix F550EXR", "FinePix F600EXR", "FinePix F505EXR", "FinePix F605EXR",
        "FinePix F770EXR", "FinePix F775EXR", "FinePix F800EXR", "FinePix F900EXR"}) {
    if (modelIs(model, name, 15)) return kExrGroupB;
  }
  for (std::string_view name : {"FinePix HS20", "FinePix HS22", "FinePix HS30", "FinePix HS33",
                                "FinePix HS35", "FinePix HS50"}) {
    if (modelIs(model, name, 12)) return kExrGroupB;
  }
  return std::nullopt;
}

ResizeRoute resizeRoute(const _QVImageInfo& info) {
  char model[kNameTextSize + 1] = {};
  std::memcpy(model, info.metadata.model, kNameTextSize);
  if (modelIs(model, "D1X", 3)) return ResizeRoute::RowDoubling;
  // "E-M5MarkII" also begins "E-M5MarkIII".
  if (modelIs(model, "E-M5MarkII", 10)) return ResizeRoute::KeepSize;
  return ResizeRoute::Resample;
}

bool superccdSource(const _QVImageInfo& info) {
  return info.use_bag_interpolation != 0 && info.fuji.fuji_width != 0;
}

SourceSize targetSourceSize(const _QVImageInfo& info, SourceSize current) {
  // A model without a fixed size falls through to the magnification.
  if (info.fuji.fuji_exr_mode == 1) {
    if (const auto exr = fujiExrSourceSize(info)) return *exr;
  }
  // A record without a magnification keeps its size; one far beyond any sensor gives an
  // empty size, which no buffer is made for.
  const bool single = superccdSource(info);
  auto scaled = [single](uint64_t length, double mag) -> uint64_t {
    // Written as a negation so that NaN also becomes 1.
    if (!(mag > 0)) mag = 1.0;
    const double value =
        single ? static_cast<double>(static_cast<float>(length) * static_cast<float>(mag) + 0.5f)
               : static_cast<double>(length) * mag + 0.5;
    // The range is checked before the cast, since converting a double too large for the integer is
    // undefined.
    return value < static_cast<double>(kMaxLoadBufferBytes) ? static_cast<uint64_t>(value) : 0;
  };
  return {scaled(current.width, info.geometry.xmag), scaled(current.height, info.geometry.ymag)};
}

std::optional<SourceSize> driverSourceSize(const _QVImageInfo& info) {
  std::optional<SourceSize> current = trimmedSourceSize(info);
  // The SuperCCD size comes from the untrimmed width, yet unusable trims still end in none.
  if (current && superccdSource(info)) current = superccdOutputSize(info.geometry.width);
  if (!current) return std::nullopt;
  if (resizeRoute(info) == ResizeRoute::KeepSize) return current;
  return targetSourceSize(info, *current);
}

std::optional<uint64_t> sourceBufferBytes(uint64_t width, uint64_t height,
                                            uint32_t samplesPerPixel, uint32_t bitsPerSample) {
  const uint64_t pixelBytes = uint64_t{samplesPerPixel} * bitsPerSample / 8;
  // The zero tests come first because they guard the divisions, and the width limit keeps width *
  // pixelBytes from overflowing. At 6 bytes a pixel, 4000 x 3000 needs 4000 * 3001 * 6 =
  // 72,024,000 bytes.
  if (width == 0 || height == 0 || pixelBytes == 0 || width > kMaxLoadBufferBytes / pixelBytes ||
      height >= kMaxLoadBufferBytes / (width * pixelBytes)) {  // the spare row fits
    return std::nullopt;
  }
  return width * (height + 1) * pixelBytes;
}

bool sourceBufferReusable(uint64_t current, uint64_t needed) {
  // The slack is subtracted only once current is known to reach it, so the unsigned difference
  // cannot wrap.
  return current >= needed && current >= kSourceReuseSlack && current - kSourceReuseSlack <= needed;
}
