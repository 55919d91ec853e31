/*
 * Writes OpenEXR files built from levels, several parts or deep samples, with pixel values taken
 * from a formula so that a reader's output can be checked against it. write_exr_layout picks one
 * of three writers, and write_exr_channels writes a flat file with channels named by the caller.
 * They describe the file in a header, fill memory, hand OpenEXR a frame buffer of raw pointers
 * into that memory, and then write. The memory therefore has to stay alive and in place until the
 * write calls have returned.
 */
#include "tests/platform/imageio/exr_layout_files.h"

#include <ImfChannelList.h>
#include <ImfDeepFrameBuffer.h>
#include <ImfDeepScanLineOutputFile.h>
#include <ImfDeepScanLineOutputPart.h>
#include <ImfDeepTiledOutputFile.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTiledOutputPart.h>
#include <ImfTiledRgbaFile.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

namespace {

constexpr int kTileSide = 16;
constexpr int kMostDeepSamples = 3;
constexpr const char* kChannels[] = {"R", "G", "B"};
// Deep samples also carry an alpha, which compositing them into a flat picture needs.
constexpr const char* kDeepChannels[] = {"R", "G", "B", "A"};

float value(int x, int y, int c) { return exr_layout_value(x, y, c); }

// Row-major index of a pixel. With x at zero and y at the height it gives the pixel count, which
// is how the buffers below are sized: at(0, 21, 37) is 777.
size_t at(int x, int y, int width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// A half-float plane for each of `names`, the one at index k holding value(x, y, k), and a frame
// buffer of them.
Imf::FrameBuffer layout_planes(std::vector<std::vector<half>>& planes,
                               const std::vector<std::string>& names, int width, int height) {
  // The slices keep raw pointers into `planes`, so the caller owns it and must not resize it while
  // the returned buffer is in use.
  planes.assign(names.size(), std::vector<half>(at(0, height, width)));
  Imf::FrameBuffer buffer;
  for (size_t c = 0; c < planes.size(); ++c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) planes[c][at(x, y, width)] = value(x, y, int(c));
    // Strides are in bytes: one half to the next pixel, `width` halves to the next line.
    buffer.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(planes[c].data()),
                                       sizeof(half), sizeof(half) * size_t(width)));
  }
  return buffer;
}

// Fills each level from its own coordinates instead of shrinking level 0, so pixel (x, y) has the
// same colour on every level large enough to contain it.
void write_levels(const std::filesystem::path& path, Imf::LevelMode mode,
                  Imf::LevelRoundingMode rounding, int width, int height) {
  const Imf::Header header(width, height);
  Imf::TiledRgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGB, kTileSide, kTileSide, mode,
                                rounding);
  // Sized for level 0, the largest; smaller levels reuse the front of it, packed at their own
  // width. From 37 pixels, level 1 is 18 wide when rounded down and 19 when rounded up.
  std::vector<Imf::Rgba> pixels(at(0, height, width));
  for (int level_y = 0; level_y < file.numYLevels(); ++level_y)
    for (int level_x = 0; level_x < file.numXLevels(); ++level_x) {
      // A mipmap has only the levels whose two indices agree; a ripmap has every pair, so there
      // nothing is skipped.
      if (mode == Imf::MIPMAP_LEVELS && level_x != level_y) continue;
      const int level_width = file.levelWidth(level_x);
      for (int y = 0; y < file.levelHeight(level_y); ++y)
        for (int x = 0; x < level_width; ++x)
          pixels[at(x, y, level_width)] = Imf::Rgba(value(x, y, 0), value(x, y, 1), value(x, y, 2));
      file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(level_width));
      // Tile ranges include their last index, hence the - 1: 37 pixels take 3 tiles of 16,
      // numbered 0 to 2.
      file.writeTiles(0, file.numXTiles(level_x) - 1, 0, file.numYTiles(level_y) - 1, level_x,
                      level_y);
    }
}

// Both parts are written from the same planes, so either one decodes to the same picture.
void write_two_parts(const std::filesystem::path& path, int width, int height) {
  Imf::Header lines(width, height);
  for (const char* channel : kChannels) lines.channels().insert(channel, Imf::Channel(Imf::HALF));
  lines.setName("lines");
  lines.setType(Imf::SCANLINEIMAGE);
  // The copy takes over size and channels; the name must then change, as parts of one file need
  // distinct names.
  Imf::Header tiles = lines;
  tiles.setName("tiles");
  tiles.setType(Imf::TILEDIMAGE);
  tiles.setTileDescription(Imf::TileDescription(kTileSide, kTileSide, Imf::ONE_LEVEL));
  const std::array<Imf::Header, 2> headers{lines, tiles};
  Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));
  std::vector<std::vector<half>> planes;
  const Imf::FrameBuffer buffer =
      layout_planes(planes, {std::begin(kChannels), std::end(kChannels)}, width, height);
  Imf::OutputPart first(file, 0);
  first.setFrameBuffer(buffer);
  first.writePixels(height);
  Imf::TiledOutputPart second(file, 1);
  second.setFrameBuffer(buffer);
  second.writeTiles(0, second.numXTiles() - 1, 0, second.numYTiles() - 1);
}

// Departures from a single deep part of scan lines with Z. `flat_part_after` goes with `tiled`
// left false, because that branch writes its first part through the scan-line class.
struct DeepOptions {
  bool tiled = false;
  bool depth = true;
  bool flat_part_after = false;
};

void write_deep(const std::filesystem::path& path, const DeepOptions& options, int width,
                int height) {
  Imf::Header header(width, height);
  if (options.depth) header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
  for (const char* channel : kDeepChannels)
    header.channels().insert(channel, Imf::Channel(Imf::HALF));
  header.setType(options.tiled ? Imf::DEEPTILE : Imf::DEEPSCANLINE);
  header.compression() = Imf::ZIPS_COMPRESSION;  // deep data take no multi-line coding
  if (options.tiled)
    header.setTileDescription(Imf::TileDescription(kTileSide, kTileSide, Imf::ONE_LEVEL));
  const size_t pixels = at(0, height, width);
  std::vector<unsigned> counts(pixels);
  std::vector<std::vector<float>> depths(pixels);
  std::array<std::vector<std::vector<half>>, std::size(kDeepChannels)> samples;
  std::vector<float*> depth_pointers(pixels);
  std::array<std::vector<half*>, std::size(kDeepChannels)> sample_pointers;
  // The outer vectors get their full size here, so storing one pixel's samples never moves another
  // pixel's list.
  for (auto& plane : samples) plane.resize(pixels);
  for (auto& plane : sample_pointers) plane.resize(pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = at(x, y, width);
      // Pixel (1, 1) gets 1 + 2 % 3 = 3 samples, at depths 3, 2 and 1.
      counts[i] = 1 + unsigned(x + y) % kMostDeepSamples;
      for (unsigned s = 0; s < counts[i]; ++s) depths[i].push_back(float(counts[i] - s));
      // Taken only once the pixel's list is complete, since push_back may move its storage.
      depth_pointers[i] = depths[i].data();
      for (size_t c = 0; c < samples.size(); ++c) {
        // The colour names come first in kDeepChannels, so an index below 3 is a colour and index
        // 3 the alpha. For a value of 2 the stored colours are 1, 2 and 3.
        for (unsigned s = 0; s < counts[i]; ++s)
          samples[c][i].push_back(half(c < std::size(kChannels)
                                           ? value(x, y, int(c)) * float(s + 1) / 2
                                           : 0.5f));
        sample_pointers[c][i] = samples[c][i].data();
      }
    }
  Imf::DeepFrameBuffer buffer;
  buffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts.data()),
                                           sizeof(unsigned), sizeof(unsigned) * size_t(width)));
  // A deep slice points at an array of pointers: the first two strides step from one pixel's
  // pointer to the next, the last from sample to sample within a pixel.
  if (options.depth)
    buffer.insert("Z", Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(depth_pointers.data()),
                                      sizeof(float*), sizeof(float*) * size_t(width),
                                      sizeof(float)));
  for (size_t c = 0; c < samples.size(); ++c)
    buffer.insert(kDeepChannels[c],
                  Imf::DeepSlice(Imf::HALF, reinterpret_cast<char*>(sample_pointers[c].data()),
                                 sizeof(half*), sizeof(half*) * size_t(width), sizeof(half)));
  if (options.flat_part_after) {
    header.setName("deep");
    Imf::Header flat(width, height);
    for (const char* channel : kChannels) flat.channels().insert(channel, Imf::Channel(Imf::HALF));
    flat.setName("flat");
    flat.setType(Imf::SCANLINEIMAGE);
    const std::array<Imf::Header, 2> headers{header, flat};
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));
    Imf::DeepScanLineOutputPart deep(file, 0);
    deep.setFrameBuffer(buffer);
    deep.writePixels(height);
    // The flat part is black, so reading it in place of the deep one shows up in the pixels. One
    // plane serves all three channels because writing only reads from it.
    std::vector<half> zeros(pixels);
    Imf::FrameBuffer flat_buffer;
    for (const char* channel : kChannels)
      flat_buffer.insert(channel, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(zeros.data()),
                                             sizeof(half), sizeof(half) * size_t(width)));
    Imf::OutputPart second(file, 1);
    second.setFrameBuffer(flat_buffer);
    second.writePixels(height);
    return;
  }
  if (options.tiled) {
    Imf::DeepTiledOutputFile file(path.c_str(), header);
    file.setFrameBuffer(buffer);
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    return;
  }
  Imf::DeepScanLineOutputFile file(path.c_str(), header);
  file.setFrameBuffer(buffer);
  file.writePixels(height);
}

}  // namespace

void write_exr_layout(const std::filesystem::path& path, ExrFileLayout layout, int width,
                      int height) {
  switch (layout) {
    case ExrFileLayout::kMipmap:
      return write_levels(path, Imf::MIPMAP_LEVELS, Imf::ROUND_DOWN, width, height);
    case ExrFileLayout::kMipmapRoundedUp:
      return write_levels(path, Imf::MIPMAP_LEVELS, Imf::ROUND_UP, width, height);
    case ExrFileLayout::kRipmap:
      return write_levels(path, Imf::RIPMAP_LEVELS, Imf::ROUND_DOWN, width, height);
    case ExrFileLayout::kTwoParts:
      return write_two_parts(path, width, height);
    case ExrFileLayout::kDeepScanLines:
      return write_deep(path, {}, width, height);
    case ExrFileLayout::kDeepTiles:
      return write_deep(path, {.tiled = true}, width, height);
    case ExrFileLayout::kDeepScanLinesWithoutDepth:
      return write_deep(path, {.depth = false}, width, height);
    case ExrFileLayout::kDeepThenFlat:
      return write_deep(path, {.flat_part_after = true}, width, height);
  }
}

// The modulus keeps results from 0 to 63/16 = 3.9375 in steps of 1/16, which a half float holds
// exactly. Channel 1 at (3, 2) gives 15 + 6 + 7 = 28, hence 1.75. Coordinates must not be
// negative, or the remainder could be too.
float exr_layout_value(int x, int y, int c) {
  return static_cast<float>((x * 5 + y * 3 + c * 7) % 64) / 16;
}

void write_exr_channels(const std::filesystem::path& path, int width, int height,
                        const std::vector<std::string>& channels) {
  Imf::Header header(width, height);
  for (const std::string& channel : channels)
    header.channels().insert(channel, Imf::Channel(Imf::HALF));
  Imf::OutputFile file(path.c_str(), header);
  std::vector<std::vector<half>> planes;
  // OpenEXR keeps channels sorted by name and matches slices by name, so each channel holds the
  // value for its place in `channels` even if that list is unsorted.
  file.setFrameBuffer(layout_planes(planes, channels, width, height));
  file.writePixels(height);
}

}  // namespace test_support
