// GIF over giflib: the first frame on the logical screen, as 8-bit RGBA, with the ICC profile
// an application extension before it embeds. Records are read one at a time, so the frames
// after the first are never decoded, and the frame's size is checked against the screen and
// the file before its rows are.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/gif_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kGifComponents = 4;
constexpr uint8_t kOpaque = 255;
// Interlaced rows come in four passes: these first rows and steps.
constexpr int kInterlaceStart[] = {0, 4, 2, 1};
constexpr int kInterlaceStep[] = {8, 8, 4, 2};

struct GifMemory {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
  bool ran_out = false;  // a read asked for bytes past the end
};

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<GifMemory*>(gif->UserData);
  if (length < 0) return 0;
  const uint64_t count =
      std::min<uint64_t>(static_cast<uint64_t>(length), reader->bytes.size() - reader->position);
  std::memcpy(out, reader->bytes.data() + reader->position, count);
  reader->position += count;
  reader->ran_out |= count < static_cast<uint64_t>(length);
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const noexcept {
    int error = 0;
    gif_library()->close_file(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// What the extensions before the first frame say.
struct FrameExtensions {
  int transparent = NO_TRANSPARENT_COLOR;  // the index a graphic control extension names
  std::vector<uint8_t> icc;                // the profile of an ICC application extension
};

// The application extension that carries an ICC profile in its data sub-blocks.
constexpr uint8_t kIccApplication[] = {'I', 'C', 'C', 'R', 'G', 'B', 'G', '1', '0', '1', '2'};

bool is_icc_application(const GifByteType* block) {
  return block[0] == sizeof kIccApplication &&
         std::memcmp(block + 1, kIccApplication, sizeof kIccApplication) == 0;
}

// False, noting what giflib's failure tells of the file: damage, unless it ran out of bytes (a
// cut, which the caller notes) or of memory, which says nothing of the file.
bool gif_failed(const GifFileType* gif, const GifMemory& reader,
                ImageSourceProperties& properties) {
  if (!reader.ran_out && gif->Error != D_GIF_ERR_NOT_ENOUGH_MEM &&
      gif->Error != D_GIF_ERR_READ_FAILED)
    properties.defect = ImageSourceDefect::kUnreadableData;
  return false;
}

// One extension into `extensions`; false when its blocks cannot be read. Only the first
// profile counts.
bool read_extension(const GifLibrary& giflib, GifFileType* gif, FrameExtensions& extensions) {
  int code = 0;
  GifByteType* block = nullptr;
  if (giflib.get_extension(gif, &code, &block) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control{};
    if (giflib.extension_to_gcb(block[0], block + 1, &control) == GIF_OK)
      extensions.transparent = control.TransparentColor;
  }
  const bool profile = code == APPLICATION_EXT_FUNC_CODE && block != nullptr &&
                       is_icc_application(block) && extensions.icc.empty();
  std::vector<uint8_t> icc;
  while (block != nullptr) {
    if (giflib.get_extension_next(gif, &block) != GIF_OK) return false;
    if (profile && block != nullptr) icc.insert(icc.end(), block + 1, block + 1 + block[0]);
  }
  if (profile) extensions.icc = std::move(icc);
  return true;
}

// The colour table the first frame's pixels index.
const ColorMapObject* frame_colour_map(const GifFileType* gif) {
  return gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
}

bool read_first_frame(const GifLibrary& giflib, GifFileType* gif, int transparent,
                      const GifMemory& reader, ImageSourceProperties& properties,
                      DecodedRows& rows) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame_colour_map(gif);
  // The screen grows to hold a frame that does not fit it.
  const uint64_t width = std::max<uint64_t>(gif->SWidth, uint64_t(frame.Left) + frame.Width);
  const uint64_t height = std::max<uint64_t>(gif->SHeight, uint64_t(frame.Top) + frame.Height);
  // The screen around the frame is left transparent.
  if (!rows.allocate(width, height, kGifComponents, 8, false, RowsStart::kZeroed)) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  // False for a pixel that names a colour past the table; every line is looked at, also one
  // not kept. The transparent index shows no colour: past the table it stays as zeroed.
  const auto past_table = [&](GifPixelType index) {
    return index >= map->ColorCount && index != transparent;
  };
  const auto put_line = [&](uint64_t y) {
    if (std::any_of(line.begin(), line.end(), past_table)) {
      properties.defect = ImageSourceDefect::kIndexPastPalette;
      return false;
    }
    if (!rows.keeps(y)) return true;
    uint8_t* out = rows.row(y) + uint64_t(frame.Left) * 4;
    for (uint64_t x = 0; x < line.size(); ++x, out += 4) {
      const int index = line[x];
      if (index >= map->ColorCount) continue;
      const GifColorType& colour = map->Colors[index];
      out[0] = colour.Red;
      out[1] = colour.Green;
      out[2] = colour.Blue;
      out[3] = index == transparent ? 0 : kOpaque;
    }
    return true;
  };
  const auto next_line = [&](int y) {
    if (giflib.get_line(gif, line.data(), frame.Width) != GIF_OK)
      return gif_failed(gif, reader, properties);
    return put_line(uint64_t(frame.Top) + static_cast<uint64_t>(y));
  };
  if (frame.Interlace) {
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kInterlaceStart[pass]; y < frame.Height; y += kInterlaceStep[pass])
        if (!next_line(y)) return false;
  } else {
    for (int y = 0; y < frame.Height; ++y)
      if (!next_line(y)) return false;
  }
  return true;
}

// The bytes of the first frame's coded data, length-prefixed sub-blocks up to an empty one;
// none when they do not end within the file. `position` is where the library left off after the
// frame's descriptor and its code size. Walked without decoding, so that reading the header
// alone still tells a cut.
std::optional<uint64_t> coded_data_bytes(std::span<const uint8_t> bytes, uint64_t position) {
  ByteReader in(bytes.data(), bytes.size());
  if (!in.seek(position)) return std::nullopt;
  uint64_t coded = 0;
  for (;;) {
    const uint8_t length = in.u8();
    if (in.overrun()) return std::nullopt;
    if (length == 0) return coded;
    if (!in.skip(length)) return std::nullopt;
    coded += length;
  }
}

// The records up to the first frame, and that frame's rows when `rows` is given.
bool read_gif_records(const GifLibrary* giflib, GifMemory& reader,
                      ImageSourceProperties& properties, DecodedRows* rows) {
  int error = 0;
  // Opening reads the screen descriptor and its colour table: it fails for a cut or for memory.
  GifHandle gif(giflib->open(&reader, read_bytes, &error));
  if (!gif) return false;
  FrameExtensions extensions;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (giflib->get_record_type(gif.get(), &record) != GIF_OK)
      return gif_failed(gif.get(), reader, properties);
    if (record == TERMINATE_RECORD_TYPE) {
      properties.defect = ImageSourceDefect::kNoFrame;
      return false;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      if (!read_extension(*giflib, gif.get(), extensions))
        return gif_failed(gif.get(), reader, properties);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) {
      properties.defect = ImageSourceDefect::kUnreadableData;
      return false;
    }
    if (giflib->get_image_desc(gif.get()) != GIF_OK)
      return gif_failed(gif.get(), reader, properties);
    break;
  }
  const GifImageDesc& frame = gif->Image;
  properties.type = ImageSourceType::kGIF;
  properties.width =
      static_cast<uint32_t>(std::max<int64_t>(gif->SWidth, int64_t{frame.Left} + frame.Width));
  properties.height =
      static_cast<uint32_t>(std::max<int64_t>(gif->SHeight, int64_t{frame.Top} + frame.Height));
  properties.depth = 8;
  properties.color_model = ImageColorModel::kRGB;
  properties.icc = std::move(extensions.icc);
  if (frame.Width <= 0 || frame.Height <= 0) {
    properties.defect = ImageSourceDefect::kHeaderOutOfRange;
    return false;
  }
  // The format leaves a frame without a table to a colour table of the decoder's choosing.
  const ColorMapObject* map = frame_colour_map(gif.get());
  if (map == nullptr || map->Colors == nullptr) {
    refuse_undecoded_form(properties, "a GIF file without a colour table");
    return false;
  }
  const std::optional<uint64_t> coded = coded_data_bytes(reader.bytes, reader.position);
  reader.ran_out |= !coded;
  if (reader.ran_out) return false;
  // The whole screen is allocated: the frame's data must account for all of it.
  if (!coding_can_make(uint64_t{properties.width} * properties.height, *coded,
                       kLzwValuesPerCodedByte))
    properties.defect = ImageSourceDefect::kFrameBeyondItsData;
  if (rows == nullptr) return true;
  return properties.defect == ImageSourceDefect::kNone &&
         read_first_frame(*giflib, gif.get(), extensions.transparent, reader, properties, *rows);
}

}  // namespace

bool read_gif(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows) {
  const GifLibrary* giflib = gif_library();
  if (giflib == nullptr) return false;
  GifMemory reader{bytes};
  if (read_gif_records(giflib, reader, properties, rows)) return true;
  // giflib tells a read past the end only as a failed read: a file that ends before its first
  // frame does is cut, wherever in its blocks that is.
  properties.truncated = reader.ran_out;
  return false;
}

}  // namespace image_source_formats
