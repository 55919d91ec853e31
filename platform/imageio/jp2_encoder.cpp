/*
 * Encodes a three-channel image as a JP2 file held in memory. The pixels are copied into
 * OpenJPEG's separate component planes and compressed to a bare codestream, which the library
 * writes through callbacks sharing one MemoryStream. Only then are the JP2 boxes written around
 * it, since the last box's header needs the codestream's length. The owner types release the
 * OpenJPEG objects on each early return, and running out of memory ends as a failed encode.
 */
#include "platform/imageio/jp2_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "platform/codec/openjpeg_library.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/imageio/big_endian_bytes.h"

namespace {

constexpr int kMaxResolutions = 6;
constexpr uint32_t kEnumeratedSRGB = 16;
constexpr double kMetresPerInch = 0.0254;

// The codestream in memory; OpenJPEG may seek back to patch lengths.
struct MemoryStream {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

// Writes over existing bytes and grows the vector only past its end, so patching a length after a
// seek back keeps what follows. The exception is caught here because it must not unwind through
// the library's C code, which takes -1 as a failed write.
OPJ_SIZE_T stream_write(void* buffer, OPJ_SIZE_T size, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  try {
    if (stream->position + size > stream->bytes.size())
      stream->bytes.resize(stream->position + size);
  } catch (const std::bad_alloc&) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::memcpy(stream->bytes.data() + stream->position, buffer, size);
  stream->position += size;
  return size;
}

OPJ_BOOL stream_seek(OPJ_OFF_T offset, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  // The end itself is a valid target: appending resumes there after a patch.
  if (offset < 0 || static_cast<uint64_t>(offset) > stream->bytes.size()) return OPJ_FALSE;
  stream->position = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

// A negative count moves back, but not before the start. Skipping past the end fills the gap with
// zero bytes, which keeps `position` within the vector, as stream_write's copy requires.
OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  const auto target = static_cast<int64_t>(stream->position) + count;
  if (target < 0) return -1;
  if (static_cast<uint64_t>(target) > stream->bytes.size()) {
    try {
      stream->bytes.resize(static_cast<size_t>(target));
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  stream->position = static_cast<uint64_t>(target);
  return count;
}

// Counts resolutions, one more than the halvings. A short side of 5 gives 5 >> 1 = 2 and 5 >> 2 =
// 1, then 0, so 3 resolutions; from 32 samples up the limit of 6 holds.
int resolution_levels(int64_t width, int64_t height) {
  // Every level halves the image; the smallest must keep at least one sample.
  int levels = 1;
  while (levels < kMaxResolutions && (std::min(width, height) >> levels) > 0) ++levels;
  return levels;
}

OpjImageOwner openjpeg_image(const OpenJpegLibrary& openjpeg, const ImageBuffer& pixels,
                             int bits_per_pixel) {
  const int precision = bits_per_pixel == 48 ? 16 : 8;
  opj_image_cmptparm_t parameters[3]{};
  for (opj_image_cmptparm_t& component : parameters) {
    component.dx = 1;
    component.dy = 1;
    component.w = static_cast<OPJ_UINT32>(pixels.width);
    component.h = static_cast<OPJ_UINT32>(pixels.height);
    component.prec = static_cast<OPJ_UINT32>(precision);
    component.sgnd = 0;
  }
  OpjImageOwner image(openjpeg.image_create(3, parameters, OPJ_CLRSPC_SRGB));
  if (!image) return nullptr;
  // Creating the image sizes only the component planes; the far corner of the image area has to be
  // set separately, with its origin left at 0.
  image->x1 = static_cast<OPJ_UINT32>(pixels.width);
  image->y1 = static_cast<OPJ_UINT32>(pixels.height);
  // One row of interleaved samples, three a pixel, reused for each row and split into the three
  // planes.
  std::vector<int32_t> row(static_cast<size_t>(pixels.width * 3));
  for (int64_t y = 0; y < pixels.height; ++y) {
    image_row_samples(pixels, bits_per_pixel, y, row.data());
    for (int c = 0; c < 3; ++c) {
      OPJ_INT32* plane = image->comps[c].data + y * pixels.width;
      for (int64_t x = 0; x < pixels.width; ++x) plane[x] = row[static_cast<size_t>(x * 3 + c)];
    }
  }
  return image;
}

bool encode_codestream(const ImageBuffer& pixels, int bits_per_pixel, float quality,
                       std::vector<uint8_t>* codestream) {
  const OpenJpegLibrary* library = openjpeg_library();
  if (library == nullptr) return false;
  const OpenJpegLibrary& openjpeg = *library;
  OpjImageOwner image = openjpeg_image(openjpeg, pixels, bits_per_pixel);
  if (!image) return false;
  opj_cparameters_t parameters;
  openjpeg.set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // Layers are allocated by the compression ratio in tcp_rates, where 0 asks for no reduction.
  // Together with the reversible transform that makes quality 1 lossless; lower qualities use the
  // irreversible transform and a target ratio.
  parameters.cp_disto_alloc = 1;
  parameters.tcp_mct = 1;
  parameters.numresolution = resolution_levels(pixels.width, pixels.height);
  const bool lossless = quality >= 1.0f;
  parameters.irreversible = lossless ? 0 : 1;
  parameters.tcp_rates[0] = lossless ? 0.0f : jp2_compression_ratio(quality);

  OpjCodecOwner codec(openjpeg.create_compress(OPJ_CODEC_J2K));
  if (!codec || !openjpeg.setup_encoder(codec.get(), &parameters, image.get())) return false;
  openjpeg.codec_set_threads(codec.get(), static_cast<int>(dispatch::active_cpu_count()));
  // Declared before the stream that keeps its address, so it is destroyed after it. The null free
  // function below leaves its ownership here.
  MemoryStream memory;
  OpjStreamOwner stream(openjpeg.stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) return false;
  openjpeg.stream_set_user_data(stream.get(), &memory, nullptr);
  openjpeg.stream_set_write_function(stream.get(), stream_write);
  openjpeg.stream_set_seek_function(stream.get(), stream_seek);
  openjpeg.stream_set_skip_function(stream.get(), stream_skip);
  // The three calls must run in this order, and the bytes are complete only after end_compress, so
  // they are moved out after it.
  if (!openjpeg.start_compress(codec.get(), image.get(), stream.get()) ||
      !openjpeg.encode(codec.get(), stream.get()) ||
      !openjpeg.end_compress(codec.get(), stream.get())) {
    return false;
  }
  *codestream = std::move(memory.bytes);
  return true;
}

// JP2 boxes: a length, a type and the contents.
class Boxes : public BigEndianBytes {
 public:
  // A box header for `payload` bytes; lengths past 32 bits take the extended form.
  void header(std::string_view four, uint64_t payload) {
    // The length counts the header itself: 14 bytes of payload give 22. In the extended form the
    // 32-bit length is 1 and the real one follows the type, with a header of 16 bytes.
    if (payload + 8 <= UINT32_MAX) {
      u32(static_cast<uint32_t>(payload + 8));
      text(four);
    } else {
      u32(1);
      text(four);
      u64(payload + 16);
    }
  }
};

// A resolution in pixels per metre as N / D x 10^E with 16-bit N and D.
struct Jp2Resolution {
  uint16_t numerator = 0;
  uint16_t denominator = 1;
  int8_t exponent = 0;
};

// Needs a positive, finite value, as it takes its logarithm; jp2_file checks that before calling.
Jp2Resolution jp2_resolution(float pixels_per_inch) {
  const double per_metre = pixels_per_inch / kMetresPerInch;
  // A mantissa of four leading digits over the largest denominator that keeps the numerator
  // within 16 bits.
  const int exponent =
      std::clamp(static_cast<int>(std::floor(std::log10(per_metre))) - 3, -128, 127);
  const double mantissa = per_metre / std::pow(10.0, exponent);
  Jp2Resolution r;
  r.exponent = static_cast<int8_t>(exponent);
  // The mantissa lies between 1000 and 10000, so the denominator comes out between 6 and 65. For
  // 300 pixels per inch, 11811.02 per metre gives exponent 1 and mantissa 1181.10, then
  // denominator 55 and numerator 64961, which reads back as about 11811.09.
  r.denominator = static_cast<uint16_t>(std::clamp(std::floor(65535.0 / mantissa), 1.0, 65535.0));
  r.numerator =
      static_cast<uint16_t>(std::clamp(std::round(mantissa * r.denominator), 1.0, 65535.0));
  return r;
}

std::vector<uint8_t> jp2_file(const ImageBuffer& pixels, int bits_per_pixel,
                              std::span<const uint8_t> icc, float pixels_per_inch,
                              std::span<const uint8_t> xmp, std::span<const uint8_t> codestream) {
  Boxes out;
  out.header("jP  ", 4);
  out.u32(0x0D0A870A);
  out.header("ftyp", 12);
  out.text("jp2 ");
  out.u32(0);
  out.text("jp2 ");

  // Three bytes of method, precedence and approximation, then either the 4-byte colour space code
  // or the profile.
  const uint64_t colour = 3 + (icc.empty() ? 4 : icc.size());
  const bool has_resolution = pixels_per_inch > 0 && std::isfinite(pixels_per_inch);
  // The outer resolution box's header, then its payload: an inner header of 8 bytes and 10 bytes
  // of values.
  const uint64_t resolution = has_resolution ? 8 + 18 : 0;
  // This length is written before the boxes inside it, so it must match what follows: 22 for the
  // image header box, 8 + `colour` for the colour box, and the resolution. Without a profile but
  // with a resolution that is 22 + 8 + 7 + 26 = 63. A field added below must be added here too.
  out.header("jp2h", 22 + 8 + colour + resolution);
  out.header("ihdr", 14);
  out.u32(static_cast<uint32_t>(pixels.height));
  out.u32(static_cast<uint32_t>(pixels.width));
  out.u16(3);
  out.u8(bits_per_pixel == 48 ? 15 : 7);  // bits per component - 1, unsigned
  out.u8(7);                              // JPEG 2000 compression
  out.u8(0);                              // the colour space is known
  out.u8(0);                              // no intellectual-property box
  out.header("colr", colour);
  out.u8(icc.empty() ? 1 : 2);  // enumerated colour space, or a restricted ICC profile
  out.u8(0);
  out.u8(0);
  if (icc.empty()) {
    out.u32(kEnumeratedSRGB);
  } else {
    out.append(icc);
  }
  if (has_resolution) {
    const Jp2Resolution r = jp2_resolution(pixels_per_inch);
    out.header("res ", 18);
    out.header("resd", 10);
    // Both axes get the same fraction, and the two exponents come after both fractions.
    for (int axis = 0; axis < 2; ++axis) {
      out.u16(r.numerator);
      out.u16(r.denominator);
    }
    out.u8(static_cast<uint8_t>(r.exponent));
    out.u8(static_cast<uint8_t>(r.exponent));
  }
  if (!xmp.empty()) {
    out.header("uuid", 16 + xmp.size());
    out.append(kJp2XmpUuid);
    out.append(xmp);
  }
  out.header("jp2c", codestream.size());
  out.append(codestream);
  return std::move(out.bytes());
}

}  // namespace

// The ratio doubles for each eighth of quality lost: 1 gives 1, 0.5 gives 16 and 0 gives 256.
// Values outside 0 to 1 are clamped.
float jp2_compression_ratio(float quality) {
  const float q = std::clamp(quality, 0.0f, 1.0f);
  return std::exp2(8.0f * (1.0f - q));
}

// `out` is left empty on any result but kEncodeOk.
EncodeStatus encode_jpeg2000(const ImageBuffer& pixels, int bits_per_pixel, float quality,
                             std::span<const uint8_t> icc, float pixels_per_inch,
                             std::span<const uint8_t> xmp, std::vector<uint8_t>* out) {
  out->clear();
  // The sizes must fit the 32-bit fields they are cast to later. Dividing the pixel limit by the
  // height avoids a product that could overflow, but needs a height other than zero.
  if (!encodable_image(pixels, bits_per_pixel) || pixels.width > UINT32_MAX ||
      pixels.height > UINT32_MAX || pixels.width > kJpeg2000MaxPixels / pixels.height) {
    return kEncodeBadImage;
  }
  try {
    std::vector<uint8_t> codestream;
    if (!encode_codestream(pixels, bits_per_pixel, quality, &codestream)) return kEncodeFailed;
    *out = jp2_file(pixels, bits_per_pixel, icc, pixels_per_inch, xmp, codestream);
  } catch (const std::bad_alloc&) {
    out->clear();
    return kEncodeFailed;
  }
  return kEncodeOk;
}
