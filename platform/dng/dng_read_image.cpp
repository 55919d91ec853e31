#include "platform/dng/dng_read_image.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_abort_sniffer.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_memory.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

// Decodes single strips or tiles of an IFD into the image. Tiles are independent, so any
// number of threads may read them at once, each with its own scratch tile.
class dng_tile_reader {
 public:
  dng_tile_reader(dng_stream& stream, const dng_ifd& ifd, uint32_t dngVersion, dng_image& image,
                  dng_memory_allocator& allocator)
      : fStream(stream), fIFD(ifd), fImage(image), fAllocator(allocator) {
    fSpec.fullRows = ifd.TileLength();
    fSpec.cols = ifd.TileWidth();
    fSpec.planes = ifd.fSamplesPerPixel;
    fSpec.bitsPerSample = ifd.fBitsPerSample[0];
    fSpec.sampleFormat = ifd.fSampleFormat;
    fSpec.predictor = ifd.fPredictor;
    fSpec.bigEndian = stream.BigEndian();
    fSpec.dngVersion = dngVersion;
  }

  // `scratch` is the calling thread's, allocated on first need.
  void ReadTile(uint32_t index, std::unique_ptr<dng_memory_block>& scratch) {
    const uint64_t offset = fIFD.fTileOffsets[index];
    if (offset >= fStream.Length()) ThrowBadFormat("Tile outside the file");
    // A byte count reaching past the end is cut to the file; the decoder judges what is left.
    const uint64_t count =
        std::min<uint64_t>(fIFD.fTileByteCounts[index], fStream.Length() - offset);
    std::vector<uint8_t> data(count);
    fStream.GetAt(offset, data.data(), count);

    dng_tile_spec spec = fSpec;
    spec.rows = fIFD.TileRowsStored(index);
    const dng_rect area = fIFD.TileArea(index);
    const dng_rect stored(area.t, area.l, area.t + static_cast<int32_t>(spec.rows), area.r);
    const dng_rect inside = stored & fImage.Bounds();
    // Inside the image, or cut to it by a decoder that can: decoded in place.
    if (inside == stored || (fIFD.fCompression == ccLossyJPEG && !inside.IsEmpty())) {
      dng_dirty_tile_buffer in_place(fImage, inside);
      Decode(data, spec, in_place);
      return;
    }
    // Overhanging the image: through the scratch tile, of which Put keeps what lies inside.
    if (!scratch) {
      scratch = fAllocator.Allocate(uint64_t{fSpec.cols} * fSpec.fullRows * fSpec.planes *
                                    TagTypeSize(fImage.PixelType()));
    }
    dng_pixel_buffer out(stored, 0, spec.planes, fImage.PixelType(), scratch->Buffer());
    Decode(data, spec, out);
    fImage.Put(out);
  }

 private:
  void Decode(std::span<const uint8_t> data, const dng_tile_spec& spec, dng_pixel_buffer& out) {
    switch (fIFD.fCompression) {
      case ccUncompressed:
        DecodeUncompressedTile(data, spec, out);
        break;
      case ccDeflate:
        DecodeDeflateTile(data, spec, out);
        break;
      case ccJPEG:
        DecodeLosslessJpegTile(data, spec, out);
        break;
      case ccLossyJPEG:
        DecodeLossyJpegTile(data, spec, out);
        break;
      case ccJXL:
        DecodeJpegXLTile(data, spec, out);
        break;
      default:
        ThrowBadFormat("Unsupported compression");
    }
  }

  dng_stream& fStream;
  const dng_ifd& fIFD;
  dng_image& fImage;
  dng_memory_allocator& fAllocator;
  dng_tile_spec fSpec;
};

}  // namespace

uint32_t StoredPixelType(const dng_ifd& ifd) {
  if (ifd.fSampleFormat == sfFloatingPoint) return ttFloat;
  const uint32_t bits = ifd.fBitsPerSample[0];
  return bits <= 8 ? ttByte : bits <= 16 ? ttShort : ttLong;
}

void ReadStoredImage(dng_host& host, dng_stream& stream, const dng_ifd& ifd, uint32_t dngVersion,
                     dng_image& image) {
  if (!ifd.IsValidDNG()) ThrowBadFormat("Unreadable raw IFD");
  if (image.Bounds() != dng_rect(ifd.fImageLength, ifd.fImageWidth) ||
      image.Planes() != ifd.fSamplesPerPixel || image.PixelType() != StoredPixelType(ifd)) {
    ThrowProgramError("Image does not match the IFD");
  }
  dng_tile_reader reader(stream, ifd, dngVersion, image, host.Allocator());
  const auto tiles = static_cast<uint32_t>(ifd.fTileOffsets.size());
  const int64_t workers = std::clamp<int64_t>(host.PerformAreaTaskThreads(), 1, tiles);

  // Workers take tiles in order. Once a tile fails, later ones are left alone, but every
  // earlier one is still read, so the error reported is the first in tile order whatever the
  // threads did.
  std::atomic<uint32_t> next{0};
  std::atomic<uint32_t> first_failed{tiles};
  std::mutex error_mutex;
  std::exception_ptr error;
  dispatch::parallel_bands(workers, [&](int64_t) {
    std::unique_ptr<dng_memory_block> scratch;
    for (uint32_t index = next++; index < tiles && index < first_failed; index = next++) {
      try {
        dng_abort_sniffer::SniffForAbort(host.Sniffer());
        reader.ReadTile(index, scratch);
      } catch (...) {
        const std::lock_guard lock(error_mutex);
        if (index < first_failed) {
          first_failed = index;
          error = std::current_exception();
        }
        return;
      }
    }
  });
  if (error) std::rethrow_exception(error);
}
