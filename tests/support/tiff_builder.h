#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rawdecoder/record/tiff_tag.h"
#include "tests/support/memory_file.h"
#include "tests/support/temp_file.h"

namespace test_support {

enum class ByteOrder { little, big };  // "II", "MM"

enum class TiffType : uint16_t {
  u8 = 1,  // BYTE
  ascii = 2,
  u16 = 3,  // SHORT
  u32 = 4,  // LONG
  urational = 5,
  s8 = 6,  // SBYTE
  undefined = 7,
  s16 = 8,  // SSHORT
  s32 = 9,  // SLONG
  srational = 10,
  f32 = 11,  // FLOAT
  f64 = 12,  // DOUBLE
  ifd = 13,
};

// Bytes of one unit of a type's values; a rational is two units.
uint64_t type_unit_size(TiffType type);

// `count` 14-bit samples scattered by a multiplicative hash; `shift` picks the pattern.
inline std::vector<uint16_t> scattered_samples(size_t count, int shift) {
  std::vector<uint16_t> v(count);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 2654435761u >> shift) % 16384);
  return v;
}

// 16-bit samples as the bytes of a strip or tile in `order`.
inline std::vector<uint8_t> sample_bytes(ByteOrder order, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (uint16_t s : samples) {
    const uint8_t hi = uint8_t(s >> 8), lo = uint8_t(s);
    bytes.push_back(order == ByteOrder::little ? lo : hi);
    bytes.push_back(order == ByteOrder::little ? hi : lo);
  }
  return bytes;
}

struct URational {
  uint32_t num;
  uint32_t den;
};
struct SRational {
  int32_t num;
  int32_t den;
};

// A place in the file that an entry or a pointer can name: an IFD or a payload, plus a byte delta.
struct BlockRef {
  const void* block = nullptr;
  int64_t delta = 0;
  BlockRef operator+(int64_t more) const { return {block, delta + more}; }
};

class TiffIfd;

// How a maker note holding an IFD is laid out inside its entry's value.
struct MakerNoteLayout {
  std::vector<uint8_t> prefix;  // written before the IFD (a signature, an embedded TIFF header)
  ByteOrder order = ByteOrder::little;
  // Offsets inside the note count from this many bytes into the note; none: file offsets.
  std::optional<uint32_t> offsets_from;
};

// One IFD entry. The claim_* calls write something other than the truth, for hostile input.
class TiffEntry {
 public:
  uint16_t tag() const { return tag_; }
  TiffEntry& claim_count(uint32_t count);
  TiffEntry& claim_type(uint16_t type);
  // The value field holds this offset and the values themselves are not written.
  TiffEntry& claim_offset(uint32_t offset);

 private:
  friend class TiffIfd;
  friend class TiffLayout;
  struct MakerNote;

  TiffEntry(uint16_t tag, TiffType type);
  uint32_t real_count() const;
  uint64_t unit_size() const;

  uint16_t tag_;
  TiffType type_;
  std::vector<uint64_t> units_;  // one per value (two per rational), written unit_size() wide
  std::vector<BlockRef> refs_;   // offset entries: resolved when the file is laid out
  std::shared_ptr<MakerNote> maker_note_;
  std::optional<uint32_t> claimed_count_;
  std::optional<uint16_t> claimed_type_;
  std::optional<uint32_t> claimed_offset_;
  bool raw_ = false;  // added by add_raw: twelve bytes exactly as given
};

// How strip or tile tables are written: the offsets' and byte counts' types, and where the
// pieces go (the first at `at`, the others right after it; automatic without it).
struct StripLayout {
  TiffType offset_type = TiffType::u32;
  TiffType count_type = TiffType::u32;
  std::optional<uint64_t> at = std::nullopt;
};

// A tag given by its name or, for maker-note and made-up tags, by its number.
class TagNumber {
 public:
  constexpr TagNumber(uint16_t number) : number_(number) {}
  constexpr TagNumber(TiffTag tag) : number_(tag_number(tag)) {}
  constexpr operator uint16_t() const { return number_; }

 private:
  uint16_t number_;
};

class TiffIfd {
 public:
  TiffIfd(const TiffIfd&) = delete;
  TiffIfd& operator=(const TiffIfd&) = delete;
  ~TiffIfd();

  // Typed values; each replaces an entry with the same tag. Values must fit the type.
  TiffEntry& set(TagNumber tag, TiffType type, const std::vector<int64_t>& values);
  TiffEntry& set_ascii(TagNumber tag, std::string_view text);  // a NUL is appended
  TiffEntry& set_bytes(TagNumber tag, TiffType type, std::span<const uint8_t> bytes);
  TiffEntry& set_rationals(TagNumber tag, const std::vector<URational>& values);
  TiffEntry& set_srationals(TagNumber tag, const std::vector<SRational>& values);
  TiffEntry& set_floats(TagNumber tag, const std::vector<float>& values);
  TiffEntry& set_doubles(TagNumber tag, const std::vector<double>& values);
  // Offsets of IFDs or payloads (type u32, u16 or ifd).
  TiffEntry& set_offsets(TagNumber tag, TiffType type, const std::vector<BlockRef>& targets);
  // Appended as given, even beside an entry with the same tag: type, count and value field.
  TiffEntry& add_raw(TagNumber tag, uint16_t type, uint32_t count, uint32_t value_field);
  void remove(TagNumber tag);
  TiffEntry* find(TagNumber tag);

  // Bytes placed in the file (inside the note when this IFD belongs to a maker note).
  BlockRef add_payload(std::vector<uint8_t> bytes, std::optional<uint64_t> at = std::nullopt);
  // StripOffsets/StripByteCounts or TileOffsets/TileByteCounts for the given pieces.
  std::vector<BlockRef> set_strips(std::vector<std::vector<uint8_t>> strips,
                                   const StripLayout& layout = {});
  std::vector<BlockRef> set_tiles(std::vector<std::vector<uint8_t>> tiles,
                                  const StripLayout& layout = {});

  // IFDs reached through a pointer entry of this one; created here and placed after it.
  TiffIfd& add_child(TagNumber tag, TiffType type = TiffType::u32);  // appends to the entry
  TiffIfd& add_sub_ifd(TiffType type = TiffType::u32) { return add_child(330, type); }
  TiffIfd& exif_ifd();  // tag 34665, made on first use
  TiffIfd& gps_ifd();   // tag 34853, made on first use
  // A maker note (tag 0x927C unless given) holding an IFD; returns the note's IFD.
  TiffIfd& set_maker_note_ifd(const MakerNoteLayout& layout, TagNumber tag = TiffTag::kMakerNote);

  // The IFD chain: a new IFD after this one, or the next pointer aimed elsewhere.
  TiffIfd& add_next();
  void link_next(const TiffIfd& target);  // e.g. back to an earlier IFD: a loop
  void claim_next_offset(uint32_t offset);
  void claim_entry_count(uint16_t count);
  void keep_entry_order() { sorted_ = false; }  // entries in the order added, not by tag

  BlockRef ref(int64_t delta = 0) const { return {this, delta}; }

 private:
  friend class TiffBuilder;
  friend class TiffLayout;
  struct Payload {
    std::vector<uint8_t> bytes;
    std::optional<uint64_t> at;
  };

  TiffIfd() = default;
  TiffEntry& replace(TiffEntry entry);
  TiffIfd& existing_child(TagNumber tag);
  std::vector<BlockRef> set_pieces(uint16_t offsets_tag, uint16_t counts_tag,
                                   std::vector<std::vector<uint8_t>> pieces,
                                   const StripLayout& layout);
  std::vector<const TiffEntry*> entries_in_write_order() const;

  std::list<TiffEntry> entries_;
  std::list<Payload> payloads_;
  std::vector<std::unique_ptr<TiffIfd>> children_;
  std::unique_ptr<TiffIfd> next_;
  const TiffIfd* linked_next_ = nullptr;
  std::optional<uint32_t> claimed_next_;
  std::optional<uint16_t> claimed_entry_count_;
  bool sorted_ = true;
};

// Writes TIFF-structured files: the header, IFD chains with their nested IFDs and values, and
// payloads at automatic or chosen offsets. Values and IFDs start on even offsets.
class TiffBuilder {
 public:
  explicit TiffBuilder(ByteOrder order = ByteOrder::little);
  ~TiffBuilder();
  TiffBuilder(const TiffBuilder&) = delete;
  TiffBuilder& operator=(const TiffBuilder&) = delete;

  ByteOrder order() const { return order_; }
  TiffIfd& add_ifd();  // appended to the main chain (the first is the header's IFD)
  BlockRef add_payload(std::vector<uint8_t> bytes, std::optional<uint64_t> at = std::nullopt);
  // A 32-bit offset of the target, in file byte order, at a fixed position (a private header).
  void write_offset_at(uint64_t position, BlockRef target);
  void claim_magic(uint16_t magic) { magic_ = magic; }
  void claim_first_ifd_offset(uint32_t offset) { claimed_first_ifd_ = offset; }

  std::vector<uint8_t> bytes() const;
  MemoryFile open_memory_file() const { return MemoryFile(bytes()); }
  void write_file(const std::filesystem::path& path) const { write_file_bytes(path, bytes()); }
  TempFile write_temp_file(const std::string& suffix = ".tif") const {
    return TempFile(bytes(), suffix);
  }

 private:
  friend class TiffLayout;

  ByteOrder order_;
  uint16_t magic_ = 42;
  std::optional<uint32_t> claimed_first_ifd_;
  std::unique_ptr<TiffIfd> first_;
  TiffIfd payload_owner_;  // holds the builder's own payloads; never written as an IFD
  std::vector<std::pair<uint64_t, BlockRef>> pointers_;
};

// The tags of an uncompressed image of 16-bit CFA samples of the given size.
inline void set_cfa16_image(TiffIfd& ifd, int64_t width, int64_t height) {
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {16});
  ifd.set(TiffTag::kCompression, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
}

}  // namespace test_support
