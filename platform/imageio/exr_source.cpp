#include "platform/codec/exr_library.h"
#include "platform/imageio/exr_chunk_table.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {

namespace {

void ignore_exr_text(void*, ExrHeaderText, const char*, size_t) {}

// What the chunk-offset tables tell of whether the pixels the library would read are there.
void note_chunk_table(const ExrChunkTable& table, ImageSourceProperties& properties) {
  switch (table.state) {
    case ExrChunkState::kCut:
      properties.truncated = true;
      properties.needed_bytes = table.needed_bytes;
      properties.needed_at_least = table.needed_bytes != 0 && !table.needed_bytes_whole;
      break;
    case ExrChunkState::kBeyondItsData:
      properties.defect = ImageSourceDefect::kFrameBeyondItsData;
      break;
    case ExrChunkState::kDamaged:
      properties.defect = ImageSourceDefect::kUnreadableData;
      break;
    case ExrChunkState::kUnread:
    case ExrChunkState::kWhole:
      break;
  }
}

}  // namespace

// The header's data window and the depth of its colour channels, and whether the chunks its
// offset tables declare are all in the file. A frame of too many pixels is not looked into.
std::optional<ImageSourceProperties> exr_properties(const SourceFile& file,
                                                    ImageSourceProperties& seen) {
  const ExrLibrary* exr = exr_library();
  if (exr == nullptr) return std::nullopt;
  const ExrChunkTable table = read_exr_chunk_table(file.bytes);
  // The library allocates what an attribute declares before it reads its bytes: a few bytes
  // may declare gigabytes. A file that ends inside its header, or whose attribute values would
  // lead the library to read sizes out of other bytes, is told from its layout alone.
  if (table.header_cut || table.header_misread) {
    note_chunk_table(table, seen);
    return std::nullopt;
  }
  // OpenEXR keeps what it allocated for deep samples when it throws on their tables: a deep file
  // whose tables do not hold is told from its layout alone, as one the library does not read.
  const bool deep_refused = table.deep && table.state != ExrChunkState::kWhole &&
                            table.state != ExrChunkState::kUnread;
  ExrHeaderValues header{};
  if (deep_refused || !exr->read_header(file.path.c_str(), &header, ignore_exr_text, nullptr)) {
    // The library reads no header from a file cut inside it, nor one whose window declares a
    // table running past the file's end: the file's own layout tells which.
    if (table.width <= UINT32_MAX && table.height <= UINT32_MAX) {
      seen.width = static_cast<uint32_t>(table.width);
      seen.height = static_cast<uint32_t>(table.height);
    }
    if (frame_pixels_read(seen.width, seen.height)) note_chunk_table(table, seen);
    // A compression a later library added is a valid form, not damage.
    if (!image_source_refused(seen) && table.compression_unknown)
      refuse_undecoded_form(seen, "an OpenEXR file of a compression this program does not decode");
    return std::nullopt;
  }
  // A part without the channels a picture is read from is valid; it develops as nothing here.
  if (!header.has_rgb) {
    refuse_undecoded_form(seen, "an OpenEXR file without R, G and B channels");
    return std::nullopt;
  }
  const int64_t width = int64_t{header.window_max_x} - header.window_min_x + 1;
  const int64_t height = int64_t{header.window_max_y} - header.window_min_y + 1;
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) return std::nullopt;
  seen.width = static_cast<uint32_t>(width);
  seen.height = static_cast<uint32_t>(height);
  seen.color_model = ImageColorModel::kRGB;
  seen.depth = header.has_float_channel ? 32 : 16;
  if (frame_pixels_read(seen.width, seen.height)) note_chunk_table(table, seen);
  return seen;
}

}  // namespace image_source_formats
