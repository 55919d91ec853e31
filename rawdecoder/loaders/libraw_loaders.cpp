#include "rawdecoder/loaders/libraw_loaders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "rawdecoder/loaders/libraw_library.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_data_extent.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// LibRaw's option that keeps its own data-error callback, which prints to stderr, off the
// handle: each load registers one of its own.
constexpr unsigned kLibRawInitFlags = LIBRAW_OPIONS_NO_DATAERR_CALLBACK;

struct LibRawCodes {
  LibRawError init;
  LibRawError no_memory;
  LibRawError open;
  LibRawError unpack;
  LibRawError size;
};
constexpr LibRawCodes kFamilyA{kLibRawInitFailedA, kLibRawOutOfMemoryA, kLibRawOpenFailedA,
                               kLibRawUnpackFailedA, kLibRawSizeMismatchA};
constexpr LibRawCodes kFamilyB{kLibRawFailedB, kLibRawFailedB, kLibRawFailedB, kLibRawFailedB,
                               kLibRawFailedB};

struct LibRawCloser {
  void operator()(libraw_data_t* handle) const noexcept { libraw_library()->close(handle); }
};

// One loader's handle: made by its first load and kept for the process. Loads through the same
// loader may overlap (an interactive and a batch processor), so each holds the mutex while it
// uses the handle.
struct LibRawSlot {
  std::mutex mutex;
  std::unique_ptr<libraw_data_t, LibRawCloser> handle;
};

int continue_unpacking(void* data, enum LibRaw_progress stage, int iteration, int expected) {
  return libraw_progress_continue(data, stage, iteration, expected);
}

// LibRaw's decoders go on past data they find damaged (or cut off), and unpack still succeeds:
// the data-error callback is the only report. A load that heard one has no picture to give.
class DataErrorWatch {
 public:
  DataErrorWatch(const LibRawLibrary& libraw, libraw_data_t* handle)
      : libraw_(libraw), handle_(handle) {
    libraw_.set_dataerror_handler(handle_, note_data_error, &errors_);
  }
  // The handle outlives this load: it must not call back into it.
  ~DataErrorWatch() { libraw_.set_dataerror_handler(handle_, nullptr, nullptr); }
  DataErrorWatch(const DataErrorWatch&) = delete;
  DataErrorWatch& operator=(const DataErrorWatch&) = delete;

  bool heard() const { return errors_ > 0; }

 private:
  static void note_data_error(void* errors, const char* /*file*/, const int /*offset*/) {
    ++*static_cast<uint32_t*>(errors);
  }

  const LibRawLibrary& libraw_;
  libraw_data_t* handle_;
  uint32_t errors_ = 0;
};

// Ends every load that reached LibRaw: the handle is recycled for the next load, not closed.
class RecycleAtExit {
 public:
  RecycleAtExit(const LibRawLibrary& libraw, libraw_data_t* handle)
      : libraw_(libraw), handle_(handle) {}
  ~RecycleAtExit() { libraw_.recycle(handle_); }
  RecycleAtExit(const RecycleAtExit&) = delete;
  RecycleAtExit& operator=(const RecycleAtExit&) = delete;

 private:
  const LibRawLibrary& libraw_;
  libraw_data_t* handle_;
};

// The raw member of an EIP package exists only inside the package, so LibRaw gets its bytes
// from the load's view (the member alone) rather than a path.
bool read_member_bytes(_QVImageInfo* info, std::vector<uint8_t>* bytes) {
  const std::span<const uint8_t> member = file_view(info);
  if (member.empty()) return false;
  bytes->assign(member.begin(), member.end());
  return true;
}

// LibRaw allocates its frame with this many rows to spare below it.
constexpr uint64_t kLibRawSpareRows = 8;
constexpr uint64_t kBytesPerMegabyte = uint64_t{1} << 20;

// The most raw memory LibRaw may take: the frame identification found, which the processor
// sized cfa_pix by, and a megabyte over. A file LibRaw reads as a larger frame is refused by
// LibRaw before it allocates.
unsigned libraw_memory_limit_mb(const _QVImageInfo* info) {
  const uint64_t bytes = uint64_t(info->geometry.raw_width) *
                         (uint64_t(info->geometry.raw_height) + kLibRawSpareRows) *
                         sizeof(uint16_t);
  return static_cast<unsigned>(
      std::min<uint64_t>(bytes / kBytesPerMegabyte + 2, std::numeric_limits<unsigned>::max()));
}

// LibRaw's frame when it is exactly the stored frame identification found, as one 16-bit plane.
bool frame_matches(const _QVImageInfo* info, const libraw_rawdata_t& raw) {
  return raw.raw_image != nullptr && raw.sizes.raw_width == info->geometry.raw_width &&
         raw.sizes.raw_height == info->geometry.raw_height &&
         raw.sizes.raw_pitch == 2u * raw.sizes.raw_width;
}

void unpack_into_record(_QVImageInfo* info, const LibRawLibrary& libraw, libraw_data_t* handle,
                        const LibRawCodes& codes) {
  RecycleAtExit recycle(libraw, handle);
  const bool member = info->phase_one.phase_one_eip_offset != kNotEipMember;
  std::vector<uint8_t> member_bytes;
  HeapArray<char> path;
  try {
    if (member) {
      if (!read_member_bytes(info, &member_bytes)) {
        info->error_code = status_code(codes.open);
        return;
      }
    } else {
      path = heap_text(info->file_path_weak_ptr);
      if (!path) {
        info->error_code = status_code(codes.no_memory);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(codes.no_memory);
    return;
  }
  handle->params.max_raw_memory_mb = libraw_memory_limit_mb(info);
  const DataErrorWatch data_errors(libraw, handle);
  const int opened = member ? libraw.open_buffer(handle, member_bytes.data(), member_bytes.size())
                            : libraw.open_file(handle, path.get());
  if (opened != LIBRAW_SUCCESS) {
    info->error_code = status_code(codes.open);
    return;
  }
  if (libraw.unpack(handle) != LIBRAW_SUCCESS || data_errors.heard()) {
    info->error_code = status_code(codes.unpack);
  } else if (!frame_matches(info, handle->rawdata)) {
    info->error_code = status_code(codes.size);
  } else {
    const libraw_rawdata_t& raw = handle->rawdata;
    std::memcpy(info->cfa_pix, raw.raw_image, size_t{raw.sizes.raw_pitch} * raw.sizes.raw_height);
  }
  libraw.recycle_datastream(handle);
}

// The record's raw data tables against the load's view: LibRaw reads the bytes they place past
// its end as zeros (or as whatever a cut CR3 leaves there) without a word.
bool tables_within_view(const _QVImageInfo* info) {
  const std::optional<RawDataEnd> end = recorded_raw_data_end(*info);
  return !end || end->end <= file_view(info).size();
}

void hand_off_to_libraw(_QVImageInfo* info, LibRawSlot& slot, const LibRawCodes& codes) {
  if (info->cfa_pix == nullptr) {
    info->error_code = status_code(kLibRawMissingInput);
    return;
  }
  if (!buffer_holds(info->cfa_pix, info->cfa_pix_size,
                    sample_count({info->geometry.raw_width, info->geometry.raw_height}))) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  if (!tables_within_view(info)) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const LibRawLibrary* libraw = libraw_library();
  if (libraw == nullptr) {
    info->error_code = status_code(codes.init);
    return;
  }
  const std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.handle) {
    slot.handle.reset(libraw->init(kLibRawInitFlags));
    if (!slot.handle) {
      info->error_code = status_code(codes.init);
      return;
    }
    libraw->set_progress_handler(slot.handle.get(), continue_unpacking, nullptr);
  }
  if (info->file_path_weak_ptr == nullptr) {
    info->error_code = status_code(kLibRawMissingInput);
    slot.handle.reset();
    return;
  }
  unpack_into_record(info, *libraw, slot.handle.get(), codes);
}

enum LibRawLoader { kSony, kOlympus, kHasselblad, kHasselblad2, kPanasonic, kCanonCr3, kLoaders };

LibRawSlot& slot_of(LibRawLoader loader) {
  static LibRawSlot slots[kLoaders];
  return slots[loader];
}

}  // namespace

void load_sony_libraw_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kSony), kFamilyA);
}
void load_olympus_libraw_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kOlympus), kFamilyA);
}
void load_hasselblad_libraw_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kHasselblad), kFamilyB);
}
void load_hasselblad_libraw2_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kHasselblad2), kFamilyB);
}
void load_panasonic_libraw_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kPanasonic), kFamilyB);
}
void load_canon_cr3_libraw_raw(_QVImageInfo* info) {
  hand_off_to_libraw(info, slot_of(kCanonCr3), kFamilyA);
}
