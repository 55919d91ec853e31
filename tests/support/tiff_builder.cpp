/*
 * Builds TIFF files from a tree of IFDs, including files whose fields contradict their content.
 * The setters store values, block references or nested maker notes without knowing file positions;
 * bytes() then runs TiffLayout, which first assigns positions and then writes, so offsets can
 * point forward as well as back. Blocks are looked up by their address, so an IFD or payload must
 * not move between being referenced and being written. Claimed values change what a field says,
 * and a claimed offset also leaves the entry's own values out of the file.
 */
#include "tests/support/tiff_builder.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace test_support {

// Size of one stored unit rather than one value: a rational is held as two units of 4 bytes, and
// real_count() halves their number again.
uint64_t type_unit_size(TiffType type) {
  switch (type) {
    case TiffType::u8:
    case TiffType::ascii:
    case TiffType::s8:
    case TiffType::undefined:
      return 1;
    case TiffType::u16:
    case TiffType::s16:
      return 2;
    case TiffType::f64:
      return 8;
    default:  // LONG, SLONG, FLOAT, IFD and each half of a rational
      return 4;
  }
}

// A value made of prefix bytes and an IFD of its own, which may use another byte order and count
// its offsets from another place than the file around it.
struct TiffEntry::MakerNote {
  MakerNoteLayout layout;
  std::unique_ptr<TiffIfd> ifd;
};

namespace {

constexpr uint64_t kIfdEntrySize = 12;
constexpr uint64_t kHeaderSize = 8;

bool is_rational(TiffType type) {
  return type == TiffType::urational || type == TiffType::srational;
}

void check_range(int64_t value, int64_t low, int64_t high, uint16_t tag) {
  if (value < low || value > high) {
    throw std::invalid_argument("value " + std::to_string(value) +
                                " does not fit the type of tag " + std::to_string(tag));
  }
}

// Checks the value against the range of the type and returns its bits at that width, so -1 as s16
// becomes 0xFFFF. Rationals and floating-point types have their own setters and throw here.
uint64_t integer_unit(TiffType type, int64_t value, uint16_t tag) {
  switch (type) {
    case TiffType::u8:
    case TiffType::ascii:
    case TiffType::undefined:
      check_range(value, 0, 0xFF, tag);
      return static_cast<uint64_t>(value);
    case TiffType::s8:
      check_range(value, -0x80, 0x7F, tag);
      return static_cast<uint8_t>(value);
    case TiffType::u16:
      check_range(value, 0, 0xFFFF, tag);
      return static_cast<uint64_t>(value);
    case TiffType::s16:
      check_range(value, -0x8000, 0x7FFF, tag);
      return static_cast<uint16_t>(value);
    case TiffType::u32:
    case TiffType::ifd:
      check_range(value, 0, 0xFFFFFFFFll, tag);
      return static_cast<uint64_t>(value);
    case TiffType::s32:
      check_range(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                  tag);
      return static_cast<uint32_t>(value);
    default:
      throw std::invalid_argument("set() takes integer types; tag " + std::to_string(tag));
  }
}

// Writes the low `width` bytes of the value, growing the buffer with zeros when it is too short.
// 0x1234 at width 2 gives 34 12 in little order (shifts 0, 8) and 12 34 in big order (shifts 8,
// 0).
void put_uint(std::vector<uint8_t>& out, uint64_t at, uint64_t value, uint64_t width,
              ByteOrder order) {
  if (at + width > out.size()) out.resize(at + width);
  for (uint64_t i = 0; i < width; ++i) {
    const uint64_t shift = order == ByteOrder::little ? 8 * i : 8 * (width - 1 - i);
    out[at + i] = static_cast<uint8_t>(value >> shift);
  }
}

// Half-open: `end` is the first byte after the range.
struct Range {
  uint64_t begin;
  uint64_t end;
};

// Hands out positions in file order, stepping over ranges that were placed by hand.
class Allocator {
 public:
  Allocator(uint64_t start, std::vector<Range> fixed) : cursor_(start), fixed_(std::move(fixed)) {}

  // Finds the first fitting position from the cursor on. Stepping over one range can land in
  // another already checked, or on an odd byte, so passes repeat until one moves nothing. With the
  // cursor at 8, size 4, word alignment and fixed ranges 20-31 and 10-20 in that order, the passes
  // go from 8 to 20, then to 31, then align to 32.
  uint64_t take(uint64_t size, bool word_aligned) {
    uint64_t pos = cursor_;
    for (bool moved = true; moved;) {
      moved = false;
      if (word_aligned) pos += pos & 1;
      for (const Range& r : fixed_) {
        // An empty block is tested as one byte, which keeps it from being placed inside a fixed
        // range.
        if (pos < r.end && r.begin < pos + std::max<uint64_t>(size, 1)) {
          pos = r.end;
          moved = true;
        }
      }
    }
    // The cursor does not go back, so room skipped in front of a fixed range stays unused.
    cursor_ = pos + size;
    return pos;
  }
  uint64_t cursor() const { return cursor_; }

 private:
  uint64_t cursor_;
  std::vector<Range> fixed_;
};

}  // namespace

// ---- entries ----

TiffEntry::TiffEntry(uint16_t tag, TiffType type) : tag_(tag), type_(type) {}

// The claims replace the written field alone; sizes still follow the real type and values. Each
// returns the entry so that it can be chained onto a setter.
TiffEntry& TiffEntry::claim_count(uint32_t count) {
  claimed_count_ = count;
  return *this;
}
TiffEntry& TiffEntry::claim_type(uint16_t type) {
  claimed_type_ = type;
  return *this;
}
// With this set, place_ifd() reserves no room for the value and write_ifd() writes the claim in
// its stead.
TiffEntry& TiffEntry::claim_offset(uint32_t offset) {
  claimed_offset_ = offset;
  return *this;
}

uint64_t TiffEntry::unit_size() const { return type_unit_size(type_); }

// The count as TIFF defines it: two rationals are four units and count as 2. An entry holds either
// references or units, so the first test settles which to count.
uint32_t TiffEntry::real_count() const {
  if (!refs_.empty()) return static_cast<uint32_t>(refs_.size());
  return static_cast<uint32_t>(is_rational(type_) ? units_.size() / 2 : units_.size());
}

// ---- IFDs ----

TiffIfd::~TiffIfd() = default;

// Setting a tag again overwrites its entry in place, earlier claims included. Raw entries are
// passed over, so a raw duplicate of the tag survives.
TiffEntry& TiffIfd::replace(TiffEntry entry) {
  for (TiffEntry& existing : entries_) {
    if (existing.tag_ == entry.tag_ && !existing.raw_) {
      existing = std::move(entry);
      return existing;
    }
  }
  return entries_.emplace_back(std::move(entry));
}

TiffEntry& TiffIfd::set(TagNumber tag, TiffType type, const std::vector<int64_t>& values) {
  TiffEntry entry(tag, type);
  for (int64_t v : values) entry.units_.push_back(integer_unit(type, v, tag));
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_ascii(TagNumber tag, std::string_view text) {
  TiffEntry entry(tag, TiffType::ascii);
  for (char c : text) entry.units_.push_back(static_cast<uint8_t>(c));
  // The closing NUL belongs to the value and is counted: "abc" has a count of 4.
  entry.units_.push_back(0);
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_bytes(TagNumber tag, TiffType type, std::span<const uint8_t> bytes) {
  if (type_unit_size(type) != 1) throw std::invalid_argument("set_bytes takes one-byte types");
  TiffEntry entry(tag, type);
  entry.units_.assign(bytes.begin(), bytes.end());
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_rationals(TagNumber tag, const std::vector<URational>& values) {
  TiffEntry entry(tag, TiffType::urational);
  for (const URational& v : values) {
    entry.units_.push_back(v.num);
    entry.units_.push_back(v.den);
  }
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_srationals(TagNumber tag, const std::vector<SRational>& values) {
  TiffEntry entry(tag, TiffType::srational);
  for (const SRational& v : values) {
    // Going through uint32_t keeps the sign bits within 32 bits: -1 is held as 0xFFFFFFFF.
    entry.units_.push_back(static_cast<uint32_t>(v.num));
    entry.units_.push_back(static_cast<uint32_t>(v.den));
  }
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_floats(TagNumber tag, const std::vector<float>& values) {
  TiffEntry entry(tag, TiffType::f32);
  // The bit pattern is stored, not the number, so put_uint() can order the bytes of a float like
  // those of an integer: 1.0f is held as 0x3F800000.
  for (float v : values) entry.units_.push_back(std::bit_cast<uint32_t>(v));
  return replace(std::move(entry));
}

TiffEntry& TiffIfd::set_doubles(TagNumber tag, const std::vector<double>& values) {
  TiffEntry entry(tag, TiffType::f64);
  for (double v : values) entry.units_.push_back(std::bit_cast<uint64_t>(v));
  return replace(std::move(entry));
}

// The targets stay references until resolve() turns them into numbers during writing, since no
// position exists yet.
TiffEntry& TiffIfd::set_offsets(TagNumber tag, TiffType type, const std::vector<BlockRef>& targets) {
  if (type != TiffType::u32 && type != TiffType::u16 && type != TiffType::ifd) {
    throw std::invalid_argument("offsets are u16, u32 or ifd");
  }
  TiffEntry entry(tag, type);
  entry.refs_ = targets;
  return replace(std::move(entry));
}

// Appends rather than replaces, so a tag can occur more than once. All three fields are written as
// given, and the claimed offset means that no value is laid out.
TiffEntry& TiffIfd::add_raw(TagNumber tag, uint16_t type, uint32_t count, uint32_t value_field) {
  TiffEntry& entry = entries_.emplace_back(TiffEntry(tag, TiffType::undefined));
  entry.raw_ = true;
  entry.claimed_type_ = type;
  entry.claimed_count_ = count;
  entry.claimed_offset_ = value_field;
  return entry;
}

// Takes out each entry with the tag, raw ones included, unlike replace().
void TiffIfd::remove(TagNumber tag) {
  entries_.remove_if([tag](const TiffEntry& e) { return e.tag_ == tag; });
}

TiffEntry* TiffIfd::find(TagNumber tag) {
  for (TiffEntry& e : entries_) {
    if (e.tag_ == tag) return &e;
  }
  return nullptr;
}

// The reference names the payload's first byte. `at` pins the payload to an absolute file
// position; without it the allocator chooses one.
BlockRef TiffIfd::add_payload(std::vector<uint8_t> bytes, std::optional<uint64_t> at) {
  const Payload& p = payloads_.emplace_back(Payload{std::move(bytes), at});
  return {&p, 0};
}

// Stores the pieces as payloads and fills the two parallel tags, one offset and one count a piece.
// With layout.at at 1000, pieces of 300 and 200 bytes start at 1000 and 1300; without it the
// allocator places them in turn.
std::vector<BlockRef> TiffIfd::set_pieces(uint16_t offsets_tag, uint16_t counts_tag,
                                          std::vector<std::vector<uint8_t>> pieces,
                                          const StripLayout& layout) {
  std::vector<BlockRef> refs;
  std::vector<int64_t> counts;
  std::optional<uint64_t> at = layout.at;
  for (auto& piece : pieces) {
    counts.push_back(static_cast<int64_t>(piece.size()));
    // Read before the move below, which gives the bytes away.
    const uint64_t size = piece.size();
    refs.push_back(add_payload(std::move(piece), at));
    if (at) *at += size;
  }
  set_offsets(offsets_tag, layout.offset_type, refs);
  set(counts_tag, layout.count_type, counts);
  return refs;
}

std::vector<BlockRef> TiffIfd::set_strips(std::vector<std::vector<uint8_t>> strips,
                                          const StripLayout& layout) {
  return set_pieces(273, 279, std::move(strips), layout);
}

std::vector<BlockRef> TiffIfd::set_tiles(std::vector<std::vector<uint8_t>> tiles,
                                         const StripLayout& layout) {
  return set_pieces(324, 325, std::move(tiles), layout);
}

TiffIfd& TiffIfd::add_child(TagNumber tag, TiffType type) {
  children_.push_back(std::unique_ptr<TiffIfd>(new TiffIfd()));
  TiffIfd& child = *children_.back();
  TiffEntry* entry = find(tag);
  // A further child under the same tag adds an offset to the existing entry and keeps that entry's
  // type; `type` counts just for the first.
  if (entry != nullptr && !entry->refs_.empty()) {
    entry->refs_.push_back(child.ref());
  } else {
    set_offsets(tag, type, {child.ref()});
  }
  return child;
}

// Reuses the child when the tag holds a single reference to an IFD owned here, and adds one
// otherwise, so repeated calls to exif_ifd() or gps_ifd() reach the same IFD.
TiffIfd& TiffIfd::existing_child(TagNumber tag) {
  if (TiffEntry* entry = find(tag); entry != nullptr && entry->refs_.size() == 1) {
    for (auto& child : children_) {
      if (entry->refs_[0].block == child.get()) return *child;
    }
  }
  return add_child(tag);
}

TiffIfd& TiffIfd::exif_ifd() { return existing_child(TiffTag::kExifIfd); }
TiffIfd& TiffIfd::gps_ifd() { return existing_child(TiffTag::kGpsIfd); }

// The nested IFD belongs to the entry and not to children_, because it is laid out as the entry's
// value in a region of its own.
TiffIfd& TiffIfd::set_maker_note_ifd(const MakerNoteLayout& layout, TagNumber tag) {
  TiffEntry entry(tag, TiffType::undefined);
  entry.maker_note_ = std::make_shared<TiffEntry::MakerNote>();
  entry.maker_note_->layout = layout;
  entry.maker_note_->ifd.reset(new TiffIfd());
  return *replace(std::move(entry)).maker_note_->ifd;
}

TiffIfd& TiffIfd::add_next() {
  if (next_) throw std::logic_error("this IFD already has a next IFD");
  next_.reset(new TiffIfd());
  return *next_;
}

// Sets the written link without taking ownership. Layout follows next_ alone, so a link back to an
// earlier IFD makes a loop in the file but not in the layout; the target must be laid out
// elsewhere in the same tree.
void TiffIfd::link_next(const TiffIfd& target) { linked_next_ = &target; }
void TiffIfd::claim_next_offset(uint32_t offset) { claimed_next_ = offset; }
void TiffIfd::claim_entry_count(uint16_t count) { claimed_entry_count_ = count; }

std::vector<const TiffEntry*> TiffIfd::entries_in_write_order() const {
  std::vector<const TiffEntry*> order;
  for (const TiffEntry& e : entries_) order.push_back(&e);
  if (sorted_) {
    // The sort is stable so that duplicates of a tag keep the order in which they were added.
    std::stable_sort(order.begin(), order.end(),
                     [](const TiffEntry* a, const TiffEntry* b) { return a->tag_ < b->tag_; });
  }
  return order;
}

// ---- layout ----

// Two passes over the IFD tree: place every block, then write it with offsets resolved.
class TiffLayout {
 public:
  explicit TiffLayout(const TiffBuilder& builder) : builder_(builder) {}

  std::vector<uint8_t> write() {
    // The header, the payloads placed by hand and the four-byte pointer fields are reserved before
    // anything is allocated, so that automatic blocks go around them.
    std::vector<Range> fixed{{0, kHeaderSize}};
    collect_fixed(builder_.payload_owner_, fixed);
    if (builder_.first_) collect_fixed_tree(*builder_.first_, fixed);
    for (const auto& [at, target] : builder_.pointers_) fixed.push_back({at, at + 4});
    Allocator allocator(kHeaderSize, fixed);
    const Region main{0, builder_.order_};
    std::vector<const TiffIfd*> owners;
    if (builder_.first_) owners.push_back(builder_.first_.get());
    // Comes last, so the builder's own payloads follow those of the IFD tree.
    owners.push_back(&builder_.payload_owner_);
    place_region(owners, main, allocator);

    std::vector<uint8_t> out(kHeaderSize);
    const bool little = builder_.order_ == ByteOrder::little;
    out[0] = out[1] = little ? 'I' : 'M';
    put_uint(out, 2, builder_.magic_, 2, main.order);
    uint64_t first = 0;
    if (builder_.claimed_first_ifd_) {
      first = *builder_.claimed_first_ifd_;
    } else if (builder_.first_) {
      first = position_.at(builder_.first_.get());
    }
    put_uint(out, 4, first, 4, main.order);
    write_region(owners, main, out);
    // Written after the regions because a pointer may lie inside a payload, whose copy would
    // overwrite it.
    for (const auto& [at, target] : builder_.pointers_) {
      put_uint(out, at, resolve(target, main), 4, main.order);
    }
    return out;
  }

 private:
  struct Region {
    uint64_t base;  // offsets in this region count from here
    ByteOrder order;
  };

  static void collect_fixed(const TiffIfd& ifd, std::vector<Range>& fixed) {
    for (const auto& p : ifd.payloads_) {
      if (p.at) fixed.push_back({*p.at, *p.at + p.bytes.size()});
    }
  }
  static void collect_fixed_tree(const TiffIfd& ifd, std::vector<Range>& fixed) {
    collect_fixed(ifd, fixed);
    for (const TiffEntry& e : ifd.entries_) {
      if (e.maker_note_) collect_fixed_tree(*e.maker_note_->ifd, fixed);
    }
    for (const auto& child : ifd.children_) collect_fixed_tree(*child, fixed);
    if (ifd.next_) collect_fixed_tree(*ifd.next_, fixed);
  }

  // Two bytes of entry count, 12 an entry and four for the next offset: three entries take 42
  // bytes. A claimed entry count does not change this.
  static uint64_t ifd_size(const TiffIfd& ifd) {
    return 2 + kIfdEntrySize * ifd.entries_.size() + 4;
  }

  uint64_t value_size(const TiffEntry& e) const {
    if (e.maker_note_) return note_size_.at(&e);
    if (!e.refs_.empty()) return e.refs_.size() * e.unit_size();
    return e.units_.size() * e.unit_size();
  }

  // A maker note's size does not depend on where it lands, so it is measured on its own.
  uint64_t measure_note(const TiffEntry::MakerNote& note) {
    // A separate layout keeps the trial positions out of position_. Allocation starts behind the
    // prefix, so the final cursor is the size with the prefix included. The real note starts at an
    // even position, which makes its alignment padding the same as here.
    TiffLayout scratch(builder_);
    Allocator allocator(note.layout.prefix.size(), {});
    scratch.place_region({note.ifd.get()}, Region{0, note.layout.order}, allocator);
    return allocator.cursor();
  }

  void place_region(const std::vector<const TiffIfd*>& chains, Region region,
                    Allocator& allocator) {
    // Payloads are collected during the walk and placed after it, so the automatic ones follow the
    // region's IFDs and out-of-line values.
    std::vector<const TiffIfd::Payload*> payloads;
    for (const TiffIfd* first : chains) place_chain(*first, region, allocator, payloads);
    for (const auto* p : payloads) {
      position_[p] = p->at ? *p->at : allocator.take(p->bytes.size(), false);
    }
  }

  void place_chain(const TiffIfd& first, Region region, Allocator& allocator,
                   std::vector<const TiffIfd::Payload*>& payloads) {
    for (const TiffIfd* ifd = &first; ifd != nullptr; ifd = ifd->next_.get()) {
      // payload_owner_ merely holds payloads and gets no IFD in the file.
      const bool is_ifd = ifd != &builder_.payload_owner_;
      if (is_ifd) place_ifd(*ifd, region, allocator, payloads);
      for (const auto& p : ifd->payloads_) payloads.push_back(&p);
    }
  }

  void place_ifd(const TiffIfd& ifd, Region region, Allocator& allocator,
                 std::vector<const TiffIfd::Payload*>& payloads) {
    position_[&ifd] = allocator.take(ifd_size(ifd), true);
    for (const TiffEntry* e : ifd.entries_in_write_order()) {
      // Needed even under a claimed offset, since write_ifd() takes the note's count from this
      // size.
      if (e->maker_note_) note_size_[e] = measure_note(*e->maker_note_);
      if (e->claimed_offset_) continue;
      if (e->maker_note_) {
        const TiffEntry::MakerNote& note = *e->maker_note_;
        const uint64_t at = allocator.take(note_size_[e], true);
        position_[e] = at;
        // Allocates inside the room just taken for the note. Positions stay absolute and the base
        // alone shifts the written offsets: for a note at 100 with a 10-byte prefix and
        // offsets_from 10, the base is 110 and the nested IFD at 110 has offset 0. Without
        // offsets_from, offsets count from the start of the file.
        Allocator inner(at + note.layout.prefix.size(), {});
        const uint64_t base = note.layout.offsets_from ? at + *note.layout.offsets_from : 0;
        place_region({note.ifd.get()}, Region{base, note.layout.order}, inner);
      } else if (value_size(*e) > 4) {
        // Values of up to 4 bytes stay in the entry itself: two u16 fit, a third moves them all
        // out.
        position_[e] = allocator.take(value_size(*e), true);
      }
    }
    for (const auto& child : ifd.children_) place_chain(*child, region, allocator, payloads);
  }

  uint64_t resolve(const BlockRef& ref, Region region) const {
    auto it = position_.find(ref.block);
    if (it == position_.end())
      throw std::logic_error("an offset names a block that is not laid out");
    // Signed, so that a delta can point before the block: position 500 with base 110 and delta -2
    // gives 388.
    return static_cast<uint64_t>(static_cast<int64_t>(it->second - region.base) + ref.delta);
  }

  // Visits the same IFDs and payloads that place_region() placed, so each lookup in position_
  // succeeds. The order of writing does not matter to offsets, as the positions are already final.
  void write_region(const std::vector<const TiffIfd*>& chains, Region region,
                    std::vector<uint8_t>& out) const {
    for (const TiffIfd* first : chains) {
      for (const TiffIfd* ifd = first; ifd != nullptr; ifd = ifd->next_.get()) {
        if (ifd != &builder_.payload_owner_) write_ifd(*ifd, region, out);
        for (const auto& p : ifd->payloads_) {
          const uint64_t at = position_.at(&p);
          if (at + p.bytes.size() > out.size()) out.resize(at + p.bytes.size());
          std::copy(p.bytes.begin(), p.bytes.end(), out.begin() + static_cast<int64_t>(at));
        }
      }
    }
  }

  void write_ifd(const TiffIfd& ifd, Region region, std::vector<uint8_t>& out) const {
    const ByteOrder order = region.order;
    uint64_t at = position_.at(&ifd);
    const auto entries = ifd.entries_in_write_order();
    put_uint(out, at, ifd.claimed_entry_count_.value_or(static_cast<uint16_t>(entries.size())), 2,
             order);
    at += 2;
    for (const TiffEntry* e : entries) {
      put_uint(out, at + 2, e->claimed_type_.value_or(static_cast<uint16_t>(e->type_)), 2, order);
      const uint64_t count = e->maker_note_ ? value_size(*e) : e->real_count();
      put_uint(out, at + 4, e->claimed_count_.value_or(static_cast<uint32_t>(count)), 4, order);
      if (e->claimed_offset_) {
        put_uint(out, at + 8, *e->claimed_offset_, 4, order);
      } else if (e->maker_note_) {
        put_uint(out, at + 8, position_.at(e) - region.base, 4, order);
        write_note(*e, out);
      } else {
        const bool in_line = value_size(*e) <= 4;
        const uint64_t value_at = in_line ? at + 8 : position_.at(e);
        // Clears the field before write_values() fills it. A single in-line u16 therefore takes
        // the first two bytes and leaves two zeros after it, in either byte order.
        put_uint(out, at + 8, in_line ? 0 : value_at - region.base, 4, order);
        write_values(*e, value_at, region, out);
      }
      put_uint(out, at, e->tag_, 2, order);
      at += kIfdEntrySize;
    }
    uint64_t next = 0;
    // A claimed offset wins over a link, and a link over the owned next IFD; with none of them the
    // zero ends the chain.
    if (ifd.claimed_next_) {
      next = *ifd.claimed_next_;
    } else if (ifd.linked_next_ != nullptr) {
      next = resolve(ifd.linked_next_->ref(), region);
    } else if (ifd.next_) {
      next = resolve(ifd.next_->ref(), region);
    }
    put_uint(out, at, next, 4, order);
    for (const auto& child : ifd.children_) write_region({child.get()}, region, out);
  }

  // Offsets are resolved against the region, so those within a maker note follow the note's base
  // and byte order.
  void write_values(const TiffEntry& e, uint64_t at, Region region,
                    std::vector<uint8_t>& out) const {
    const uint64_t width = e.unit_size();
    if (!e.refs_.empty()) {
      for (const BlockRef& ref : e.refs_) {
        put_uint(out, at, resolve(ref, region), width, region.order);
        at += width;
      }
      return;
    }
    for (uint64_t unit : e.units_) {
      put_uint(out, at, unit, width, region.order);
      at += width;
    }
  }

  void write_note(const TiffEntry& e, std::vector<uint8_t>& out) const {
    const TiffEntry::MakerNote& note = *e.maker_note_;
    const uint64_t at = position_.at(&e);
    const auto& prefix = note.layout.prefix;
    if (at + prefix.size() > out.size()) out.resize(at + prefix.size());
    std::copy(prefix.begin(), prefix.end(), out.begin() + static_cast<int64_t>(at));
    // Must be worked out as in place_ifd(), or the nested offsets would miss their blocks.
    const uint64_t base = note.layout.offsets_from ? at + *note.layout.offsets_from : 0;
    write_region({note.ifd.get()}, Region{base, note.layout.order}, out);
    // The note's own extent, so a note ending in padding still has its full size.
    if (at + value_size(e) > out.size()) out.resize(at + value_size(e));
  }

  const TiffBuilder& builder_;
  // Absolute positions, keyed by the address of an IFD, a payload, or an entry whose value lies
  // outside its field.
  std::unordered_map<const void*, uint64_t> position_;
  // Whole size of each maker note, prefix included; filled by place_ifd() and read through
  // value_size().
  std::unordered_map<const TiffEntry*, uint64_t> note_size_;
};

// ---- builder ----

TiffBuilder::TiffBuilder(ByteOrder order) : order_(order) {}
TiffBuilder::~TiffBuilder() = default;

// The first call makes the IFD that the header points to; later ones walk to the end of the chain
// and append, so the IFDs are linked in call order.
TiffIfd& TiffBuilder::add_ifd() {
  if (!first_) {
    first_.reset(new TiffIfd());
    return *first_;
  }
  TiffIfd* last = first_.get();
  while (last->next_) last = last->next_.get();
  return last->add_next();
}

BlockRef TiffBuilder::add_payload(std::vector<uint8_t> bytes, std::optional<uint64_t> at) {
  return payload_owner_.add_payload(std::move(bytes), at);
}

// Recorded here and written at the end by TiffLayout::write(), as four bytes at an absolute
// position in the file's byte order.
void TiffBuilder::write_offset_at(uint64_t position, BlockRef target) {
  pointers_.emplace_back(position, target);
}

std::vector<uint8_t> TiffBuilder::bytes() const { return TiffLayout(*this).write(); }

}  // namespace test_support
