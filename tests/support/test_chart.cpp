/*
 * Decodes PPM and PNG charts into interleaved 16-bit RGB samples with their full-scale value.
 * read_test_chart reads the file, chooses the decoder by the leading bytes rather than the
 * extension, and puts the path in front of whatever error comes back. A PPM is parsed from those
 * bytes; a PNG is opened again by path for libpng, whose errors jump back into one of two small
 * helpers and become exceptions outside them. Both decoders share the limit on the sides.
 */
#include "tests/support/test_chart.h"

#include <png.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/temp_file.h"

namespace test_support {

namespace {

// A cursor over the header. The calls must follow the order of the fields, width, height, maxval
// and then data_start(), because number() goes on where the previous call stopped.
class PpmHeader {
 public:
  explicit PpmHeader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // A decimal field after whitespace and comments.
  int64_t number(const char* what) {
    skip_space_and_comments();
    int64_t value = 0;
    int digits = 0;
    while (pos_ < bytes_.size() && std::isdigit(bytes_[pos_]) != 0) {
      value = value * 10 + (bytes_[pos_++] - '0');
      // At most nine digits, leading zeros included, so the value cannot overflow: 000000001
      // passes, a tenth digit throws.
      if (++digits > 9) throw std::runtime_error(std::string("PPM ") + what + " is too large");
    }
    if (digits == 0) throw std::runtime_error(std::string("PPM header has no ") + what);
    return value;
  }

  // Exactly one whitespace byte separates the header from the samples.
  uint64_t data_start() {
    if (pos_ >= bytes_.size() || std::isspace(bytes_[pos_]) == 0) {
      throw std::runtime_error("PPM header does not end in whitespace");
    }
    // Skipping more than one byte would lose image data, since a first sample of 0x20 or 0x0A
    // looks like whitespace too.
    return pos_ + 1;
  }

 private:
  void skip_space_and_comments() {
    while (pos_ < bytes_.size()) {
      if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else if (std::isspace(bytes_[pos_]) != 0) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  std::span<const uint8_t> bytes_;
  uint64_t pos_ = 2;  // after "P6"
};

// Runs before the sample buffers are sized. At the limit, 32768 x 32768 x 3 samples of 2 bytes
// come to 6442450944, too much for 32 bits, hence the 64-bit products in both decoders.
void check_size(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxChartSide || height > kMaxChartSide) {
    throw std::runtime_error("image size " + std::to_string(width) + "x" + std::to_string(height) +
                             " is outside 1 to " + std::to_string(kMaxChartSide));
  }
}

struct PngErrorText {
  std::array<char, 200> text{};
};

// libpng does not allow its error handler to return, so this one jumps. The message is copied
// first, cut to 199 characters, for read_png to use after the jump.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text.data(), error->text.size(), "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// Frees the libpng structs on each way out of read_png, exceptions included; one that was not
// created yet is still null, which the destroy call accepts.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The setjmp frames below hold no objects with destructors, so a longjmp skips nothing.
bool png_read_header(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                     int* bit_depth) {
  // Returns 0 when set and nonzero when on_png_error jumps back. Each helper sets its own, as
  // jumping into a function that has already returned is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxChartSide, kMaxChartSide);
  png_read_info(png, info);
  png_set_expand(png);  // palette and low-bit grey to 8 bits, tRNS to alpha
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  // Applies the requested conversions to info, so the depth, channels and row size read from here
  // on describe the converted rows.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *bit_depth = png_get_bit_depth(png, info);
  return png_get_channels(png, info) == 3;
}

bool png_read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

RgbImage read_png(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot open");
  PngErrorText error;
  PngReadState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (state.png == nullptr) throw std::runtime_error("cannot start the PNG reader");
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw std::runtime_error("cannot start the PNG reader");
  png_init_io(state.png, file.get());
  png_uint_32 width = 0, height = 0;
  int depth = 0;
  if (!png_read_header(state.png, state.info, &width, &height, &depth)) {
    // An empty text means libpng raised no error and the helper failed on the channel count.
    const bool failed = error.text[0] != 0;
    throw std::runtime_error(failed ? std::string("bad PNG: ") + error.text.data()
                                    : std::string("PNG does not convert to RGB"));
  }
  check_size(width, height);
  const uint64_t row_bytes = uint64_t(width) * 3 * (depth == 16 ? 2 : 1);
  // libpng fills each row pointer with this many bytes, so a mismatch would overrun the rows set
  // up below.
  if (png_get_rowbytes(state.png, state.info) != row_bytes) {
    throw std::runtime_error("unexpected PNG row layout");
  }
  std::vector<uint8_t> pixels(row_bytes * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * row_bytes;
  if (!png_read_rows(state.png, rows.data())) {
    throw std::runtime_error(std::string("bad PNG data: ") + error.text.data());
  }
  RgbImage image{static_cast<int>(width), static_cast<int>(height), depth == 16 ? 65535 : 255, {}};
  image.samples.resize(uint64_t(width) * height * 3);
  // PNG stores 16-bit samples high byte first: 0x12 0x34 becomes 0x1234.
  for (uint64_t i = 0; i < image.samples.size(); ++i) {
    image.samples[i] =
        depth == 16 ? static_cast<uint16_t>(pixels[2 * i] << 8 | pixels[2 * i + 1]) : pixels[i];
  }
  return image;
}

}  // namespace

RgbImage parse_ppm(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    throw std::runtime_error("not a binary PPM (P6)");
  }
  PpmHeader header(bytes);
  const int64_t width = header.number("width");
  const int64_t height = header.number("height");
  const int64_t max_value = header.number("maxval");
  check_size(width, height);
  if (max_value < 1 || max_value > 65535) {
    throw std::runtime_error("PPM maxval " + std::to_string(max_value) + " is outside 1 to 65535");
  }
  const uint64_t start = header.data_start();
  const uint64_t sample_bytes = max_value > 255 ? 2 : 1;
  const uint64_t count = uint64_t(width) * uint64_t(height) * 3;
  // data_start() returns at most bytes.size(), so the subtraction cannot wrap. A 2 x 2 image with
  // maxval 255 needs 12 bytes; bytes beyond the need are ignored.
  if (bytes.size() - start < count * sample_bytes) {
    throw std::runtime_error("PPM data is cut short: " + std::to_string(bytes.size() - start) +
                             " bytes for " + std::to_string(count * sample_bytes));
  }
  RgbImage image{static_cast<int>(width), static_cast<int>(height), static_cast<int>(max_value),
                 std::vector<uint16_t>(count)};
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = start + i * sample_bytes;
    const uint16_t v =
        sample_bytes == 2 ? static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]) : bytes[at];
    if (v > max_value) throw std::runtime_error("PPM sample exceeds maxval");
    image.samples[i] = v;
  }
  return image;
}

RgbImage read_test_chart(const std::filesystem::path& path) {
  try {
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
      return read_png(path);
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '6') return parse_ppm(bytes);
    throw std::runtime_error("not a PPM (P6) or PNG file");
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace test_support
