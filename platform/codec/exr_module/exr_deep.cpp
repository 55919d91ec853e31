/*
 * Flattens the deep pixels of a file's first part into plain RGB float rows for a sink.
 * read_deep_rgb_rows works band by band: it reads the sample counts, lets place_samples lay out
 * storage for them, reads the samples, then has composite_pixel merge each pixel's samples from
 * near to far. DeepBand carries the counts, pointers and samples between these steps, and the
 * order matters because the pointers cannot be set before the counts are known.
 */
#include "platform/codec/exr_module/exr_deep.h"

#include <ImfChannelList.h>
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineInputPart.h>
#include <ImfDeepTiledInputPart.h>
#include <ImfHeader.h>
#include <ImfPartType.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Lines read at a time from a part of scan lines.
constexpr int kBandLines = 64;
// The channels read, in this order: colour, then coverage and depth.
enum DeepChannel : size_t { kRed, kGreen, kBlue, kAlpha, kDepth, kDeepChannels };

// The band's pixels: their sample counts and, per channel, where each one's samples go.
struct DeepBand {
  int64_t width = 0;
  int min_x = 0, first_line = 0, lines = 0;
  std::vector<unsigned> counts;
  std::array<std::vector<float*>, kDeepChannels> starts;
  std::vector<float> samples;
};

// `first` of the band's slots as the library addresses them, by the part's coordinates.
template <class T>
char* band_origin(std::vector<T>& slots, const DeepBand& band) {
  // The library adds x and y * width, in the part's coordinates, to this base. With min_x 10,
  // first_line 64 and width 100 the base lies 6410 slots before the data, so pixel (10, 64) lands
  // on slot 0.
  return reinterpret_cast<char*>(slots.data() - band.min_x - int64_t{band.first_line} * band.width);
}

// A frame buffer of the band's counts and of every channel `present` names.
Imf::DeepFrameBuffer band_buffer(DeepBand& band,
                                 const std::array<std::string, kDeepChannels>& names,
                                 const std::array<bool, kDeepChannels>& present) {
  Imf::DeepFrameBuffer buffer;
  const size_t row = sizeof(unsigned) * static_cast<size_t>(band.width);
  buffer.insertSampleCountSlice(
      Imf::Slice(Imf::UINT, band_origin(band.counts, band), sizeof(unsigned), row));
  // A deep slice addresses one pointer per pixel, not the samples themselves, so place_samples can
  // fill in the pointers after the buffer is set.
  for (size_t c = 0; c < kDeepChannels; ++c)
    if (present[c])
      buffer.insert(names[c], Imf::DeepSlice(
                                  Imf::FLOAT, band_origin(band.starts[c], band), sizeof(float*),
                                  sizeof(float*) * static_cast<size_t>(band.width), sizeof(float)));
  return buffer;
}

// Room for the samples the counts declare, each channel's after the one before; false when
// they would take more than `most_bytes`.
bool place_samples(DeepBand& band, uint64_t most_bytes) {
  const uint64_t total = std::accumulate(band.counts.begin(), band.counts.end(), uint64_t{0});
  // Dividing the limit avoids a product that could wrap. Room is taken for all five channels,
  // present or not, at 20 bytes a sample: a limit of 1000 bytes admits 50 samples.
  if (total > most_bytes / (sizeof(float) * kDeepChannels)) return false;
  band.samples.assign(static_cast<size_t>(total * kDeepChannels), 0.0f);
  uint64_t at = 0;
  for (size_t i = 0; i < band.counts.size(); ++i) {
    // With counts 2, 0, 3 the total is 5, and the third pixel's green samples start at 1 * 5 + 2 =
    // 7.
    for (size_t c = 0; c < kDeepChannels; ++c)
      band.starts[c][i] = band.samples.data() + (c * total + at);
    at += band.counts[i];
  }
  return true;
}

// Orders sample indices nearest first; a depth that is no number goes last.
float depth_key(float z) { return std::isnan(z) ? std::numeric_limits<float>::infinity() : z; }

// Adds samples front to back, taking colours as already multiplied by their alpha. A near sample
// of colour 0.5 and alpha 0.5 over one of colour 0.8 and alpha 1 gives 0.5 + 0.5 * 0.8 = 0.9.
void composite_pixel(const DeepBand& band, size_t i, const std::array<bool, kDeepChannels>& present,
                     std::vector<uint32_t>& order, float* rgb) {
  const unsigned count = band.counts[i];
  order.resize(count);
  std::iota(order.begin(), order.end(), 0u);
  // Without depth the file's order stands, and the stable sort keeps it for equal depths.
  // Comparing raw NaN depths would break the ordering the sort relies on.
  if (present[kDepth]) {
    const float* z = band.starts[kDepth][i];
    std::stable_sort(order.begin(), order.end(),
                     [z](uint32_t a, uint32_t b) { return depth_key(z[a]) < depth_key(z[b]); });
  }
  float covered = 0;
  rgb[0] = rgb[1] = rgb[2] = 0;
  for (const uint32_t s : order) {
    const float through = 1 - covered;
    // A colour channel the part lacks adds the zeros place_samples stored.
    for (size_t c = kRed; c <= kBlue; ++c) rgb[c] += through * band.starts[c][i][s];
    // Without alpha a sample is opaque, so the first in order hides the rest.
    covered += through * (present[kAlpha] ? band.starts[kAlpha][i][s] : 1.0f);
    if (covered >= 1) break;
  }
}

}  // namespace

ExrRowsRead read_deep_rgb_rows(Imf::MultiPartInputFile& file, const std::string& layer,
                               uint64_t most_sample_bytes, ExrRowSink sink, void* context) {
  const Imf::Header& header = file.header(0);
  const Imath::Box2i window = header.dataWindow();
  const bool tiled = header.type() == Imf::DEEPTILE;
  std::array<std::string, kDeepChannels> names;
  std::array<bool, kDeepChannels> present{};
  const char* const kNames[kDeepChannels] = {"R", "G", "B", "A", "Z"};
  for (size_t c = 0; c < kDeepChannels; ++c) {
    names[c] = layer.empty() ? kNames[c] : layer + "." + kNames[c];
    // A layer's depth may be the part's plain one.
    if (c == kDepth && header.channels().findChannel(names[c]) == nullptr) names[c] = kNames[c];
    present[c] = header.channels().findChannel(names[c]) != nullptr;
  }
  std::optional<Imf::DeepTiledInputPart> tiles;
  std::optional<Imf::DeepScanLineInputPart> lines;
  if (tiled)
    tiles.emplace(file, 0);
  else
    lines.emplace(file, 0);
  // A band of tiles is one tile row high, so no tile is read for two bands. The minimum of 1 keeps
  // the loop advancing.
  const int64_t band_lines = tiled ? std::max<int64_t>(tiles->tileYSize(), 1) : kBandLines;
  DeepBand band;
  // Widened before subtracting, since the window's span may not fit an int.
  band.width = int64_t{window.max.x} - window.min.x + 1;
  band.min_x = window.min.x;
  std::vector<uint32_t> order;
  std::vector<float> row(static_cast<size_t>(band.width) * 3);
  for (int64_t first = window.min.y, tile_row = 0; first <= window.max.y;
       first += band_lines, ++tile_row) {
    band.first_line = static_cast<int>(first);
    band.lines = static_cast<int>(std::min<int64_t>(band_lines, int64_t{window.max.y} - first + 1));
    const size_t pixels = static_cast<size_t>(band.width) * static_cast<size_t>(band.lines);
    band.counts.assign(pixels, 0);
    for (auto& starts : band.starts) starts.assign(pixels, nullptr);
    const Imf::DeepFrameBuffer buffer = band_buffer(band, names, present);
    const int last_line = band.first_line + band.lines - 1;
    const int last_tile = tiled ? tiles->numXTiles() - 1 : 0, tile = static_cast<int>(tile_row);
    if (tiled) {
      tiles->setFrameBuffer(buffer);
      tiles->readPixelSampleCounts(0, last_tile, tile, tile);
    } else {
      lines->setFrameBuffer(buffer);
      lines->readPixelSampleCounts(band.first_line, last_line);
    }
    // The limit holds for one band, so earlier bands may already have reached the sink when this
    // fails.
    if (!place_samples(band, most_sample_bytes)) return ExrRowsRead::kOutOfMemory;
    if (tiled)
      tiles->readTiles(0, last_tile, tile, tile);
    else
      lines->readPixels(band.first_line, last_line);
    for (int y = 0; y < band.lines; ++y) {
      for (int64_t x = 0; x < band.width; ++x)
        composite_pixel(band, static_cast<size_t>(y * band.width + x), present, order,
                        &row[static_cast<size_t>(x) * 3]);
      // The next line overwrites `row`, so the sink must take what it needs before it returns.
      sink(context, row.data());
    }
  }
  return ExrRowsRead::kRead;
}
