#include "rawdecoder/tiff/tiff_ifd_reader.h"

#include <algorithm>
#include <new>
#include <set>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/tiff_header.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/baseline_tags.h"
#include "rawdecoder/tiff/dng_tags.h"
#include "rawdecoder/tiff/exif_range_tags.h"
#include "rawdecoder/tiff/fuji_raw_ifd.h"
#include "rawdecoder/tiff/kodak_ifd_tags.h"
#include "rawdecoder/tiff/mrw_blocks.h"
#include "rawdecoder/tiff/panasonic_rw2_tags.h"
#include "rawdecoder/tiff/sony_private_tags.h"

namespace {

// Nesting depth of read_tiff_ifd on this thread. Nested TIFF reads can be reached through
// other readers (a container block inside an IFD identified on its own), so a parameter could
// not carry the depth through them.
thread_local int ifd_nesting = 0;

class NestingGuard {
 public:
  NestingGuard() { ++ifd_nesting; }
  ~NestingGuard() { --ifd_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const { return ifd_nesting > kMaxIfdNesting; }
};

// Beyond any file, with room for the entry arithmetic that follows.
constexpr int64_t kOutsideAnyFile = INT64_MAX / 4;

// File position of the IFD at `offset` from `base`; 0 when the sum is not positive.
int64_t ifd_position(int64_t base, int64_t offset) {
  int64_t position = 0;
  if (__builtin_add_overflow(base, offset, &position)) return kOutsideAnyFile;
  return std::clamp<int64_t>(position, 0, kOutsideAnyFile);
}

void dispatch_entry(IfdPass& pass, SonyLensPass& sony_lens, const IfdEntry& entry) {
  try {
    if (handle_panasonic_rw2_tag(pass, entry)) return;
    if (handle_mrw_block_tag(pass, entry)) return;
    if (handle_sony_tag(pass, sony_lens, entry)) return;
    if (handle_baseline_tag(pass, entry)) return;
    if (handle_dng_tag(pass, entry)) return;
    if (handle_kodak_tag(pass, entry)) return;
    if (read_fuji_raw_ifd_entry(pass, entry)) return;
    handle_exif_range_tag(pass, entry);
    // Tags without a handler are passed over.
  } catch (const std::bad_alloc&) {
    // The entry's data could not be held: it is skipped and the walk goes on.
  }
}

// The steps that need the whole IFD.
void finish_ifd_pass(IfdPass& pass) {
  _QVImageInfo* info = pass.info;
  const _TIFF_ImageData* ifd = pass.ifd;
  finish_panasonic_rw2_tags(pass);
  if (info->dng.is_dng != 0 || info->dng.is_dng_full_image != 0) {
    info->tiff_software_not_raw = false;
  } else if (ifd->photometric == 32803 || ifd->photometric == 34892) {
    info->tiff_software_not_raw = false;
  } else if (info->filters != kFiltersUndecided) {
    info->tiff_software_not_raw = false;
  } else if (ifd->compression == 32946) {
    info->tiff_software_not_raw = true;
  }
}

}  // namespace

int64_t read_tiff_ifd(int64_t base, int64_t ifd_offset, _QVImageInfo* info) {
  if (info == nullptr || info->file_bytes == nullptr) return 0;
  info->panasonic.is_panasonic_raw = false;
  NestingGuard nesting;
  if (nesting.too_deep()) return 0;
  if (info->ifd_count < 0 || info->ifd_count >= kMaxTiffIfdRecords) return 0;

  TiffImageDataPtr record = create_tiff_image_data();
  if (!record) return 0;
  _TIFF_ImageData* ifd = record.get();
  info->tiff_img_data[info->ifd_count++] = record.release();

  IfdPass pass(info, base, ifd);
  const int64_t start = ifd_position(base, ifd_offset);
  const uint32_t entry_count = pass.file.reader(start, 2, pass.order()).u16();
  if (entry_count > kMaxIfdEntries) return 0;

  // The entries, then the next IFD's offset.
  const int64_t first_entry = start + 2;
  const uint64_t directory_bytes = uint64_t{kIfdEntrySize} * entry_count + 4;
  if (pass.file.available(start) < 2 || pass.file.available(first_entry) < directory_bytes)
    info->ifd_past_end = true;
  ByteReader directory = pass.file.reader(first_entry, directory_bytes, pass.order());
  SonyLensPass sony_lens;
  for (uint32_t i = 0; i < entry_count; ++i) {
    dispatch_entry(pass, sony_lens, read_ifd_entry(directory, first_entry + kIfdEntrySize * i));
  }
  finish_sony_ifd(pass, sony_lens);
  finish_ifd_pass(pass);
  return directory.u32();
}

void read_tiff_ifd_chain(int64_t base, int64_t first_offset, _QVImageInfo* info) {
  std::set<int64_t> visited;
  int64_t offset = first_offset;
  while (offset != 0 && visited.insert(ifd_position(base, offset)).second) {
    offset = read_tiff_ifd(base, offset, info);
  }
}

void read_tiff_file(int64_t base, _QVImageInfo* info) {
  const TiffHeader header = read_tiff_header(file_reader_at(info, base, kByteOrderMotorola));
  info->order = header.order;
  read_tiff_ifd_chain(base, header.first_ifd_offset, info);
}
