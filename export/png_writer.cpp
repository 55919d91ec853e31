/*
 * Writes a bitmap as an RGB PNG through libpng. exportImageWithLibPNG first checks its input and
 * gathers what libpng needs in one PngContent, and only then creates the file, so refused input
 * never touches the disk. encode then makes the write calls in the order libpng demands and is
 * left by a long jump when one fails. The content points into the caller's bitmap and profile, so
 * both must outlive encode.
 */
#include "export/png_writer.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "export/export_properties.h"
#include "export/job_queue_item.h"
#include "export/pending_file.h"
#include "export/writer_support.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr double kInchesPerMetre = 39.370078740157474;
constexpr size_t kMaxKeywordBytes = 79;
constexpr size_t kMaxSoftwareBytes = 31;
// Ties the header's limit to libpng's own, so an image that passes the size check is not refused
// by png_set_IHDR for its size.
static_assert(kPngMaxSide == PNG_USER_WIDTH_MAX && kPngMaxSide == PNG_USER_HEIGHT_MAX);

struct TextEntry {
  std::string key;
  std::string text;
};

// Everything the libpng calls need, prepared before the first of them.
struct PngContent {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::string profile_name;
  std::span<const uint8_t> profile;
  std::optional<png_time> time;
  png_uint_32 pixels_per_metre = 0;
  std::vector<TextEntry> texts;
  std::vector<png_text> png_texts;  // over `texts`
  bool swap_samples = false;
  bool strip_filler = false;
  bool sub_filter_only = false;
  int compression_level = 2;
  std::vector<png_bytep> rows;
};

// libpng requires that an error handler never returns. This one stores -1 in the caller's result,
// reached through the error pointer, and jumps to the setjmp in encode.
void onError(png_structp png, png_const_charp) {
  *static_cast<int*>(png_get_error_ptr(png)) = -1;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool isAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Every libpng call of a write. Nothing in this frame needs destroying, so a libpng error may
// jump back out of it.
bool encode(png_structp png, png_infop info, FILE* stream, PngContent& content) {
  // Control arrives here a second time after onError's jump. The setjmp must precede the calls
  // below, whose errors need a live frame to land in.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_benign_errors(png, 1);
  png_init_io(png, stream);
  png_set_IHDR(png, info, content.width, content.height, content.bit_depth, PNG_COLOR_TYPE_RGB,
               content.interlace, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_iCCP(png, info, content.profile_name.c_str(), PNG_COMPRESSION_TYPE_BASE,
               content.profile.data(), static_cast<png_uint_32>(content.profile.size()));
  if (content.time) png_set_tIME(png, info, &*content.time);
  if (content.pixels_per_metre > 0) {
    png_set_pHYs(png, info, content.pixels_per_metre, content.pixels_per_metre,
                 PNG_RESOLUTION_METER);
  }
  if (!content.png_texts.empty()) {
    png_set_text(png, info, content.png_texts.data(), static_cast<int>(content.png_texts.size()));
  }
  png_write_info(png, info);
  // libpng wants transformations set after the header is written and before the first row.
  if (content.swap_samples) png_set_swap(png);
  // On writing, this drops the first byte of each four-byte pixel; the filler value 0 is not used.
  if (content.strip_filler) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  if (content.sub_filter_only) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, content.compression_level);
  png_write_image(png, content.rows.data());
  png_write_end(png, nullptr);
  return true;
}

// "yyyy:MM:dd HH:mm:ss" read by position; nullopt when the text is empty.
std::optional<png_time> timeFromExifText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Reads up to `digits` digits and stops early at another character or at the end, so missing
  // parts become 0: "2024:03" gives year 2024, month 3 and day 0.
  auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits && i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') break;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  png_time time{};
  time.year = static_cast<png_uint_16>(number(0, 4));
  time.month = static_cast<png_byte>(number(5, 2));
  time.day = static_cast<png_byte>(number(8, 2));
  time.hour = static_cast<png_byte>(number(11, 2));
  time.minute = static_cast<png_byte>(number(14, 2));
  time.second = static_cast<png_byte>(number(17, 2));
  return time;
}

// Takes the original date, then the other record date, then the capture time. A non-empty text
// ends the search whatever it holds; if libpng finds its fields out of range, there is no entry.
std::optional<std::string> creationTimeText(const _QVImageInfo& record) {
  std::optional<png_time> time = timeFromExifText(recordText(record.metadata.date_time_org));
  if (!time) time = timeFromExifText(recordText(record.metadata.date_time));
  const std::optional<int64_t> capture_time = recordCaptureTime(record);
  if (!time && capture_time) {
    png_time converted{};
    png_convert_from_time_t(&converted, static_cast<time_t>(*capture_time));
    time = converted;
  }
  char text[29] = {};
  if (!time || png_convert_to_rfc1123_buffer(text, &*time) == 0) return std::nullopt;
  return std::string(text);
}

// Trimming only decides whether there is an entry; the text itself is stored as given.
void addRecordText(std::vector<TextEntry>& texts, const char* key, std::string_view text) {
  if (trimmedRecordText(text)) texts.push_back({key, std::string(text)});
}

// Cuts a UTF-8 text to at most `bytes` bytes without splitting a character.
std::string utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out. While it continues a character, the cut moves back: with
  // a limit of 31 and a two-byte character at offsets 30 and 31, the text ends at 30.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string pngProfileName(std::string_view description) {
  std::string latin1;
  for (size_t i = 0; i < description.size();) {
    const auto lead = static_cast<unsigned char>(description[i]);
    uint32_t code = lead;
    size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0) length = 2;
    if (lead >= 0xE0 && lead < 0xF0) length = 3;
    if (lead >= 0xF0) length = 4;
    if (length > 1) {
      // Keeps the lead byte's payload bits, then adds six from each following byte: C3 A9 gives 3,
      // then 3 * 64 + 41 = 233. A byte missing at the end counts as zero.
      code = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next =
            i + k < description.size() ? static_cast<unsigned char>(description[i + k]) : 0;
        code = (code << 6) | (next & 0x3F);
      }
    }
    i += length;
    // Codes 127 to 160 are control characters and the no-break space, which PNG keywords may not
    // hold. Apart from tab and newline, whatever fails this test becomes '?'.
    const bool printable = (code >= 32 && code <= 126) || (code >= 161 && code <= 255);
    const char c = printable ? static_cast<char>(code) : (code == '\t' || code == '\n') ? ' ' : '?';
    // Keywords have no leading, trailing or doubled spaces.
    if (c == ' ' && (latin1.empty() || latin1.back() == ' ')) continue;
    latin1.push_back(c);
  }
  // Cut before trimming, because the cut can leave a space at the end.
  if (latin1.size() > kMaxKeywordBytes) latin1.resize(kMaxKeywordBytes);
  while (!latin1.empty() && latin1.back() == ' ') latin1.pop_back();
  return latin1.empty() ? "unknown" : latin1;
}

int exportImageWithLibPNG(const ImageBuffer& buffer, const QVJobQueueItem& job,
                          const std::filesystem::path& path, int bitsPerPixel,
                          const IccProfile* profile) {
  const std::span<const uint8_t> profile_data = icc_profile_bytes(profile);
  // A PNG of this system always carries its profile.
  if (!usableExportBitmap(buffer, bitsPerPixel) || profile_data.empty() ||
      buffer.width > kPngMaxSide || buffer.height > kPngMaxSide) {
    return -1;
  }
  PngContent content;
  content.width = static_cast<png_uint_32>(buffer.width);
  content.height = static_cast<png_uint_32>(buffer.height);
  content.bit_depth = bitsPerPixel == 48 ? 16 : 8;
  content.interlace = job.pngInterlaceType() == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  content.profile_name = pngProfileName(icc_profile_description(profile).value_or(""));
  content.profile = profile_data;
  if (job.resolution() > 0) {
    // Rounds to the nearest whole number: 72 per inch is 2834.65 per metre and becomes 2835.
    content.pixels_per_metre =
        static_cast<png_uint_32>(static_cast<double>(job.resolution()) * kInchesPerMetre + 0.5);
  }
  const std::string software = utf8Prefix(softwareText(), kMaxSoftwareBytes);
  if (!software.empty()) content.texts.push_back({"Software", software});
  const _QVImageInfo& record = *job.imageDocument()->info();
  addRecordText(content.texts, "Title", recordText(record.metadata.document_name));
  addRecordText(content.texts, "Author", recordText(record.metadata.artist));
  addRecordText(content.texts, "Description", recordText(record.metadata.image_description));
  addRecordText(content.texts, "Copyright", recordText(record.metadata.copyright));
  if (std::optional<std::string> created = creationTimeText(record)) {
    content.texts.push_back({"Creation Time", *created});
  }
  // The pointers are taken only once `texts` is complete, because a further push_back could move
  // the strings they point into.
  for (TextEntry& entry : content.texts) {
    png_text text{};
    // Text beyond ASCII is UTF-8, which tEXt (Latin-1) cannot carry; iTXt can.
    text.compression = isAscii(entry.text) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    text.key = entry.key.data();
    text.text = entry.text.data();
    text.text_length = entry.text.size();
    content.png_texts.push_back(text);
  }
  // PNG stores 16-bit samples with the high byte first.
  content.swap_samples = bitsPerPixel == 48 && std::endian::native == std::endian::little;
  content.strip_filler = bitsPerPixel == 32;
  // One setting drives both choices: 0 selects the Sub filter at level 2, 3 to 9 is the
  // compression level itself, and other values mean level 2.
  const int filter = job.pngFilterType();
  content.sub_filter_only = filter == 0;
  content.compression_level = filter >= 3 && filter <= 9 ? filter : 2;
  try {
    content.rows.resize(static_cast<size_t>(buffer.height));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int64_t y = 0; y < buffer.height; ++y) {
    // libpng's row type is not const, but png_write_image only reads the rows.
    content.rows[static_cast<size_t>(y)] = const_cast<png_bytep>(bitmapRow(buffer, y));
  }

  PendingFile file(path);
  if (!file.ok()) return writerFailure(file);
  // commit() renames this same file, so its creation time holds for the target too.
  if (const std::optional<std::time_t> created = fileCreationTime(file.descriptor())) {
    png_time time{};
    png_convert_from_time_t(&time, *created);  // PNG times are UTC
    content.time = time;
  }
  int result = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &result, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && encode(png, info, file.stream(), content);
  png_destroy_write_struct(&png, &info);
  if (!written || result != 0) return writerFailure(file);
  return file.commit() ? 0 : writerFailure(file);
}
