/*
 * Builds DNG files in memory from synthetic pixels. Data runs from pattern_image through cut_tiles
 * or cut_strips to one of the packers or encoders, whose output goes into RawIfd::pieces; make_dng
 * then writes the tags and places the pieces. The pieces are not compared with the tags here, so
 * the caller keeps bits, compression, byte order and piece size in step. The functions share no
 * state, while OpcodeListWriter gathers opcodes across chained calls and serialises them in
 * bytes().
 */
#include "tests/platform/dng/dng_test_files.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <zlib.h>

namespace dng_test {

using test_support::TiffIfd;
using test_support::TiffType;

namespace {

// Per-sample tags need one value for each plane: 16 bits and 3 planes give {16, 16, 16}.
std::vector<int64_t> repeated(uint32_t value, uint32_t count) {
  return std::vector<int64_t>(count, value);
}

// Appends the low `bytes` bytes of the value and drops higher ones. For 0x0102 in two bytes,
// big-endian shifts by 8 then 0 and writes 01 02; little-endian shifts by 0 then 8 and writes 02
// 01.
void put_word(std::vector<uint8_t>& out, uint64_t value, uint32_t bytes, ByteOrder order) {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t shift = 8 * (order == ByteOrder::big ? bytes - 1 - i : i);
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

uint32_t float_bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Exact conversions for values the narrower formats hold (normal numbers and zero).
uint32_t to_narrow_float(float v, uint32_t exponent_bits, uint32_t fraction_bits) {
  const uint32_t bits = float_bits(v);
  const uint32_t sign = bits >> 31;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
  const uint32_t fraction = bits & 0x7FFFFF;
  const uint32_t total = 1 + exponent_bits + fraction_bits;
  // Zero keeps its sign and leaves early; rebiasing its exponent field of 0 would give a negative
  // exponent and throw below.
  if (exponent == 0) return sign << (total - 1);
  // Half has 5 exponent bits and bias 15. 1.5f has exponent 127 and fraction 0x400000, so it
  // becomes exponent 15 and fraction 0x200, which is 0x3E00.
  const int32_t bias = (1 << (exponent_bits - 1)) - 1;
  const int32_t narrow_exponent = exponent - 127 + bias;
  // The lowest and highest exponent fields are reserved for zero, subnormals, infinity and NaN, so
  // a normal number may not land on them. The mask catches fraction bits that the shift would
  // lose: the low 13 for half, the low 7 for the 24-bit format.
  if (narrow_exponent <= 0 || narrow_exponent >= (1 << exponent_bits) - 1 ||
      (fraction & ((1u << (23 - fraction_bits)) - 1)) != 0) {
    throw std::invalid_argument("value not exact in the narrow float");
  }
  return sign << (total - 1) | static_cast<uint32_t>(narrow_exponent) << fraction_bits |
         fraction >> (23 - fraction_bits);
}

}  // namespace

std::vector<uint8_t> make_dng(const RawIfd& raw) {
  test_support::TiffBuilder builder(raw.order);
  TiffIfd& ifd0 = builder.add_ifd();
  // The two version tags go in IFD 0 even when the raw image sits in the sub-IFD.
  ifd0.set(50706, TiffType::u8, {raw.version[0], raw.version[1], raw.version[2], raw.version[3]});
  if (raw.backward_version) {
    const auto& v = *raw.backward_version;
    ifd0.set(50707, TiffType::u8, {v[0], v[1], v[2], v[3]});
  }
  // The raw tags below are written through this pointer, so the same code fills either IFD 0 or
  // its sub-IFD.
  TiffIfd* ifd = &ifd0;
  if (raw.in_sub_ifd) {
    // A one-pixel preview in IFD 0, the raw image in its sub-IFD.
    ifd0.set(254, TiffType::u32, {1});
    ifd0.set(256, TiffType::u32, {1});
    ifd0.set(257, TiffType::u32, {1});
    ifd0.set(258, TiffType::u16, {8, 8, 8});
    ifd0.set(262, TiffType::u16, {2});
    ifd0.set(277, TiffType::u16, {3});
    ifd0.set_strips({{0, 0, 0}});
    ifd = &ifd0.add_sub_ifd();
  }
  ifd->set(254, TiffType::u32, {0});
  ifd->set(256, TiffType::u32, {raw.width});
  ifd->set(257, TiffType::u32, {raw.height});
  ifd->set(258, TiffType::u16, repeated(raw.bits, raw.planes));
  ifd->set(259, TiffType::u16, {raw.compression});
  ifd->set(262, TiffType::u16, {raw.photometric});
  ifd->set(277, TiffType::u16, {raw.planes});
  // TIFF readers take 1 for this tag and the predictor when they are absent, so the default is
  // left out.
  if (raw.sample_format != 1) ifd->set(339, TiffType::u16, repeated(raw.sample_format, raw.planes));
  if (raw.predictor != 1) ifd->set(317, TiffType::u16, {raw.predictor});
  if (!raw.white_level.empty()) {
    std::vector<int64_t> white(raw.white_level.begin(), raw.white_level.end());
    ifd->set(50717, TiffType::u32, white);
  }
  // Tiles and strips exclude each other. A tile width of 64 without a length gives 64 x 64 tiles;
  // zero rows per strip declares a single strip of the full height.
  if (raw.tile_width) {
    ifd->set(322, TiffType::u32, {*raw.tile_width});
    ifd->set(323, TiffType::u32, {raw.tile_length.value_or(*raw.tile_width)});
    ifd->set_tiles(raw.pieces);
  } else {
    ifd->set(278, TiffType::u32, {raw.rows_per_strip ? raw.rows_per_strip : raw.height});
    ifd->set_strips(raw.pieces);
  }
  return builder.bytes();
}

// The result describes one full-height strip in little-endian order. A caller that cuts the image
// further or packs big-endian words must also set the tile size, rows_per_strip or order before
// make_dng.
RawIfd raw_ifd_for(const Image& image, uint32_t bits, uint32_t compression) {
  RawIfd raw;
  raw.width = image.cols;
  raw.height = image.rows;
  raw.planes = image.planes;
  raw.bits = bits;
  raw.compression = compression;
  raw.photometric = image.planes == 1 ? 32803 : 34892;
  return raw;
}

RawIfd float_raw_ifd(uint32_t width, uint32_t height, uint32_t bits) {
  RawIfd raw;
  raw.width = width;
  raw.height = height;
  raw.bits = bits;
  raw.sample_format = 3;
  return raw;
}

Image pattern_image(uint32_t rows, uint32_t cols, uint32_t planes, uint32_t bits, uint32_t seed) {
  Image image{rows, cols, planes, {}};
  image.samples.resize(uint64_t{rows} * cols * planes);
  // Twelve bits give the mask 0xFFF; 32 or more keep the whole word.
  const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << bits) - 1;
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same samples on every platform.
  uint32_t state = seed * 2654435761u + 12345u;
  for (uint32_t& s : image.samples) {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after very few steps (bit 0 just alternates), so
    // higher bits are folded in before masking.
    s = static_cast<uint32_t>((state ^ (state >> 13)) & mask);
  }
  return image;
}

// Edge tiles keep the full tile size: five columns cut four wide give two tiles, the second with
// one real column and three of fill. Both tile sizes must be above zero or the loops would not
// advance.
std::vector<Image> cut_tiles(const Image& image, uint32_t tile_rows, uint32_t tile_cols,
                             uint32_t fill) {
  std::vector<Image> tiles;
  for (uint32_t top = 0; top < image.rows; top += tile_rows) {
    for (uint32_t left = 0; left < image.cols; left += tile_cols) {
      Image tile{tile_rows, tile_cols, image.planes, {}};
      for (uint32_t r = 0; r < tile_rows; ++r) {
        for (uint32_t c = 0; c < tile_cols; ++c) {
          for (uint32_t p = 0; p < image.planes; ++p) {
            // Tested before at() is called, because at() does no bounds check.
            const bool inside = top + r < image.rows && left + c < image.cols;
            tile.samples.push_back(inside ? image.at(top + r, left + c, p) : fill);
          }
        }
      }
      tiles.push_back(std::move(tile));
    }
  }
  return tiles;
}

// No padding here, unlike tiles: ten rows cut by four give strips of 4, 4 and 2 rows.
// rows_per_strip must not be zero.
std::vector<Image> cut_strips(const Image& image, uint32_t rows_per_strip) {
  std::vector<Image> strips;
  const uint64_t row_samples = uint64_t{image.cols} * image.planes;
  for (uint32_t top = 0; top < image.rows; top += rows_per_strip) {
    const uint32_t rows = std::min(rows_per_strip, image.rows - top);
    Image strip{rows, image.cols, image.planes, {}};
    strip.samples.assign(image.samples.begin() + static_cast<int64_t>(top * row_samples),
                         image.samples.begin() + static_cast<int64_t>((top + rows) * row_samples));
    strips.push_back(std::move(strip));
  }
  return strips;
}

// Samples must already fit in `bits`; in the packed path a larger one would be ORed into the bits
// of its neighbour. `order` matters only for whole words.
std::vector<uint8_t> pack_samples(const Image& piece, uint32_t bits, ByteOrder order) {
  std::vector<uint8_t> out;
  const uint64_t row_samples = uint64_t{piece.cols} * piece.planes;
  for (uint32_t r = 0; r < piece.rows; ++r) {
    const uint32_t* row = piece.samples.data() + r * row_samples;
    if (bits == 8 || bits == 16 || bits == 32) {
      for (uint64_t i = 0; i < row_samples; ++i) put_word(out, row[i], bits / 8, order);
      continue;
    }
    // Bits queue at the low end of the buffer and leave from the top. At 12 bits, 0xABC emits AB
    // and holds 4 bits; 0xDEF raises that to 16 and emits CD EF. Bits already written stay above
    // `held` and are cut off by the cast.
    uint64_t buffer = 0;
    uint32_t held = 0;
    for (uint64_t i = 0; i < row_samples; ++i) {
      buffer = buffer << bits | row[i];
      held += bits;
      while (held >= 8) {
        held -= 8;
        out.push_back(static_cast<uint8_t>(buffer >> held));
      }
    }
    // Pads the row's last byte with zero bits so the next row starts on a byte: a lone 0xABC ends
    // as AB C0.
    if (held > 0) out.push_back(static_cast<uint8_t>(buffer << (8 - held)));
  }
  return out;
}

std::vector<uint8_t> pack_floats(std::span<const float> values, uint32_t bits, ByteOrder order) {
  std::vector<uint8_t> out;
  for (float v : values) {
    const uint32_t word = bits == 32   ? float_bits(v)
                          : bits == 24 ? to_narrow_float(v, 7, 16)
                                       : to_narrow_float(v, 5, 10);
    put_word(out, word, bits / 8, order);
  }
  return out;
}

std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> bytes) {
  // compressBound gives the worst-case length, so one call is enough. compress2 reads `size` as
  // the capacity and overwrites it with the length used, to which the vector is then trimmed.
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK) {
    throw std::runtime_error("compress2");
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> encode_jpeg(const Image& piece) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard error manager ends the process on a fatal error, which is why the calls below
  // have no status to test.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = piece.cols;
  cinfo.image_height = piece.rows;
  cinfo.input_components = static_cast<int>(piece.planes);
  cinfo.in_color_space = piece.planes == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // Needs the input colour space set first, and resets the sampling factors, so the loop that sets
  // them to 1 must come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;  // no chroma subsampling
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(uint64_t{piece.cols} * piece.planes);
  // jpeg_write_scanlines advances next_scanline, which ends the loop. Samples are narrowed to a
  // byte, so they must be at most 255.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<uint8_t>(piece.samples[cinfo.next_scanline * row.size() + i]);
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The library allocates the buffer and settles its address and size only in
  // jpeg_finish_compress, so the copy comes after it; the memory is then ours to free.
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

namespace {

// `type` describes the samples in memory, while `bits` and `exponent_bits` describe the coded
// image; zero exponent bits mean integers. `size` is in bytes.
std::vector<uint8_t> encode_jxl_frame(const void* data, size_t size, JxlDataType type,
                                      uint32_t rows, uint32_t cols, uint32_t planes, uint32_t bits,
                                      uint32_t exponent_bits) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = cols;
  info.ysize = rows;
  info.bits_per_sample = bits;
  info.exponent_bits_per_sample = exponent_bits;
  info.num_color_channels = planes;
  // Lossless coding needs this: otherwise libjxl converts the pixels to its own colour space,
  // which loses exactness.
  info.uses_original_profile = JXL_TRUE;
  if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS) {
    throw std::runtime_error("JxlEncoderSetBasicInfo");
  }
  JxlColorEncoding color;
  JxlColorEncodingSetToLinearSRGB(&color, planes == 1 ? JXL_TRUE : JXL_FALSE);
  JxlEncoderSetColorEncoding(encoder.get(), &color);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlPixelFormat format{planes, type, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, data, size) != JXL_ENC_SUCCESS) {
    throw std::runtime_error("JxlEncoderAddImageFrame");
  }
  // Tells the encoder that no more frames follow, so that the loop below can reach
  // JXL_ENC_SUCCESS.
  JxlEncoderCloseInput(encoder.get());
  std::vector<uint8_t> out(4096);
  uint8_t* next = out.data();
  size_t avail = out.size();
  for (;;) {
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &avail);
    if (status != JXL_ENC_NEED_MORE_OUTPUT) {
      if (status != JXL_ENC_SUCCESS) throw std::runtime_error("JxlEncoderProcessOutput");
      break;
    }
    // Resizing may move the storage, so the write position is kept as an offset and the pointer
    // rebuilt from it.
    const size_t used = static_cast<size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

}  // namespace

std::vector<uint8_t> encode_jxl(const Image& piece, uint32_t bits) {
  // The encoder takes 16-bit words over their whole range and narrows them to `bits`.
  const double top = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
  std::vector<uint16_t> words;
  for (uint32_t s : piece.samples) {
    // Scales full range to full range: at 8 bits 255 becomes 65535 and 1 becomes 257; at 12 bits 1
    // becomes 16. Rounding keeps each word nearest to its sample.
    words.push_back(static_cast<uint16_t>(std::lround(s * 65535.0 / top)));
  }
  return encode_jxl_frame(words.data(), words.size() * 2, JXL_TYPE_UINT16, piece.rows, piece.cols,
                          piece.planes, bits, 0);
}

// `values` must hold rows * cols * planes floats, interleaved by pixel. They go in unscaled as
// 32-bit floats with 8 exponent bits.
std::vector<uint8_t> encode_jxl_floats(std::span<const float> values, uint32_t rows, uint32_t cols,
                                       uint32_t planes) {
  return encode_jxl_frame(values.data(), values.size() * 4, JXL_TYPE_FLOAT, rows, cols, planes, 32,
                          8);
}

// Must come before any put_* call, since those append to the last opcode and the list starts
// empty.
OpcodeListWriter& OpcodeListWriter::begin(uint32_t id, uint32_t flags, uint32_t min_version) {
  opcodes_.push_back({id, flags, min_version, {}});
  return *this;
}

OpcodeListWriter& OpcodeListWriter::put_u32(uint32_t v) {
  put_word(opcodes_.back().params, v, 4, ByteOrder::big);
  return *this;
}

OpcodeListWriter& OpcodeListWriter::put_u16(uint16_t v) {
  put_word(opcodes_.back().params, v, 2, ByteOrder::big);
  return *this;
}

OpcodeListWriter& OpcodeListWriter::put_f32(float v) { return put_u32(float_bits(v)); }

OpcodeListWriter& OpcodeListWriter::put_f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_word(opcodes_.back().params, bits, 8, ByteOrder::big);
  return *this;
}

OpcodeListWriter& OpcodeListWriter::put_area(uint32_t top, uint32_t left, uint32_t bottom,
                                             uint32_t right, uint32_t plane, uint32_t planes,
                                             uint32_t row_pitch, uint32_t col_pitch) {
  for (uint32_t v : {top, left, bottom, right, plane, planes, row_pitch, col_pitch}) put_u32(v);
  return *this;
}

// Each opcode takes a 16-byte header plus its parameters. One opcode holding just an area gives 4
// + 16 + 32 = 52 bytes; an empty list gives only the four-byte count.
std::vector<uint8_t> OpcodeListWriter::bytes() const {
  std::vector<uint8_t> out;
  put_word(out, opcodes_.size(), 4, ByteOrder::big);
  for (const Opcode& op : opcodes_) {
    // The minimum version precedes the flags here, the reverse of begin()'s arguments. The
    // parameter length is taken from the gathered bytes, so callers never supply it.
    for (uint32_t v : {op.id, op.min_version, op.flags, static_cast<uint32_t>(op.params.size())}) {
      put_word(out, v, 4, ByteOrder::big);
    }
    out.insert(out.end(), op.params.begin(), op.params.end());
  }
  return out;
}

}  // namespace dng_test
