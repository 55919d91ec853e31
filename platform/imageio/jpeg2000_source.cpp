// JPEG 2000 over OpenJPEG: a JP2 file or a bare codestream with one, two (grey and alpha),
// three or four components of one size and precision. The EXIF block comes from the JP2
// file's EXIF box, which this reader finds itself. The codestream's layout is read first: a
// frame above the pixel limit or data the codestream lacks never reach OpenJPEG.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codec/openjpeg_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/jpeg2000_codestream.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kMaxComponents = 4;
constexpr uint32_t kMaxPrecision = 16;
constexpr std::string_view kExifUuid = "JpgTiffExif->JP2";
// A codestream has at most 33 resolution levels: 32 halvings.
constexpr uint32_t kMaxResolutionFactor = 32;

struct Jpeg2000Memory {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
};

OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T size, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  const uint64_t left = stream->bytes.size() - stream->position;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t count = std::min<uint64_t>(size, left);
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return count;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  const auto target = static_cast<int64_t>(stream->position) + count;
  if (target < 0 || static_cast<uint64_t>(target) > stream->bytes.size()) return -1;
  stream->position = static_cast<uint64_t>(target);
  return count;
}

OPJ_BOOL stream_seek(OPJ_OFF_T offset, void* user) {
  auto* stream = static_cast<Jpeg2000Memory*>(user);
  if (offset < 0 || static_cast<uint64_t>(offset) > stream->bytes.size()) return OPJ_FALSE;
  stream->position = static_cast<uint64_t>(offset);
  return OPJ_TRUE;
}

void stay_quiet(const char*, void*) {}

// The EXIF box of a JP2 file (a 'uuid' box of the EXIF identifier, among the top-level boxes)
// as a TIFF stream; empty when there is none.
std::vector<uint8_t> jp2_exif(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> exif;
  for_each_jp2_box(bytes, [&](const Jp2Box& box) {
    if (box.cut) return false;
    if (box.type != "uuid" || box.payload.size() < kExifUuid.size() ||
        std::memcmp(box.payload.data(), kExifUuid.data(), kExifUuid.size()) != 0)
      return true;
    exif = exif_block(box.payload.subspan(kExifUuid.size()));
    return false;
  });
  return exif;
}

// Without a colour space named, the count tells: grey, grey and alpha, RGB, RGB and alpha.
ImageColorModel color_model_of_count(uint32_t components) {
  if (components == 0 || components > kMaxComponents) return ImageColorModel::kUnsupported;
  return components >= 3 ? ImageColorModel::kRGB : ImageColorModel::kGray;
}

ImageColorModel jpeg2000_color_model(const opj_image_t& image) {
  const ImageColorModel by_count = color_model_of_count(image.numcomps);
  if (by_count == ImageColorModel::kUnsupported) return by_count;
  switch (image.color_space) {
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
    case OPJ_CLRSPC_CMYK:
      return ImageColorModel::kUnsupported;
    case OPJ_CLRSPC_GRAY:
      return ImageColorModel::kGray;
    case OPJ_CLRSPC_SRGB:
      return image.numcomps >= 3 ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    default:
      return by_count;
  }
}

// Every component full size, of one precision the decoded images can hold.
bool plain_components(const opj_image_t& image, uint32_t width, uint32_t height) {
  for (uint32_t c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    if (component.dx != 1 || component.dy != 1 || component.w != width || component.h != height ||
        component.prec == 0 || component.prec > kMaxPrecision ||
        component.prec != image.comps[0].prec || component.sgnd != 0)
      return false;
  }
  return true;
}

bool place_samples(const opj_image_t& source, DecodedRows& rows, uint32_t bits) {
  const uint32_t precision = source.comps[0].prec;
  const uint32_t largest = (1u << precision) - 1;
  const uint32_t target = bits == 8 ? 255 : 65535;
  for (uint32_t c = 0; c < source.numcomps; ++c) {
    const OPJ_INT32* data = source.comps[c].data;
    if (data == nullptr) return false;
    for (uint64_t y = 0; y < rows.height(); ++y) {
      if (!rows.keeps(y)) continue;
      uint8_t* row = rows.row(y);
      for (uint64_t x = 0; x < rows.width(); ++x) {
        const int64_t stored = std::clamp<int64_t>(data[y * rows.width() + x], 0, largest);
        const auto value = static_cast<uint32_t>((stored * target + largest / 2) / largest);
        const uint64_t at = x * source.numcomps + c;
        if (bits == 8) {
          row[at] = static_cast<uint8_t>(value);
        } else {
          const auto sample = static_cast<uint16_t>(value);
          std::memcpy(row + at * 2, &sample, sizeof sample);
        }
      }
    }
  }
  return true;
}

// The extent from `start` to `end` at `factor` halvings of the resolution.
uint32_t reduced_extent(uint32_t start, uint32_t end, uint32_t factor) {
  const uint64_t step = uint64_t{1} << factor;
  return static_cast<uint32_t>((end + step - 1) / step - (start + step - 1) / step);
}

// The most halvings the codestream decodes that leave at least `end`; 0 for none.
uint32_t choose_resolution_factor(const OpenJpegLibrary& openjpeg, opj_codec_t* codec,
                                  const opj_image_t& header, ImageSize end) {
  for (uint32_t factor = kMaxResolutionFactor; factor > 0; --factor)
    if (reduced_extent(header.x0, header.x1, factor) >= end.width &&
        reduced_extent(header.y0, header.y1, factor) >= end.height &&
        openjpeg.set_decoded_resolution_factor(codec, factor))
      return factor;
  // A refused factor stays set in the codec.
  openjpeg.set_decoded_resolution_factor(codec, 0);
  return 0;
}

// How one reading of the file ended.
enum class CodestreamRead : uint8_t {
  kRead,
  kFailed,          // the header, the form or the memory kept it from being decoded
  kDataUnreadable,  // OpenJPEG read the header but not the data after it
};

// One decoding of the file; `reduce` lets OpenJPEG decode a lower resolution for a reduced
// picture, and `reduced` says whether it did.
CodestreamRead read_codestream(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                               DecodedRows* rows, bool reduce, bool& reduced) {
  const OpenJpegLibrary* openjpeg = openjpeg_library();
  if (openjpeg == nullptr || bytes.size() < 4) return CodestreamRead::kFailed;
  const bool codestream = bytes[0] == 0xFF && bytes[1] == 0x4F;
  OpjCodecOwner codec(openjpeg->create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return CodestreamRead::kFailed;
  openjpeg->set_error_handler(codec.get(), stay_quiet, nullptr);
  openjpeg->set_warning_handler(codec.get(), stay_quiet, nullptr);
  opj_dparameters_t parameters;
  openjpeg->set_default_decoder_parameters(&parameters);
  // Strict decoding refuses a tile whose packets stop short instead of decoding what is there.
  if (!openjpeg->setup_decoder(codec.get(), &parameters) ||
      !openjpeg->decoder_set_strict_mode(codec.get(), OPJ_TRUE))
    return CodestreamRead::kFailed;
  Jpeg2000Memory memory{bytes};
  OpjStreamOwner stream(openjpeg->stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!stream) return CodestreamRead::kFailed;
  openjpeg->stream_set_user_data(stream.get(), &memory, nullptr);
  openjpeg->stream_set_user_data_length(stream.get(), bytes.size());
  openjpeg->stream_set_read_function(stream.get(), stream_read);
  openjpeg->stream_set_skip_function(stream.get(), stream_skip);
  openjpeg->stream_set_seek_function(stream.get(), stream_seek);
  opj_image_t* header = nullptr;
  const bool read = openjpeg->read_header(stream.get(), codec.get(), &header);
  OpjImageOwner owned(header);
  if (!read || header == nullptr || header->x1 <= header->x0 || header->y1 <= header->y0)
    return CodestreamRead::kFailed;
  const uint32_t width = header->x1 - header->x0;
  const uint32_t height = header->y1 - header->y0;
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = width;
  properties.height = height;
  properties.depth = header->numcomps > 0 ? header->comps[0].prec : 0;
  properties.color_model = jpeg2000_color_model(*header);
  if (header->icc_profile_buf != nullptr && header->icc_profile_len > 0)
    properties.icc.assign(header->icc_profile_buf,
                          header->icc_profile_buf + header->icc_profile_len);
  if (!codestream) properties.exif = jp2_exif(bytes);
  if (rows == nullptr) return CodestreamRead::kRead;
  if (properties.color_model == ImageColorModel::kUnsupported ||
      !plain_components(*header, width, height))
    return CodestreamRead::kFailed;
  const uint32_t bits = header->comps[0].prec <= 8 ? 8 : 16;
  // OpenJPEG holds every sample as 32 bits while it decodes.
  if (!decoded_size_fits(uint64_t{width} * header->numcomps * 4, height))
    return CodestreamRead::kFailed;
  const uint32_t factor =
      reduce && rows->reduces()
          ? choose_resolution_factor(*openjpeg, codec.get(), *header, rows->end_size(width, height))
          : 0;
  reduced = factor > 0;
  const ImageSize decoded{reduced_extent(header->x0, header->x1, factor),
                          reduced_extent(header->y0, header->y1, factor)};
  if (!rows->allocate_delivered(width, height, header->numcomps, bits, false,
                                RowsStart::kWrittenByDecoder, decoded))
    return CodestreamRead::kFailed;
  // The decoder keeps the header's sizes; a codestream that decodes to others is damaged.
  if (!openjpeg->decode(codec.get(), stream.get(), header) ||
      !openjpeg->end_decompress(codec.get(), stream.get()) ||
      !plain_components(*header, decoded.width, decoded.height) ||
      !place_samples(*header, *rows, bits))
    return CodestreamRead::kDataUnreadable;
  return CodestreamRead::kRead;
}

// A layout whose frame is too large or whose data the codestream does not hold is refused from
// the scan: OpenJPEG would build every declared tile first and fill those it lacks.
bool refused_by_layout(const Jpeg2000Layout& layout) {
  return !frame_pixels_read(layout.width, layout.height) || layout.data == Jpeg2000Data::kCut ||
         layout.data == Jpeg2000Data::kTilesPastIndex;
}

void describe_refused(const Jpeg2000Layout& layout, ImageSourceProperties& properties) {
  properties.type = ImageSourceType::kJPEG2000;
  properties.width = layout.width;
  properties.height = layout.height;
  properties.depth = layout.depth;
  properties.color_model = color_model_of_count(layout.components);
  // The data of a frame above the pixel limit are not looked into.
  if (!frame_pixels_read(layout.width, layout.height)) return;
  properties.truncated = layout.data == Jpeg2000Data::kCut;
  properties.needed_bytes = layout.needed_bytes;
  properties.needed_at_least = layout.needed_at_least;
  if (layout.data == Jpeg2000Data::kTilesPastIndex)
    properties.defect = ImageSourceDefect::kUnreadableData;
}

}  // namespace

bool read_jpeg2000(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows) {
  if (const std::optional<Jpeg2000Layout> layout = scan_jpeg2000(bytes);
      layout && refused_by_layout(*layout)) {
    describe_refused(*layout, properties);
    // A file that ends before its SIZ segment does has no frame to open with.
    return rows == nullptr && layout->frame_known();
  }
  bool reduced = false;
  CodestreamRead read = read_codestream(bytes, properties, rows, true, reduced);
  // A tile may have fewer resolution levels than the first: such a file is decoded whole.
  if (read != CodestreamRead::kRead && reduced)
    read = read_codestream(bytes, properties, rows, false, reduced);
  // Its header read, a codestream whose data OpenJPEG refuses is named as such.
  if (read == CodestreamRead::kDataUnreadable)
    properties.defect = ImageSourceDefect::kUnreadableData;
  return read == CodestreamRead::kRead;
}

}  // namespace image_source_formats
