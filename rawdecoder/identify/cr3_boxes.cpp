#include "rawdecoder/identify/cr3_boxes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include <plist/plist.h>

#include "rawdecoder/identify/crx_frame_headers.h"
#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"
#include "rawdecoder/tiff/gps_ifd.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

// Files nest their boxes four or five deep; anything deeper is not followed.
constexpr int kMaxBoxNesting = 16;
constexpr uint32_t kPreviewTrack = 1;
constexpr uint32_t kRawTrack = 3;
constexpr uint16_t kCtmdExifRecord = 8;  // and 9: the lowest bit of the type is not part of it
constexpr int64_t kCtmdRecordHeader = 6;
constexpr int64_t kCtmdEntriesStart = 12;
constexpr int64_t kCtmdEntryHeader = 8;
constexpr uint8_t kCanonMetadataUuid[4] = {0x85, 0xC0, 0xB6, 0x87};
constexpr uint8_t kCanonPreviewUuid[4] = {0xEA, 0xF4, 0x2B, 0x5E};

using FourCC = std::array<char, 4>;

FourCC read_fourcc(ByteReader& in) {
  FourCC code;
  in.read_bytes(code.data(), code.size());
  return code;
}

bool is(const FourCC& code, const char (&text)[5]) {
  return std::memcmp(code.data(), text, 4) == 0;
}

// Boxes are big-endian; the timed-metadata records inside them little-endian.
ByteReader box_reader(const _QVImageInfo* info, int64_t position) {
  return file_reader_at(info, position, kByteOrderMotorola);
}

struct FileState {
  uint32_t track = 0;         // identifier of the latest track header; 0 before the first
  uint64_t declared_end = 0;  // one past the last byte a top-level box declares
};

struct ListState {
  uint32_t ctmd_records = 0;  // record count of the list's timed-metadata description
};

// The maker notes of the timed-metadata records at `offset`, read in little-endian order. A
// record or entry too short to move the walk on, or reaching past the file, ends it.
void read_ctmd_records(_QVImageInfo* info, int64_t offset, uint32_t records) {
  const auto file_size = static_cast<int64_t>(file_view(info).size());
  info->order = kByteOrderIntel;
  int64_t start = offset;
  for (uint32_t k = 0; k < records; ++k) {
    if (start < 0 || start > file_size) break;
    ByteReader record = file_reader_at(info, start, kByteOrderIntel);
    const int64_t size = record.u32();
    const uint16_t type = record.u16() & ~uint16_t{1};
    if (size < kCtmdRecordHeader || size > file_size - start) break;
    if (type == kCtmdExifRecord && size > kCtmdEntriesStart) {
      for (int64_t t = kCtmdEntriesStart; t < size;) {
        ByteReader entry = file_reader_at(info, start + t, kByteOrderIntel);
        const int64_t entry_size = entry.u32();
        const uint32_t tag = entry.u32();
        // A TIFF header follows the entry header; its first two bytes give the note's order.
        const int64_t note_header = start + t + kCtmdEntryHeader;
        const uint16_t note_order = entry.u16();
        if (tag == tag_number(TiffTag::kMakerNote)) {
          read_canon_maker_note(note_header + 8, 0, note_order, info);
        }
        if (entry_size < kCtmdEntryHeader) break;
        t += entry_size;
      }
    }
    start += size;
  }
  info->order = kByteOrderMotorola;
}

// The TIFF structures Canon stores in boxes CMT1 to CMT4: IFD0, the EXIF IFD, the maker note
// and the GPS IFD, each behind its own TIFF header.
void read_tiff_box(_QVImageInfo* info, char which, int64_t base) {
  const uint16_t order = box_reader(info, base).u16();
  info->order = static_cast<int16_t>(order);
  switch (which) {
    case '1':
      read_tiff_ifd(base, 8, info);
      choose_tag_named_loader(info);
      break;
    case '2':
      read_exif_ifd(base, 8, info);
      choose_tag_named_loader(info);
      break;
    case '3':
      read_canon_maker_note(base, 8, order, info);
      break;
    case '4':
      if (plist_t dictionary = plist_new_dict()) {
        read_gps_ifd(info, base + 8, static_cast<int16_t>(order), base, dictionary);
        replace_dictionary(info->metadata.gps_metadata_dict, dictionary);
      }
      break;
  }
  info->order = kByteOrderMotorola;
}

// The preview box inside the preview uuid box, whose content starts at `content`.
void read_preview_uuid(_QVImageInfo* info, int64_t content) {
  ByteReader preview_type = box_reader(info, content + 28);
  if (!is(read_fourcc(preview_type), "PRVW")) return;
  const int64_t length_field = content + 44;
  info->thumbnail.thumb_length = box_reader(info, length_field).u32();
  info->thumbnail.thumb_offset = length_field + 4;
  info->thumbnail.thumb_width = info->thumbnail.thumb_height = 0;
}

// The raw track holds one sample, the raw frame's coded data: its size is the data's length.
void read_sample_size(_QVImageInfo* info, int64_t content, const FileState& file_state) {
  if (file_state.track != kRawTrack) return;
  ByteReader sizes = box_reader(info, content + 4);  // after the version and flags
  const uint32_t common_size = sizes.u32();
  const uint32_t count = sizes.u32();
  info->data_length = common_size != 0 ? common_size : count != 0 ? sizes.u32() : 0;
}

void read_chunk_offsets(_QVImageInfo* info, int64_t content, const FileState& file_state,
                        ListState* list) {
  const int64_t offset = box_reader(info, content + 12).u32();  // the low half of the first
  if (file_state.track == kPreviewTrack) return;
  if (file_state.track == kRawTrack) {
    info->data_offset = offset;
    info->load_raw = load_canon_cr3_libraw_raw;
  } else if (list->ctmd_records != 0) {
    read_ctmd_records(info, offset, list->ctmd_records);
    list->ctmd_records = 0;
  }
}

void walk_boxes(_QVImageInfo* info, FileState* file_state, int64_t start, int64_t end, int depth);

// One box at `position`; returns the position of the next, or `end` when the walk stops.
int64_t read_box(_QVImageInfo* info, FileState* file_state, ListState* list, int64_t position,
                 int64_t end, int depth) {
  ByteReader head = box_reader(info, position);
  uint64_t size = head.u32();
  const FourCC type = read_fourcc(head);
  int64_t header = 8;
  if (size == 1) {
    size = head.u64();
    header = 16;
  } else if (size == 0) {
    size = uint64_t(end - position);
  }
  // A box shorter than its own header would not move the walk on.
  if (size < uint64_t(header)) return end;
  if (depth == 0) {
    const uint64_t room = uint64_t(std::numeric_limits<int64_t>::max() - position);
    const uint64_t declared = size > room ? std::numeric_limits<uint64_t>::max() : position + size;
    file_state->declared_end = std::max(file_state->declared_end, declared);
  }
  const int64_t box_end = size >= uint64_t(end - position) ? end : position + int64_t(size);
  const int64_t content = position + header;
  if (is(type, "moov") || is(type, "trak") || is(type, "mdia") || is(type, "minf") ||
      is(type, "stbl")) {
    walk_boxes(info, file_state, content, box_end, depth + 1);
  } else if (is(type, "tkhd")) {
    file_state->track = box_reader(info, content + 12).u32();
  } else if (is(type, "stsd")) {
    ByteReader description = box_reader(info, content + 12);
    if (is(read_fourcc(description), "CTMD")) {
      list->ctmd_records = box_reader(info, content + 24).u32();
    }
  } else if (is(type, "uuid")) {
    uint8_t uuid[4];
    box_reader(info, content).read_bytes(uuid, sizeof uuid);
    if (std::memcmp(uuid, kCanonMetadataUuid, 4) == 0) {
      walk_boxes(info, file_state, content + 16, box_end, depth + 1);
    } else if (std::memcmp(uuid, kCanonPreviewUuid, 4) == 0) {
      read_preview_uuid(info, content);
    }
  } else if (is(type, "stsz")) {
    read_sample_size(info, content, *file_state);
  } else if (is(type, "co64")) {
    read_chunk_offsets(info, content, *file_state, list);
  } else if (is(type, "CMT1") || is(type, "CMT2") || is(type, "CMT3") || is(type, "CMT4")) {
    read_tiff_box(info, type[3], content);
  }
  return box_end;
}

void walk_boxes(_QVImageInfo* info, FileState* file_state, int64_t start, int64_t end, int depth) {
  if (depth > kMaxBoxNesting) return;
  ListState list;
  for (int64_t position = start; position < end;) {
    position = read_box(info, file_state, &list, position, end, depth);
  }
}

// The defaults of every CR3 file, before its boxes are read: those of opening a file, with the
// sensitivities unknown until the EXIF data give them. A package member keeps its window, which
// its load reopens (LibRaw is handed the member's bytes through it).
void set_cr3_defaults(_QVImageInfo* info) {
  const int64_t member_offset = info->phase_one.phase_one_eip_offset;
  set_opening_defaults(info);
  info->phase_one.phase_one_eip_offset = member_offset;
  std::fill(std::begin(info->metadata.iso_speed), std::end(info->metadata.iso_speed),
            kExifShortAbsent);
}

// The file type box as the head gives it: its size (the 32-bit field, the 64-bit one after the
// type when that is 1, the rest of the file when it is 0) and where its compatible brands start.
struct FileTypeBox {
  uint64_t size;
  uint64_t brands;
};

FileTypeBox file_type_box(const uint8_t head[kHeadSize], int64_t file_size) {
  ByteReader in(head, kHeadSize, kByteOrderMotorola);
  const uint32_t size = in.u32();
  in.skip(4);  // the type
  if (size == 1) return {in.u64(), 24};
  if (size == 0) return {uint64_t(std::max<int64_t>(file_size, 0)), 16};
  return {size, 16};
}

// The "crx " and "isom" brands among the file type box's compatible brands in the head.
bool has_cr3_brands(const uint8_t head[kHeadSize], int64_t file_size) {
  const FileTypeBox box = file_type_box(head, file_size);
  bool crx = false, isom = false;
  for (uint64_t at = box.brands; at + 4 <= std::min<uint64_t>(box.size, kHeadSize); at += 4) {
    crx = crx || std::memcmp(head + at, "crx ", 4) == 0;
    isom = isom || std::memcmp(head + at, "isom", 4) == 0;
  }
  return crx && isom;
}

int64_t file_type_box_end(const uint8_t head[kHeadSize], int64_t file_size) {
  const uint64_t size = file_type_box(head, file_size).size;
  return size > uint64_t(std::numeric_limits<int64_t>::max()) ? file_size : int64_t(size);
}

constexpr uint32_t kAnyIso = std::numeric_limits<uint32_t>::max();

// Baseline exposure in ISO bands: each band runs to its last ISO (inclusive).
struct ExposureBand {
  uint32_t last_iso;
  float exposure;
};

struct Cr3Model {
  std::array<uint32_t, 5> ids;         // zero-padded
  std::array<ExposureBand, 10> bands;  // up to the band ending at kAnyIso; none: unchanged
  const char* settings_name = nullptr;
};

// clang-format off
constexpr Cr3Model kCr3Models[] = {
    {{0x80000421, 0x40000218},
     {{{99, -0.63f}, {199, 0.07f}, {399, 0.06f}, {6399, -0.06f}, {51199, -0.16f},
       {kAnyIso, -0.17f}}}},
    {{0x80000424}, {{{99, -0.47f}, {199, 0.38f}, {399, 0.43f}, {6399, 0.42f}, {kAnyIso, 0.17f}}}},
    {{0x80000428}, {{{99, -0.68f}, {100, 0.16f}, {200, 0.23f}, {kAnyIso, 0.2f}}}},
    {{0x80000433}, {{{99, -0.68f}, {399, 0.32f}, {6399, 0.3f}, {kAnyIso, 0.15f}}}},
    {{0x80000435}, {{{100, -0.5f}, {200, -0.18f}, {kAnyIso, -0.16f}}}, "EOS 850D"},
    {{0x80000436}, {{{100, -0.12f}, {200, 0.2f}, {kAnyIso, 0.18f}}}, "EOS 250D"},
    {{0x80000437, 0x811}, {{{100, 0.16f}, {200, 0.23f}, {kAnyIso, 0.2f}}}},
    {{0x80000450, 0x80000495}, {{{99, -0.6f}, {200, 0.1f}, {kAnyIso, 0.08f}}}},
    {{0x80000453},
     {{{99, -0.53f}, {199, 0.37f}, {399, 0.46f}, {51199, 0.19f}, {kAnyIso, 0.27f}}}},
    {{0x80000464, 0x80000497}, {{{100, 0.08f}, {399, 0.15f}, {kAnyIso, 0.02f}}}},
    {{0x80000465, 0x80000480, 0x80000516},
     {{{100, -0.04f}, {199, 0.13f}, {399, 0.08f}, {kAnyIso, 0.06f}}}},
    {{0x80000468, 0x412, 0x812}, {{{100, 0.02f}, {200, 0.3f}, {kAnyIso, 0.28f}}}},
    {{0x80000481, 0x80000487},
     {{{99, -1.01f}, {199, -0.06f}, {399, 0.03f}, {204799, 0.01f}, {kAnyIso, -0.31f}}}},
    {{0x80000496, 0x80000517, 0x80000518, 0x80000543, 0x40000227},
     {{{99, -0.68f}, {199, 0.27f}, {399, 0.36f}, {204799, 0.34f}, {kAnyIso, 0.02f}}}},
    // ISO 1250 has a value of its own among the higher settings.
    {{0x80000498},
     {{{100, -0.05f}, {159, 0.05f}, {199, -0.11f}, {299, 0.37f}, {399, -0.2f}, {639, 0.16f},
       {799, -0.4f}, {1249, -0.09f}, {1250, -0.65f}, {kAnyIso, -0.09f}}}},
    {{0x804, 0x808}, {{{kAnyIso, 0.13f}}}},
    {{0x805}, {}},
};
// clang-format on

const Cr3Model* find_cr3_model(uint32_t id) {
  if (id == 0) return nullptr;
  for (const Cr3Model& model : kCr3Models) {
    if (std::find(model.ids.begin(), model.ids.end(), id) != model.ids.end()) return &model;
  }
  return nullptr;
}

// Returns false for a model identifier the table does not list.
bool set_baseline_exposure(_QVImageInfo* info) {
  const Cr3Model* model = find_cr3_model(info->canon.canon_model_id);
  if (model == nullptr) return false;
  if (model->settings_name != nullptr)
    replace_text(info->metadata.model_for_settings, model->settings_name);
  const uint32_t iso = info->metadata.iso_speed[0];
  for (const ExposureBand& band : model->bands) {
    if (band.last_iso == 0) break;
    if (iso <= band.last_iso) {
      info->levels.camera_base_exp = band.exposure;
      break;
    }
  }
  return true;
}

// A file pruned to the first bytes of its raw frame may keep sizes that match what is left, but
// the frame's own headers still declare the bytes it needs.
void extend_to_frame_headers(_QVImageInfo* info) {
  const std::span<const uint8_t> file = file_view(info);
  if (info->data_offset <= 0 || uint64_t(info->data_offset) >= file.size()) return;
  const uint64_t frame = crx_declared_frame_bytes(file.subspan(uint64_t(info->data_offset)));
  info->data_length = static_cast<uint32_t>(std::max<uint64_t>(
      info->data_length, std::min<uint64_t>(frame, std::numeric_limits<uint32_t>::max())));
}

}  // namespace

uint64_t read_bmff_boxes(_QVImageInfo* info, int64_t start, int64_t end) {
  const int16_t saved_order = info->order;
  info->order = kByteOrderMotorola;
  FileState file_state;
  walk_boxes(info, &file_state, start, end, 0);
  info->order = saved_order;
  return file_state.declared_end;
}

void identify_canon_cr3(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  info->geometry.raw_height = info->geometry.raw_width = 0;
  info->load_raw = nullptr;
  const auto file_size = static_cast<int64_t>(file_view(info).size());
  if (!has_cr3_brands(head, file_size)) return;
  set_cr3_defaults(info);
  const uint64_t declared_end =
      read_bmff_boxes(info, file_type_box_end(head, file_size), file_size);
  if (declared_end > uint64_t(file_size)) {
    info->refusal = {RefusalReason::kTruncated, "a Canon CR3 file", "whose boxes run past its end",
                     declared_end};
  }
  extend_to_frame_headers(info);
  // The IFD0 of the first box leaves a per-IFD record no rule reads.
  release_tiff_ifd_records(info);
  info->canon.cr2_slice[0] = 0;
  info->identification_complete = 1;
  if (!set_baseline_exposure(info)) {
    info->load_raw = nullptr;
    info->geometry.raw_height = info->geometry.raw_width = 0;
  }
}
