#include "platform/dng/dng_read_image.h"

#include <memory>
#include <vector>

#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_memory.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

int64_t first_multiple_at_or_after(int64_t value, int64_t step) {
  return value <= 0 ? 0 : (value + step - 1) / step;
}

// Decodes the strips or tiles of an IFD. The task runs over the image bounds; each stored
// tile is decoded by the task tile that holds its top-left corner, so exactly once whatever
// the bands, into that thread's scratch tile, and then put into the image.
class dng_read_tiles_task : public dng_area_task {
 public:
  dng_read_tiles_task(dng_stream& stream, const dng_ifd& ifd, uint32_t dngVersion, dng_image& image)
      : dng_area_task("dng_read_tiles_task"),
        fStream(stream),
        fIFD(ifd),
        fImage(image),
        fAcross(ifd.TilesAcross()) {
    fSpec.fullRows = ifd.TileLength();
    fSpec.cols = ifd.TileWidth();
    fSpec.planes = ifd.fSamplesPerPixel;
    fSpec.bitsPerSample = ifd.fBitsPerSample[0];
    fSpec.sampleFormat = ifd.fSampleFormat;
    fSpec.predictor = ifd.fPredictor;
    fSpec.bigEndian = stream.BigEndian();
    fSpec.dngVersion = dngVersion;
  }

  void Start(uint32_t threadCount, const dng_rect& /*dstArea*/, const dng_point& /*tileSize*/,
             dng_memory_allocator* allocator, dng_abort_sniffer* /*sniffer*/) override {
    const uint64_t tile_bytes =
        uint64_t{fSpec.cols} * fSpec.fullRows * fSpec.planes * TagTypeSize(fImage.PixelType());
    fScratch.clear();
    for (uint32_t i = 0; i < threadCount; ++i) fScratch.push_back(allocator->Allocate(tile_bytes));
  }

  void Process(uint32_t threadIndex, const dng_rect& tile,
               dng_abort_sniffer* /*sniffer*/) override {
    const int64_t length = fSpec.fullRows;
    const int64_t width = fSpec.cols;
    for (int64_t row = first_multiple_at_or_after(tile.t, length); row * length < tile.b; ++row) {
      for (int64_t col = first_multiple_at_or_after(tile.l, width); col * width < tile.r; ++col) {
        ReadTile(static_cast<uint32_t>(row * fAcross + col), threadIndex);
      }
    }
  }

 private:
  void ReadTile(uint32_t index, uint32_t threadIndex) {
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
    dng_pixel_buffer out(dng_rect(area.t, area.l, area.t + static_cast<int32_t>(spec.rows), area.r),
                         0, spec.planes, fImage.PixelType(), fScratch[threadIndex]->Buffer());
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
    fImage.Put(out);
  }

  dng_stream& fStream;
  const dng_ifd& fIFD;
  dng_image& fImage;
  const uint32_t fAcross;
  dng_tile_spec fSpec;
  std::vector<std::unique_ptr<dng_memory_block>> fScratch;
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
  dng_read_tiles_task task(stream, ifd, dngVersion, image);
  host.PerformAreaTask(task, image.Bounds());
}
