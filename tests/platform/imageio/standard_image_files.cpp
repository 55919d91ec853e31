/*
 * Makes image files with known samples in TIFF, JPEG, PNG, HEIF, JPEG XL and OpenEXR by driving
 * each format's library. Most writers take a SampleImage, whose interleaved rows lie without
 * padding in the host's byte order; make_sample_image fills one from a function and row_bytes
 * gives its stride. A second group of functions works on finished bytes: it finds a marker, box
 * type or attribute name and rewrites the fields behind it, so a file can declare something its
 * coded data do not hold. Writers report trouble through fatal test assertions, while the byte
 * editors return a flag or record a test failure.
 */
#include "tests/platform/imageio/standard_image_files.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfTiledRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"
#include "tests/platform/imageio/jxl_form_files.h"
#include "tests/support/temp_file.h"

namespace test_support {

std::vector<uint8_t> srgb_profile_bytes() {
  const IccProfileHandle srgb = icc_profile_create_srgb();
  // The bytes are copied into the returned vector while the handle still holds the profile.
  const std::span<const uint8_t> bytes = icc_profile_bytes(srgb.get());
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> grey_profile_bytes(double gamma) {
  // The handle keeps the curve until the other overload has built its bytes; a curve that could
  // not be made comes back from there as an empty vector.
  const LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  return grey_profile_bytes(curve.get());
}

std::vector<uint8_t> grey_profile_bytes(const cmsToneCurve* curve) {
  if (curve == nullptr) return {};
  // The curve stays the caller's: it is read here and not freed. The profile's white point is D50.
  const LcmsProfileHandle lcms_grey(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  const IccProfileHandle grey = icc_profile_create_from_lcms(lcms_grey.get());
  const std::span<const uint8_t> bytes = icc_profile_bytes(grey.get());
  return {bytes.begin(), bytes.end()};
}

SampleImage make_sample_image(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                              bool floating,
                              const std::function<double(uint32_t, uint32_t, uint32_t)>& value) {
  SampleImage image{width, height, components, bits, floating, {}};
  const size_t sample_bytes = bits / 8;
  // Widening the first factor makes the whole product size_t, so large pictures do not wrap at 32
  // bits.
  image.bytes.resize(size_t{width} * height * components * sample_bytes);
  uint8_t* out = image.bytes.data();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < components; ++c, out += sample_bytes) {
        // `value` is called row by row, pixel by pixel and component by component, the order in
        // which the samples are stored. Floating images need 32 bits, since four bytes are written
        // per sample.
        const double v = value(x, y, c);
        if (floating) {
          const float f = static_cast<float>(v);
          std::memcpy(out, &f, sizeof f);
        } else if (bits == 16) {
          // Rounded and then clamped, so out-of-range values stick at the ends: at 8 bits, 300
          // becomes 255 and -3 becomes 0.
          const auto s = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
          std::memcpy(out, &s, sizeof s);
        } else {
          *out = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
      }
  return image;
}

SampleImage varied_image(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                         bool floating) {
  return make_sample_image(width, height, components, bits, floating,
                           [=](uint32_t x, uint32_t y, uint32_t c) {
                             // The remainder runs from 0 to 96, so `unit` covers 0 to 1 with both
                             // ends. For x 1, y 2, c 1 the sum is 7 + 26 + 29 = 62, which gives 62
                             // / 96 and an 8-bit sample of 165. Floats are stretched to 4, so they
                             // also go above 1.
                             const double unit = ((x * 7 + y * 13 + c * 29) % 97) / 96.0;
                             if (floating) return unit * 4.0;
                             return unit * (bits == 16 ? 65535.0 : 255.0);
                           });
}

namespace {

size_t row_bytes(const SampleImage& image) {
  return size_t{image.width} * image.components * (image.bits / 8);
}

}  // namespace

void write_tiff(const std::filesystem::path& path, const SampleImage& image,
                const TiffOptions& options) {
  // The pointer closes the file on each way out, failed assertions included. Closing is also what
  // makes libtiff write the remaining data and the directory.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), options.big ? "w8" : "w"),
                                              TIFFClose);
  ASSERT_TRUE(tiff);
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.components));
  // With packed_bits set, the file declares that depth although the image holds a byte per sample;
  // the scan line loop does the packing.
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE,
               static_cast<uint16_t>(options.packed_bits != 0 ? options.packed_bits : image.bits));
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, image.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, options.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Set ahead of the predictor and the JPEG tags, which belong to the codec and are unknown to
  // libtiff until the compression is chosen.
  TIFFSetField(t, TIFFTAG_COMPRESSION, options.compression);
  if (options.predictor != PREDICTOR_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, options.predictor);
  if (options.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
    // Lets the rows be handed over as RGB, with the conversion to YCbCr done by the codec.
    if (options.photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // How many components the photometric itself accounts for. A component beyond that is declared
  // as unassociated alpha, so four components are RGB with alpha but plain CMYK when separated.
  const uint32_t colour = options.photometric == PHOTOMETRIC_RGB ||
                                  options.photometric == PHOTOMETRIC_YCBCR ||
                                  options.photometric == PHOTOMETRIC_CIELAB
                              ? 3
                          : options.photometric == PHOTOMETRIC_SEPARATED ? 4
                                                                         : 1;
  if (image.components > colour) {
    const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha);
  }
  if (options.photometric == PHOTOMETRIC_PALETTE) {
    // The map holds all reds, then all greens, then all blues: 4-bit samples give 16 entries and
    // 48 values. A shorter map is filled up with zeros.
    const size_t entries = size_t{1}
                           << (options.packed_bits != 0 ? options.packed_bits : image.bits);
    std::vector<uint16_t> map = options.colormap;
    map.resize(entries * 3, 0);
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
  }
  if (!options.make.empty()) TIFFSetField(t, TIFFTAG_MAKE, options.make.c_str());
  if (!options.model.empty()) TIFFSetField(t, TIFFTAG_MODEL, options.model.c_str());
  if (options.x_dpi != 0) {
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, options.x_dpi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, options.y_dpi);
  }
  if (!options.icc.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(options.icc.size()),
                 options.icc.data());
  const size_t stride = row_bytes(image);
  if (options.tiled) {
    constexpr uint32_t kTile = 16;
    TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
    // Bytes in one pixel, all components together.
    const size_t pixel = stride / image.width;
    std::vector<uint8_t> tile(kTile * kTile * pixel);
    for (uint32_t ty = 0; ty < image.height; ty += kTile)
      for (uint32_t tx = 0; tx < image.width; tx += kTile) {
        // Cleared for each tile, so the part of an edge tile outside the picture holds zeros and
        // not the previous tile's pixels. At width 20 the second tile copies 4 columns and leaves
        // 12 at zero.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t r = 0; r < kTile && ty + r < image.height; ++r)
          std::memcpy(tile.data() + r * kTile * pixel,
                      image.bytes.data() + (ty + r) * stride + tx * pixel,
                      std::min<size_t>(kTile, image.width - tx) * pixel);
        ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
      }
    return;
  }
  // JPEG strips of YCbCr hold whole blocks of subsampled rows.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, options.compression == COMPRESSION_JPEG ? 16u : 8u);
  // Rows go through a buffer of their own because TIFFWriteScanline takes a mutable pointer and
  // may change the bytes, while the image is const.
  std::vector<uint8_t> row(stride);
  for (uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(row.data(), image.bytes.data() + y * stride, stride);
    // Samples packed from the high bits, the row padded to a byte.
    std::vector<uint8_t> packed((size_t{image.width} * image.components * options.packed_bits + 7) /
                                8);
    for (size_t i = 0; options.packed_bits != 0 && i < size_t{image.width} * image.components;
         ++i) {
      // Place of sample i in the row, counted in bits. With 4 bits, sample 1 starts at bit 4 and
      // is shifted by 8 - 4 - 4 = 0, into the low half of byte 0. This needs a depth that divides
      // 8, one byte per source sample, and values that fit the depth.
      const size_t bit = i * options.packed_bits;
      packed[bit / 8] |= static_cast<uint8_t>(row[i] << (8 - options.packed_bits - bit % 8));
    }
    ASSERT_EQ(TIFFWriteScanline(t, options.packed_bits != 0 ? packed.data() : row.data(), y, 0), 1);
  }
}

void write_jpeg(const std::filesystem::path& path, const SampleImage& image,
                const JpegOptions& options) {
  ASSERT_EQ(image.bits, 8u);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager prints a message and ends the process on a fatal libjpeg error, so
  // no error return is looked for below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = static_cast<int>(image.components);
  info.in_color_space = image.components == 1   ? JCS_GRAYSCALE
                        : image.components == 4 ? JCS_CMYK
                                                : JCS_RGB;
  // Reads the input colour space set just above and resets the other parameters, so quality,
  // density, progression and restarts have to be set after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  info.density_unit = options.density_unit;
  info.X_density = options.x_density;
  info.Y_density = options.y_density;
  if (options.progressive) jpeg_simple_progression(&info);
  info.restart_interval = options.restart_interval;
  jpeg_start_compress(&info, TRUE);
  // Extra markers are accepted between jpeg_start_compress and the first scan line, so the
  // profile, comment and Exif go here.
  if (!options.icc.empty())
    jpeg_write_icc_profile(&info, options.icc.data(), static_cast<unsigned>(options.icc.size()));
  if (!options.comment.empty())
    jpeg_write_marker(&info, JPEG_COM, options.comment.data(),
                      static_cast<unsigned>(options.comment.size()));
  if (!options.exif.empty()) {
    // The APP1 segment starts with this identifier; the option holds just the data that follow it.
    std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), options.exif.begin(), options.exif.end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
  }
  // CMYK JPEGs carry inverted inks, as Adobe writes them (the Adobe marker says so).
  std::vector<uint8_t> samples = image.bytes;
  if (image.components == 4)
    for (uint8_t& sample : samples) sample = static_cast<uint8_t>(255 - sample);
  const size_t stride = row_bytes(image);
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = samples.data() + info.next_scanline * stride;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The buffer and its size are final once jpeg_finish_compress has run. jpeg_mem_dest allocated
  // the memory with malloc and leaves it to the caller to free.
  write_file_bytes(path, std::vector<uint8_t>(buffer, buffer + size));
  std::free(buffer);
}

std::vector<uint8_t> smooth_jpeg(const JpegOptions& options) {
  // A gentle gradient that wraps at 256, each channel 40 ahead of the one before: x 10, y 4, c 1
  // gives 10 + 2 + 40 = 52.
  const SampleImage image = make_sample_image(
      256, 192, 3, 8, false,
      [](uint32_t x, uint32_t y, uint32_t c) { return (x + y / 2 + c * 40) % 256; });
  TempFile file(std::vector<uint8_t>{}, ".jpg");
  write_jpeg(file.path(), image, options);
  return read_file_bytes(file.path());
}

std::vector<uint8_t> zero_jpeg_data(std::vector<uint8_t> jpeg, double fraction, size_t count) {
  constexpr uint8_t kMarker = 0xFF, kStartOfScan = 0xDA;
  // adjacent_find with this predicate returns the first byte pair that reads 0xFF, 0xDA, or the
  // end when there is none.
  const auto scan = std::adjacent_find(jpeg.begin(), jpeg.end(), [](uint8_t a, uint8_t b) {
    return a == kMarker && b == kStartOfScan;
  });
  EXPECT_LT(scan + 4, jpeg.end()) << "no scan";
  if (jpeg.end() - scan < 4) return jpeg;
  // The coded data begin after the two marker bytes and the scan header, whose length field counts
  // itself. A scan marker at 600 with length 12 puts them at 614; in a file of 1614 bytes a
  // fraction of 0.5 then starts the zeros at 1114.
  const auto data = static_cast<size_t>(scan - jpeg.begin()) + 2 + (size_t{scan[2]} << 8 | scan[3]);
  const auto at = data + static_cast<size_t>(static_cast<double>(jpeg.size() - data) * fraction);
  EXPECT_LE(at + count, jpeg.size());
  // The expectation above does not stop the function, so the count is also cut to the bytes that
  // are left. The file keeps its size.
  std::fill_n(jpeg.begin() + static_cast<ptrdiff_t>(at), std::min(count, jpeg.size() - at), 0);
  return jpeg;
}

bool declare_jpeg_frame_size(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
  // The first baseline, extended or progressive Huffman frame header.
  constexpr uint8_t kMarker = 0xFF, kFirstFrame = 0xC0, kLastFrame = 0xC2;
  constexpr ptrdiff_t kHeightAt = 5;  // marker, length and precision come first
  const auto frame = std::adjacent_find(jpeg.begin(), jpeg.end(), [](uint8_t a, uint8_t b) {
    return a == kMarker && b >= kFirstFrame && b <= kLastFrame;
  });
  // Covers both a missing marker, where the distance is 0, and a header cut off before the end of
  // its width.
  if (jpeg.end() - frame < kHeightAt + 4) return false;
  // The frame header holds the height first and then the width, each high byte first: 300 is
  // written as 0x01, 0x2C. The coded data are not touched.
  for (const auto& [at, value] : {std::pair{kHeightAt, height}, std::pair{kHeightAt + 2, width}}) {
    frame[at] = static_cast<uint8_t>(value >> 8);
    frame[at + 1] = static_cast<uint8_t>(value);
  }
  return true;
}

namespace {

// The first baseline, extended or progressive Huffman frame header's marker.
std::vector<uint8_t>::iterator jpeg_frame(std::vector<uint8_t>& jpeg) {
  constexpr uint8_t kMarker = 0xFF, kFirstFrame = 0xC0, kLastFrame = 0xC2;
  // The iterator points into the caller's vector and holds until that vector grows. Without a
  // frame it is the end, so callers check the distance before they write through it.
  const auto frame = std::adjacent_find(jpeg.begin(), jpeg.end(), [](uint8_t a, uint8_t b) {
    return a == kMarker && b >= kFirstFrame && b <= kLastFrame;
  });
  EXPECT_LT(frame + 9, jpeg.end()) << "no frame header";
  return frame;
}

}  // namespace

std::vector<uint8_t> jpeg_with_lines_marker(std::vector<uint8_t> jpeg) {
  constexpr uint8_t kMarker = 0xFF, kStartOfScan = 0xDA, kFirstRestart = 0xD0,
                    kLastRestart = 0xD7, kLines = 0xDC;
  constexpr ptrdiff_t kHeightAt = 5;  // marker, length and precision come first
  const auto frame = jpeg_frame(jpeg);
  if (jpeg.end() - frame < kHeightAt + 2) return jpeg;
  // Kept before the field is cleared, because the new segment after the scan has to carry the same
  // height.
  const uint8_t height[2] = {frame[kHeightAt], frame[kHeightAt + 1]};
  // A height of zero says that the number of lines follows in a DNL marker after the first scan.
  frame[kHeightAt] = frame[kHeightAt + 1] = 0;
  const auto scan = std::adjacent_find(jpeg.begin(), jpeg.end(), [](uint8_t a, uint8_t b) {
    return a == kMarker && b == kStartOfScan;
  });
  EXPECT_LT(scan + 4, jpeg.end()) << "no scan";
  if (jpeg.end() - scan < 4) return jpeg;
  // The coded data end at the first marker that is no stuffed zero or restart marker.
  auto end = scan + 2 + (ptrdiff_t{scan[2]} << 8 | scan[3]);
  // Inside the coded data 0xFF is followed by 0 or by a restart marker, and both are stepped over.
  // Another marker, such as 0xFF 0xD9 at the end of the image, stops the walk.
  while (end + 1 < jpeg.end() &&
         !(end[0] == kMarker && end[1] != 0 && (end[1] < kFirstRestart || end[1] > kLastRestart)))
    ++end;
  // The length of 4 counts its own two bytes and the two of the height. Inserting may move the
  // vector's storage, so the iterators found earlier are not used after it.
  const uint8_t lines[] = {kMarker, kLines, 0, 4, height[0], height[1]};
  jpeg.insert(end, std::begin(lines), std::end(lines));
  return jpeg;
}

std::vector<uint8_t> jpeg_with_frame(std::vector<uint8_t> jpeg, uint8_t marker,
                                     uint8_t precision) {
  constexpr ptrdiff_t kPrecisionAt = 4;  // marker and length come first
  const auto frame = jpeg_frame(jpeg);
  if (jpeg.end() - frame < kPrecisionAt + 1) return jpeg;
  // The second marker byte names the kind of frame. It and the precision are the two bytes
  // changed, so the header may now disagree with the tables and the coded data.
  frame[1] = marker;
  frame[kPrecisionAt] = precision;
  return jpeg;
}

bool declare_heif_frame_size(std::vector<uint8_t>& heif, const SampleImage& written,
                             uint32_t width, uint32_t height) {
  // Compared without its closing zero, hence the kType + 4 in the searches.
  constexpr char kType[] = "ispe";
  // After the type, the full box's version and flags, then the width and height.
  constexpr ptrdiff_t kWidthAt = 8, kBoxRest = 16;
  // Reads a big-endian 32-bit number at an offset into the file.
  const auto field = [&](size_t at) {
    return uint32_t{heif[at]} << 24 | uint32_t{heif[at + 1]} << 16 | uint32_t{heif[at + 2]} << 8 |
           heif[at + 3];
  };
  bool changed = false;
  // kBoxRest covers the type, the version and flags, and both sizes, 4 bytes each. When no type is
  // left the distance is 0 and the loop ends; otherwise the search goes on behind the last match.
  for (auto type = std::search(heif.begin(), heif.end(), kType, kType + 4);
       heif.end() - type >= kBoxRest; type = std::search(type + 4, heif.end(), kType, kType + 4)) {
    const auto at = static_cast<size_t>(type - heif.begin() + kWidthAt);
    // Boxes of another size, such as a smaller thumbnail's, are passed over, as are the same four
    // letters met by chance in other data. With no match the function returns false and the bytes
    // stay as they were.
    if (field(at) != written.width || field(at + 4) != written.height) continue;
    for (const auto& [offset, value] : {std::pair{at, width}, std::pair{at + 4, height}})
      for (size_t b = 0; b < 4; ++b) heif[offset + b] = static_cast<uint8_t>(value >> (24 - 8 * b));
    changed = true;
  }
  return changed;
}

std::vector<uint8_t> jxl_in_container(const std::vector<uint8_t>& codestream) {
  std::vector<uint8_t> out = {0,   0,   0,   12,  'J', 'X', 'L', ' ', '\r', '\n', 0x87,
                              '\n', 0,   0,   0,   20,  'f', 't', 'y', 'p',  'j',  'x',
                              'l', ' ', 0,   0,   0,   0,   'j', 'x', 'l', ' '};
  // A box's size counts its own 4-byte length and 4-byte type, so a codestream of 100 bytes is
  // declared as 108.
  const auto size = static_cast<uint32_t>(8 + codestream.size());
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(size >> shift));
  for (const char letter : {'j', 'x', 'l', 'c'}) out.push_back(static_cast<uint8_t>(letter));
  out.insert(out.end(), codestream.begin(), codestream.end());
  return out;
}

namespace {

void put_u32_be(std::vector<uint8_t>& out, uint32_t value) {
  // Appends the high byte first, the order of PNG's integers, whatever the host's own.
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

void write_png(const std::filesystem::path& path, const SampleImage& image,
               const PngOptions& options) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  ASSERT_TRUE(file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file.get());
  // Indexed by the number of components, 1 to 4; the first entry only fills place 0.
  static const int kColorTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  const size_t stride = row_bytes(image);
  std::vector<uint8_t> rows = image.bytes;
  std::vector<png_color> palette;
  if (options.palette) {
    ASSERT_EQ(image.components, 3u);
    ASSERT_EQ(image.bits, 8u);
    // From here `rows` holds one palette index per pixel instead of three samples.
    rows.assign(uint64_t{image.width} * image.height, 0);
    for (uint64_t i = 0; i < rows.size(); ++i) {
      const png_color colour{image.bytes[i * 3], image.bytes[i * 3 + 1], image.bytes[i * 3 + 2]};
      const auto same = [&colour](const png_color& c) {
        return c.red == colour.red && c.green == colour.green && c.blue == colour.blue;
      };
      auto at = std::find_if(palette.begin(), palette.end(), same);
      // Colours enter the palette in order of first appearance, so red, blue, red becomes 0, 1, 0.
      // An index is one byte, and a picture with more than 256 colours fails the test.
      if (at == palette.end()) {
        ASSERT_LT(palette.size(), 256u);
        palette.push_back(colour);
        at = palette.end() - 1;
      }
      rows[i] = static_cast<uint8_t>(at - palette.begin());
    }
  }
  png_set_IHDR(png, info, image.width, image.height, static_cast<int>(image.bits),
               options.palette ? PNG_COLOR_TYPE_PALETTE : kColorTypes[image.components],
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.palette)
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // PNG keeps 16-bit samples high byte first; the swap turns the little-endian samples round while
  // they are written.
  if (image.bits == 16) png_set_swap(png);
  const size_t written_stride = options.palette ? image.width : stride;
  // libpng gets pointers to all rows at once because an interlaced picture is written in several
  // passes over them.
  std::vector<png_bytep> pointers(image.height);
  for (uint32_t y = 0; y < image.height; ++y) pointers[y] = rows.data() + y * written_stride;
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closed here so that buffered bytes reach the disk before the file is read back below.
  file.reset();
  if (options.chunks.empty()) return;
  // After the signature and the 25 bytes of the header chunk.
  constexpr size_t kAfterHeader = 33;
  std::vector<uint8_t> bytes = read_file_bytes(path);
  std::vector<uint8_t> added;
  for (const PngChunk& chunk : options.chunks) {
    std::vector<uint8_t> typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    // A chunk's checksum covers its type and data but not its length, so those two are joined
    // first and the length is written separately.
    const auto crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    put_u32_be(added, static_cast<uint32_t>(chunk.data.size()));
    added.insert(added.end(), typed.begin(), typed.end());
    put_u32_be(added, crc);
  }
  // The chunks go in right behind the header in the order given, ahead of the palette and the
  // image data, which is where gAMA and cHRM have to stand.
  bytes.insert(bytes.begin() + kAfterHeader, added.begin(), added.end());
  write_file_bytes(path, bytes);
}

PngChunk png_gamma_chunk(double gamma) {
  PngChunk chunk{"gAMA", {}};
  // Stored as an integer of hundred-thousandths: 0.45455 becomes 45455.
  put_u32_be(chunk.data, static_cast<uint32_t>(std::lround(gamma * 100000)));
  return chunk;
}

PngChunk png_chromaticities_chunk(const std::array<double, 8>& xy) {
  // `xy` holds the red, green and blue points and then the white, as x, y pairs, so indices 6 and
  // 7 are written first. A coordinate of 0.3127 is stored as 31270.
  PngChunk chunk{"cHRM", {}};
  // Stored white first.
  for (const size_t i : {6, 7, 0, 1, 2, 3, 4, 5})
    put_u32_be(chunk.data, static_cast<uint32_t>(std::lround(xy[i] * 100000)));
  return chunk;
}

namespace {

// An interleaved 8-bit RGB image of libheif's holding the samples.
std::unique_ptr<heif_image, void (*)(const heif_image*)> heif_image_of(const SampleImage& pixels) {
  heif_image* image = nullptr;
  heif_image_create(static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                    heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, static_cast<int>(pixels.width),
                       static_cast<int>(pixels.height), 8);
  int stride = 0;
  // libheif chooses the plane's stride and may pad its rows, so the samples are copied row by row.
  // They must be three components of 8 bits for the row lengths to agree.
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (uint32_t y = 0; y < pixels.height; ++y)
    std::memcpy(plane + static_cast<size_t>(y) * static_cast<size_t>(stride),
                pixels.bytes.data() + y * row_bytes(pixels), row_bytes(pixels));
  // The caller gets ownership, with the release function attached.
  return {image, heif_image_release};
}

}  // namespace

void write_heif(const std::filesystem::path& path, const std::vector<SampleImage>& images,
                size_t primary, HeifCoding coding, const std::optional<HeifThumbnail>& thumbnail) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                 heif_context_free);
  heif_encoder* encoder = nullptr;
  const heif_compression_format format =
      coding == HeifCoding::kAv1 ? heif_compression_AV1 : heif_compression_HEVC;
  ASSERT_EQ(heif_context_get_encoder_for_format(context.get(), format, &encoder).code,
            heif_error_Ok);
  // One encoder with this setting serves the pictures and the thumbnail alike.
  heif_encoder_set_lossless(encoder, 1);
  for (size_t i = 0; i < images.size(); ++i) {
    const auto image = heif_image_of(images[i]);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context.get(), image.get(), encoder, nullptr, &handle).code,
              heif_error_Ok);
    // `primary` is an index into `images`; one past the end selects none of them and leaves the
    // thumbnail out too.
    if (i == primary) heif_context_set_primary_image(context.get(), handle);
    if (i == primary && thumbnail) {
      heif_image_handle* stored = nullptr;
      // The thumbnail is coded from a source of its own, so its content can differ from the
      // primary picture's. libheif scales it to fit `long_side`.
      ASSERT_EQ(heif_context_encode_thumbnail(context.get(), heif_image_of(thumbnail->source).get(),
                                              handle, encoder, nullptr, thumbnail->long_side,
                                              &stored)
                    .code,
                heif_error_Ok);
      // libheif can report success and still store nothing when the source already fits the
      // requested size; the handle is then null, and the test stops instead of going on without a
      // thumbnail.
      ASSERT_NE(stored, nullptr);
      heif_image_handle_release(stored);
    }
    // Releases just this reference; the coded picture stays in the context until the file is
    // written at the end.
    heif_image_handle_release(handle);
  }
  heif_encoder_release(encoder);
  ASSERT_EQ(heif_context_write_to_file(context.get(), path.c_str()).code, heif_error_Ok);
}

void write_oriented_jxl(const std::filesystem::path& path, const SampleImage& image,
                        uint32_t orientation, std::span<const uint8_t> exif) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  if (!exif.empty()) {
    // Boxes have to be enabled before encoding starts, and closing them below tells the encoder
    // that no more will come.
    ASSERT_EQ(JxlEncoderUseBoxes(encoder.get()), JXL_ENC_SUCCESS);
    std::vector<uint8_t> box = {0, 0, 0, 0};  // the TIFF header's offset in the box
    box.insert(box.end(), exif.begin(), exif.end());
    ASSERT_EQ(JxlEncoderAddBox(encoder.get(), "Exif", box.data(), box.size(), JXL_FALSE),
              JXL_ENC_SUCCESS);
    JxlEncoderCloseBoxes(encoder.get());
  }
  JxlBasicInfo basic;
  JxlEncoderInitBasicInfo(&basic);
  basic.xsize = image.width;
  basic.ysize = image.height;
  basic.num_color_channels = image.components;
  basic.bits_per_sample = image.bits;
  // 8 exponent bits describe a 32-bit IEEE float; 0 marks integer samples.
  basic.exponent_bits_per_sample = image.floating ? 8 : 0;
  // Lossless coding, asked for below, needs the samples kept in their own colour space rather than
  // converted to the codec's internal one.
  basic.uses_original_profile = JXL_TRUE;
  // Stored as a tag for the reader to apply. The samples are passed on in the order given, and the
  // sizes above are those before turning.
  basic.orientation = static_cast<JxlOrientation>(orientation);
  ASSERT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &basic), JXL_ENC_SUCCESS);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, image.components == 1 ? JXL_TRUE : JXL_FALSE);
  // Integer samples are declared as sRGB, floats as linear light with the same primaries.
  if (image.floating) colour.transfer_function = JXL_TRANSFER_FUNCTION_LINEAR;
  ASSERT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &colour), JXL_ENC_SUCCESS);
  // The settings belong to the encoder and go with it, so they are not freed here.
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlDataType type = image.floating     ? JXL_TYPE_FLOAT
                           : image.bits == 16 ? JXL_TYPE_UINT16
                                              : JXL_TYPE_UINT8;
  // Native byte order and an alignment of 0 match the way make_sample_image lays out its rows,
  // without padding.
  const JxlPixelFormat format{image.components, type, JXL_NATIVE_ENDIAN, 0};
  ASSERT_EQ(JxlEncoderAddImageFrame(settings, &format, image.bytes.data(), image.bytes.size()),
            JXL_ENC_SUCCESS);
  write_file_bytes(path, jxl_encoder_output(encoder.get()));
}

void write_jxl(const std::filesystem::path& path, const SampleImage& image) {
  write_oriented_jxl(path, image, JXL_ORIENT_IDENTITY);
}

void write_exr(const std::filesystem::path& path, int width, int height,
               const std::function<float(int, int, int)>& value, const ExrOptions& options) {
  // Both corners lie inside the window, hence the -1: a width of 4 at x 10 spans 10 to 13. The
  // same box serves as display and data window.
  const Imath::Box2i window({options.origin_x, options.origin_y},
                            {options.origin_x + width - 1, options.origin_y + height - 1});
  Imf::Header header(window, window);
  if (options.chromaticities) {
    // x, y pairs in the order red, green, blue, white.
    const auto& v = options.chromaticity_values;
    Imf::addChromaticities(header, Imf::Chromaticities({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]},
                                                       {v[6], v[7]}));
  }
  if (options.adopted_neutral) Imf::addAdoptedNeutral(header, Imath::V2f(0.3457f, 0.3585f));
  if (!options.owner.empty()) Imf::addOwner(header, options.owner);
  if (!options.comments.empty()) Imf::addComments(header, options.comments);
  if (!options.cap_date.empty()) Imf::addCapDate(header, options.cap_date);
  // For this and the next three numbers 0 means the attribute is left out, as an empty string does
  // for the text above.
  if (options.focus != 0) Imf::addFocus(header, options.focus);
  if (options.exp_time != 0) Imf::addExpTime(header, options.exp_time);
  if (options.aperture != 0) Imf::addAperture(header, options.aperture);
  if (options.iso_speed != 0) Imf::addIsoSpeed(header, options.iso_speed);
  // Imf::Rgba holds half floats, so the values are rounded to that precision. Alpha is 1
  // throughout.
  std::vector<Imf::Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          Imf::Rgba(value(x, y, 0), value(x, y, 1), value(x, y, 2), 1.0f);
  // OpenEXR looks up a pixel by its window coordinates, at base + x + y * width, so the base is
  // moved back by the origin. With origin (10, 5) and width 4 the shift is -10 - 20 = -30, and
  // pixel (10, 5) lands at -30 + 10 + 20 = 0, the first element.
  const int64_t origin = -int64_t{options.origin_x} - int64_t{options.origin_y} * width;
  if (options.tile_side != 0) {
    Imf::TiledRgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA, options.tile_side,
                                  options.tile_side, Imf::ONE_LEVEL);
    file.setFrameBuffer(pixels.data() + origin, 1, static_cast<size_t>(width));
    // Writes the whole grid of the single level; the tile ranges include their last index. The
    // file is finished when the object goes out of scope.
    file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    return;
  }
  Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA);
  file.setFrameBuffer(pixels.data() + origin, 1, static_cast<size_t>(width));
  file.writePixels(height);
}

void declare_exr_windows(std::vector<uint8_t>& exr, int32_t width, int32_t height) {
  for (const char* name : {"dataWindow", "displayWindow"}) {
    // An attribute is stored as its name and type name, each closed by a zero byte. Searching for
    // both together keeps the bare name elsewhere in the file from matching.
    const std::string key = std::string(name) + '\0' + "box2i" + '\0';
    const auto at = std::search(exr.begin(), exr.end(), key.begin(), key.end());
    ASSERT_NE(at, exr.end()) << name;
    // The corners are inclusive, so a width of 100 is written as 0 to 99. The new window starts at
    // the origin even if the old one did not.
    const int32_t window[4] = {0, 0, width - 1, height - 1};
    // Skips the key and the 4-byte size field that stands before the values. The box has four
    // integers before and after, so nothing in the file moves and the pixel data stay as written.
    std::memcpy(&*(at + static_cast<ptrdiff_t>(key.size() + sizeof(uint32_t))), window,
                sizeof window);
  }
}

}  // namespace test_support
