#include "export/tiff_writer.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/job_queue_item.h"
#include "export/pending_file.h"
#include "export/writer_support.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr double kStripTargetBytes = 262144;  // 256 KiB of packed pixels a strip
constexpr int64_t kThumbnailSide = 256;
// Classic TIFF's offsets and byte counts are 32-bit.
constexpr uint64_t kClassicTiffMaxBytes = UINT32_MAX;
// Each strip (at most one a row) costs its coder's end codes or stream header and trailer (under
// 20 bytes) and its offset and byte count (16 bytes in BigTIFF).
constexpr uint64_t kTiffRowOverheadBytes = 64;
// The date, software and host texts, at most 20 + 64 + 64 bytes.
constexpr uint64_t kTiffFixedTextBytes = 256;
// The directories, the thumbnail (at most 192 KiB) and the EXIF, IPTC and XMP that the metadata
// steps add to the written file.
constexpr uint64_t kTiffFixedRoomBytes = uint64_t{64} << 20;

// libtiff reaches the pending file through its descriptor and notes its failed writes there;
// closing the file is the pending file's matter.
PendingFile& pendingFile(thandle_t handle) { return *static_cast<PendingFile*>(handle); }

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size) {
  return ::read(pendingFile(handle).descriptor(), data, static_cast<size_t>(size));
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size) {
  PendingFile& file = pendingFile(handle);
  const auto* bytes = static_cast<const uint8_t*>(data);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t written =
        ::write(file.descriptor(), bytes + done, static_cast<size_t>(size - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file.noteError(written < 0 ? errno : EIO);
      return -1;  // libtiff takes a short count as a failed write
    }
    done += written;
  }
  return done;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  return static_cast<toff_t>(
      ::lseek(pendingFile(handle).descriptor(), static_cast<off_t>(offset), whence));
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) {
  struct stat info {};
  return ::fstat(pendingFile(handle).descriptor(), &info) == 0 ? static_cast<toff_t>(info.st_size)
                                                               : 0;
}

int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};

// Sets fields in order until one fails; the first failure's code is kept.
class FieldSetter {
 public:
  explicit FieldSetter(TIFF* tiff) : tiff_(tiff) {}
  template <class... Values>
  void set(int failure_code, uint32_t tag, Values... values) {
    if (status_ == 0 && TIFFSetField(tiff_, tag, values...) != 1) status_ = failure_code;
  }
  int status() const { return status_; }

 private:
  TIFF* tiff_;
  int status_ = 0;
};

void setRecordText(FieldSetter& fields, int code, uint32_t tag, std::string_view text) {
  if (const std::optional<std::string> trimmed = trimmedRecordText(text)) {
    fields.set(code, tag, trimmed->c_str());
  }
}

// The description fields taken from the source record, with their failure codes.
struct RecordTextField {
  int code;
  uint32_t tag;
  std::string_view text;
};
std::array<RecordTextField, 6> recordTextFields(const _QVImageInfo& record) {
  return {{{-2025, TIFFTAG_DOCUMENTNAME, recordText(record.metadata.document_name)},
           {-2026, TIFFTAG_IMAGEDESCRIPTION, recordText(record.metadata.image_description)},
           {-2027, TIFFTAG_MAKE, recordText(record.metadata.full_make)},
           {-2028, TIFFTAG_MODEL, recordText(record.metadata.full_model)},
           {-2029, TIFFTAG_ARTIST, recordText(record.metadata.artist)},
           {-2030, TIFFTAG_COPYRIGHT, recordText(record.metadata.copyright)}}};
}

// Uncompressed 16-bit strips of packed rows go to the file straight from the caller's pixels:
// nothing rewrites them on the way, and the 20-MP image is not copied twice more.
int writePackedStrips(TIFF* tiff, const ImageBuffer& buffer, uint32_t strip_rows) {
  for (int64_t first = 0, index = 0; first < buffer.height; first += strip_rows, ++index) {
    const int64_t rows = std::min<int64_t>(strip_rows, buffer.height - first);
    auto* pixels = const_cast<uint8_t*>(bitmapRow(buffer, first));
    if (TIFFWriteRawStrip(tiff, static_cast<uint32_t>(index), pixels,
                          static_cast<tmsize_t>(rows * buffer.row_bytes)) < 0) {
      return -1;
    }
  }
  return 0;
}

int writeStrips(TIFF* tiff, const ImageBuffer& buffer, int bits_per_pixel, uint32_t strip_rows,
                 uint16_t compression) {
  const int64_t packed_row = buffer.width * 3 * (bits_per_pixel == 48 ? 2 : 1);
  // Raw strips skip libtiff's byte swapping, so only a file in the pixels' order takes them.
  if (bits_per_pixel == 48 && compression == COMPRESSION_NONE && buffer.row_bytes == packed_row &&
      !TIFFIsByteSwapped(tiff)) {
    return writePackedStrips(tiff, buffer, strip_rows);
  }
  std::vector<uint8_t> strip;
  try {
    strip.resize(static_cast<size_t>(packed_row * strip_rows));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Other rows are copied: libtiff's predictors work in place on what they are given, and the
  // export bitmap belongs to the caller.
  for (int64_t first = 0, index = 0; first < buffer.height; first += strip_rows, ++index) {
    const int64_t rows = std::min<int64_t>(strip_rows, buffer.height - first);
    for (int64_t r = 0; r < rows; ++r) {
      uint8_t* out = strip.data() + r * packed_row;
      if (bits_per_pixel == 48) {
        std::memcpy(out, bitmapRow(buffer, first + r), static_cast<size_t>(packed_row));
      } else {
        packRgbRow(bitmapRow(buffer, first + r), buffer.width, out);
      }
    }
    if (TIFFWriteEncodedStrip(tiff, static_cast<uint32_t>(index), strip.data(),
                              static_cast<tmsize_t>(rows * packed_row)) < 0) {
      return -1;
    }
  }
  return 0;
}

// An 8-bit RGB image of at most kThumbnailSide pixels a side, each pixel the mean of the block
// of the image it stands for.
struct Thumbnail {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Thumbnail makeThumbnail(const ImageBuffer& buffer, int bits_per_pixel) {
  Thumbnail thumb;
  const int64_t side = std::max(buffer.width, buffer.height);
  const double scale = side > kThumbnailSide ? double(kThumbnailSide) / double(side) : 1.0;
  thumb.width = static_cast<uint32_t>(std::max<int64_t>(1, std::llround(buffer.width * scale)));
  thumb.height = static_cast<uint32_t>(std::max<int64_t>(1, std::llround(buffer.height * scale)));
  thumb.rgb.assign(size_t(thumb.width) * thumb.height * 3, 0);
  const bool deep = bits_per_pixel == 48;
  std::vector<uint64_t> sums(size_t(thumb.width) * 3);
  std::vector<uint64_t> counts(thumb.width);
  for (uint32_t ty = 0; ty < thumb.height; ++ty) {
    const int64_t y0 = int64_t(ty) * buffer.height / thumb.height;
    const int64_t y1 = std::max(y0 + 1, int64_t(ty + 1) * buffer.height / thumb.height);
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* row = bitmapRow(buffer, y);
      for (int64_t x = 0; x < buffer.width; ++x) {
        const size_t tx = size_t(x * thumb.width / buffer.width);
        for (int c = 0; c < 3; ++c) {
          // 16-bit samples are little-endian; their high byte is the 8-bit value.
          sums[tx * 3 + size_t(c)] += deep ? row[x * 6 + c * 2 + 1] : row[x * 4 + 1 + c];
        }
        ++counts[tx];
      }
    }
    for (uint32_t tx = 0; tx < thumb.width; ++tx)
      for (int c = 0; c < 3; ++c)
        thumb.rgb[(size_t(ty) * thumb.width + tx) * 3 + size_t(c)] = static_cast<uint8_t>(
            (sums[tx * 3 + size_t(c)] + counts[tx] / 2) / std::max<uint64_t>(counts[tx], 1));
  }
  return thumb;
}

// The thumbnail as the file's second directory, a reduced-resolution image.
int writeThumbnail(TIFF* tiff, const ImageBuffer& buffer, int bits_per_pixel) {
  Thumbnail thumb;
  try {
    thumb = makeThumbnail(buffer, bits_per_pixel);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  FieldSetter fields(tiff);
  fields.set(-1, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  fields.set(-1, TIFFTAG_IMAGEWIDTH, thumb.width);
  fields.set(-1, TIFFTAG_IMAGELENGTH, thumb.height);
  fields.set(-1, TIFFTAG_SAMPLESPERPIXEL, 3);
  fields.set(-1, TIFFTAG_BITSPERSAMPLE, 8);
  fields.set(-1, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  fields.set(-1, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  fields.set(-1, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  fields.set(-1, TIFFTAG_ROWSPERSTRIP, thumb.height);
  if (fields.status() != 0) return -1;
  const auto bytes = static_cast<tmsize_t>(thumb.rgb.size());
  if (TIFFWriteEncodedStrip(tiff, 0, thumb.rgb.data(), bytes) < 0) return -1;
  return TIFFWriteDirectory(tiff) == 1 ? 0 : -1;
}

}  // namespace

TiffCompression tiffCompressionFor(int32_t type) {
  TiffCompression result;
  int32_t code = type;
  if (type >= 8001 && type <= 8009) {
    code = COMPRESSION_ADOBE_DEFLATE;
    result.deflate_level = type - 8000;
  } else if (type == COMPRESSION_DEFLATE) {
    code = COMPRESSION_ADOBE_DEFLATE;
  }
  const bool known = code == COMPRESSION_NONE || code == COMPRESSION_LZW ||
                     code == COMPRESSION_ADOBE_DEFLATE || code == COMPRESSION_PACKBITS;
  result.compression = known ? static_cast<uint16_t>(code) : COMPRESSION_NONE;
  return result;
}

uint32_t tiffRowsPerStripRequest(int64_t width, int bits_per_pixel) {
  const double packed = static_cast<double>(width) * (bits_per_pixel == 48 ? 6 : 3);
  auto rows = static_cast<int64_t>(std::min(kStripTargetBytes / packed + 0.5, 1e9));
  if (rows >= 3 && rows % 2 == 1) ++rows;
  return static_cast<uint32_t>(std::max<int64_t>(rows, 16));
}

uint64_t tiffLargestFileBytes(const TiffContents& contents) {
  if (contents.width <= 0 || contents.height <= 0) return 0;
  const uint64_t bytes_per_pixel = contents.bits_per_pixel == 48 ? 6 : 3;
  const auto width = static_cast<uint64_t>(contents.width);
  const auto height = static_cast<uint64_t>(contents.height);
  // Far beyond anything that can be rendered; the sums below stay clear of overflow.
  if (width > UINT32_MAX / height) return UINT64_MAX;
  const uint64_t pixels = width * height * bytes_per_pixel;
  uint64_t coded = pixels;
  switch (contents.compression) {
    case COMPRESSION_LZW:
      coded += pixels / 2;  // 12-bit codes of single bytes
      break;
    case COMPRESSION_ADOBE_DEFLATE:
      coded += pixels / 2048;  // stored blocks
      break;
    case COMPRESSION_PACKBITS:
      coded += pixels / 128 + height;  // a header byte for every 128 literal bytes of a row
      break;
    default:
      break;
  }
  return coded + height * kTiffRowOverheadBytes + contents.other_bytes + kTiffFixedRoomBytes;
}

TiffLayout tiffLayoutFor(const TiffContents& contents) {
  return tiffLargestFileBytes(contents) > kClassicTiffMaxBytes ? TiffLayout::kBig
                                                               : TiffLayout::kClassic;
}

int exportImageWithLibTIFF(const ImageBuffer& buffer, const QVJobQueueItem& job,
                           const std::filesystem::path& path, int bitsPerPixel,
                           const IccProfile* profile) {
  TiffContents contents;
  contents.width = buffer.width;
  contents.height = buffer.height;
  contents.bits_per_pixel = bitsPerPixel;
  contents.compression = tiffCompressionFor(job.tiffCompressionType()).compression;
  contents.other_bytes = icc_profile_bytes(profile).size() + kTiffFixedTextBytes;
  for (const RecordTextField& field : recordTextFields(*job.imageDocument()->info())) {
    contents.other_bytes += field.text.size();
  }
  return writeTiffFile(buffer, job, path, bitsPerPixel, profile, tiffLayoutFor(contents));
}

int writeTiffFile(const ImageBuffer& buffer, const QVJobQueueItem& job,
                  const std::filesystem::path& path, int bitsPerPixel, const IccProfile* profile,
                  TiffLayout layout) {
  if (!usableExportBitmap(buffer, bitsPerPixel) || buffer.width > kTiffMaxSide ||
      buffer.height > kTiffMaxSide) {
    return -99;
  }
  PendingFile file(path);
  if (!file.ok()) return writerFailure(file);
  const bool big = layout == TiffLayout::kBig;
  const char* mode = job.tiffLittleEndian() ? (big ? "wl8" : "wl") : (big ? "wb8" : "wb");
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen(path.filename().c_str(), mode, &file,
                                                        readProc, writeProc, seekProc, closeProc,
                                                        sizeProc, mapProc, unmapProc));
  if (!tiff) return writerFailure(file);

  const bool deep = bitsPerPixel == 48;
  const auto width = static_cast<uint32_t>(buffer.width);
  const auto height = static_cast<uint32_t>(buffer.height);
  FieldSetter fields(tiff.get());
  fields.set(-2011, TIFFTAG_IMAGEWIDTH, width);
  fields.set(-2011, TIFFTAG_IMAGELENGTH, height);
  if (job.resolution() > 0) {
    fields.set(-2012, TIFFTAG_XRESOLUTION, static_cast<double>(job.resolution()));
    fields.set(-2013, TIFFTAG_YRESOLUTION, static_cast<double>(job.resolution()));
    fields.set(-2014, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  fields.set(-2015, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  fields.set(deep ? -2016 : -2018, TIFFTAG_SAMPLESPERPIXEL, 3);
  fields.set(deep ? -2017 : -2019, TIFFTAG_BITSPERSAMPLE, deep ? 16 : 8);
  fields.set(-2020, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  fields.set(-2021, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  if (const std::optional<std::time_t> created = fileCreationTime(file.descriptor())) {
    const std::string date = exifDateText(*created);
    if (!date.empty()) fields.set(-2022, TIFFTAG_DATETIME, date.c_str());
  }
  const std::string software = softwareText().substr(0, 63);
  fields.set(-2023, TIFFTAG_SOFTWARE, software.c_str());
  const std::string host = hostComputerText().substr(0, 63);
  fields.set(-2024, TIFFTAG_HOSTCOMPUTER, host.c_str());
  for (const RecordTextField& field : recordTextFields(*job.imageDocument()->info())) {
    setRecordText(fields, field.code, field.tag, field.text);
  }

  const TiffCompression compression = tiffCompressionFor(job.tiffCompressionType());
  fields.set(-2031, TIFFTAG_COMPRESSION, compression.compression);
  if (compression.compression == COMPRESSION_ADOBE_DEFLATE) {
    fields.set(-2032, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    fields.set(-2033, TIFFTAG_ZIPQUALITY, compression.deflate_level);
  } else if (compression.compression == COMPRESSION_LZW) {
    fields.set(-2034, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  uint32_t strip_rows =
      TIFFDefaultStripSize(tiff.get(), tiffRowsPerStripRequest(buffer.width, bitsPerPixel));
  if (strip_rows == UINT32_MAX || strip_rows > height) strip_rows = height;
  strip_rows = std::max<uint32_t>(strip_rows, 1);
  fields.set(-2037, TIFFTAG_ROWSPERSTRIP, strip_rows);
  const std::span<const uint8_t> icc = icc_profile_bytes(profile);
  if (!icc.empty()) {
    fields.set(-2038, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
  }
  if (fields.status() != 0) return fields.status();

  if (writeStrips(tiff.get(), buffer, bitsPerPixel, strip_rows, compression.compression) != 0) {
    return writerFailure(file);
  }
  // TIFFClose cannot report a failed last write, so the directories are written first.
  if (job.embedThumbnail()) {
    if (TIFFWriteDirectory(tiff.get()) != 1 ||
        writeThumbnail(tiff.get(), buffer, bitsPerPixel) != 0) {
      return writerFailure(file);
    }
  } else if (TIFFFlush(tiff.get()) != 1) {
    return writerFailure(file);
  }
  tiff.reset();
  return file.commit() ? 0 : writerFailure(file);
}
