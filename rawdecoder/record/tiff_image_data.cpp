/*
 * Builds, fills and frees the record of one IFD. Creation zeroes the record before writing the
 * defaults, so its array pointers are null and it can be released at any stage of filling. The
 * four setters share store_array, which keeps a pointer and its element count in step; offsets and
 * byte counts have separate counts because a file may list different numbers of them.
 */
#include "rawdecoder/record/tiff_image_data.h"

#include "rawdecoder/record/record_heap.h"

TiffImageDataPtr create_tiff_image_data() {
  TiffImageDataPtr ifd(heap_object_zeroed<_TIFF_ImageData>().release());
  if (!ifd) return ifd;
  ifd->subfile_type = kTiffSubfileMainImage;
  ifd->bits_per_sample = kTiffDefaultBitsPerSample;
  ifd->compression = kTiffDefaultCompression;
  ifd->samples_per_pixel = kTiffDefaultSamplesPerPixel;
  ifd->planar_config = kTiffDefaultPlanarConfig;
  ifd->sample_format = kTiffDefaultSampleFormat;
  return ifd;
}

void release_tiff_image_data(_TIFF_ImageData*& ifd) {
  if (ifd == nullptr) return;
  release_block(ifd->tile_offsets);
  release_block(ifd->tile_byte_counts);
  release_block(ifd->strip_offsets);
  release_block(ifd->strip_byte_counts);
  release_block(ifd->cfa_pattern);
  // Freed last, because the array pointers above are read from it.
  release_block(ifd);
}

namespace {

// Counts are 32-bit in the record; an array of more elements than that cannot come from an
// IFD entry and is refused like a failed allocation.
template <class T>
bool store_array(T*& slot, int32_t& count, std::span<const T> values) {
  // Zeroed first so that a failed copy cannot leave the old count beside a missing array.
  count = 0;
  if (values.size() > static_cast<size_t>(INT32_MAX)) {
    release_block(slot);
    return false;
  }
  if (!replace_padded_copy(slot, values)) return false;
  count = static_cast<int32_t>(values.size());
  return true;
}

}  // namespace

bool set_tiff_strip_offsets(_TIFF_ImageData* ifd, std::span<const int64_t> offsets) {
  return store_array(ifd->strip_offsets, ifd->strip_count, offsets);
}

bool set_tiff_strip_byte_counts(_TIFF_ImageData* ifd, std::span<const uint32_t> counts) {
  return store_array(ifd->strip_byte_counts, ifd->strip_byte_counts_count, counts);
}

bool set_tiff_tile_offsets(_TIFF_ImageData* ifd, std::span<const int64_t> offsets) {
  return store_array(ifd->tile_offsets, ifd->tile_count, offsets);
}

bool set_tiff_tile_byte_counts(_TIFF_ImageData* ifd, std::span<const uint32_t> counts) {
  return store_array(ifd->tile_byte_counts, ifd->tile_byte_counts_count, counts);
}
