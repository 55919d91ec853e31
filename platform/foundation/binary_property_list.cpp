/*
 * Reads a binary property list into a tree of PlistValue, or returns nothing when what it reads is
 * malformed or past the limits. The trailer at the end gives the offset table, the object count
 * and the root. measure() then walks the tree from the root, refusing cycles and trees too deep or
 * too large, and value() builds the result in a second walk through array(), dictionary() and
 * scalar(). That order is required: value() has no guard of its own against cycles or depth, and
 * it builds a shared object anew at each use.
 */
#include "platform/foundation/binary_property_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/utf8.h"

namespace foundation {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr uint64_t kTrailerBytes = 32;

// The high nibble of an object's marker byte; the low one holds a size or a count.
enum class Kind : uint8_t {
  Simple = 0x0,  // false and true (null and fill are not read)
  Integer = 0x1,
  Real = 0x2,
  Date = 0x3,
  Data = 0x4,
  AsciiString = 0x5,
  Utf16String = 0x6,
  Uid = 0x8,
  Array = 0xA,
  Dictionary = 0xD,
};
constexpr uint8_t kFalse = 0x08;
constexpr uint8_t kTrue = 0x09;
constexpr uint8_t kDateMarker = 0x33;
// A low nibble of all ones: the count follows as an integer object.
constexpr uint8_t kCountFollows = 0x0F;
// An integer's low nibble is the power of two of its byte count: 0 means 1 byte, 3 means 8.
constexpr uint8_t kLargestIntegerPower = 4;  // 16 bytes

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Every read is checked against the object area, which ends where the offset table starts.
class BinaryReader {
 public:
  // The limits are cut to what the fields of Measured can hold: 16 bits of height, 32 of nodes and
  // of payload. A negative depth limit becomes 0, which refuses any tree because the root is at
  // depth 1.
  BinaryReader(std::span<const uint8_t> bytes, const BinaryPropertyListLimits& limits)
      : bytes_(bytes),
        limits_{std::clamp(limits.max_depth, 0, int{UINT16_MAX}),
                std::min<uint64_t>(limits.max_nodes, UINT32_MAX),
                std::min<uint64_t>(limits.max_payload_bytes, UINT32_MAX)} {}

  std::optional<PlistValue> read() {
    if (!read_trailer()) return std::nullopt;
    // Sized only after the trailer has passed, when the object count is known to be no larger than
    // the offset table has room for; an unchecked count could ask for any amount of memory.
    open_.assign(objects_, false);
    measured_.assign(objects_, Measured{});
    if (!measure(top_, 1)) return std::nullopt;
    return value(top_);
  }

 private:
  // An object's place: its marker, and where its contents start.
  struct Object {
    uint8_t marker = 0;
    uint64_t start = 0;
  };
  // The length of a sized object and where its contents start past the length.
  struct Sized {
    uint64_t length = 0;
    uint64_t start = 0;
  };
  // The tree below and including an object, shared objects counted at each use.
  struct Extent {
    uint64_t nodes = 1;
    uint64_t payload = 0;
    int height = 1;
  };
  // An Extent as kept for every object (a file may hold millions): within the limits, which
  // the reader holds below 2^32; height 0 while the object is not measured.
  struct Measured {
    uint32_t nodes = 0;
    uint32_t payload = 0;
    uint16_t height = 0;
  };

  // Subtracts rather than adds so that a huge size cannot wrap around. With table_ at 100, 10
  // bytes at 90 fit and 11 do not.
  bool fits(uint64_t at, uint64_t size) const { return at <= table_ && size <= table_ - at; }

  // Checks no bounds, so callers do that first; a size above 8 would lose the leading bytes.
  uint64_t big_endian(uint64_t at, uint64_t size) const {
    uint64_t value = 0;
    for (uint64_t k = 0; k < size; ++k) value = (value << 8) | bytes_[at + k];
    return value;
  }

  bool read_trailer() {
    if (bytes_.size() < kMagic.size() + kTrailerBytes ||
        std::memcmp(bytes_.data(), kMagic.data(), kMagic.size()) != 0) {
      return false;
    }
    const uint64_t trailer = bytes_.size() - kTrailerBytes;
    offset_size_ = bytes_[trailer + 6];
    ref_size_ = bytes_[trailer + 7];
    objects_ = big_endian(trailer + 8, 8);
    top_ = big_endian(trailer + 16, 8);
    table_ = big_endian(trailer + 24, 8);
    // Dividing the table's room by the entry size avoids a product that a huge object count could
    // overflow. These conditions are what lets object_at() read any entry below objects_ without a
    // further check.
    return offset_size_ >= 1 && offset_size_ <= 8 && ref_size_ >= 1 && ref_size_ <= 8 &&
           objects_ >= 1 && top_ < objects_ && table_ >= kMagic.size() && table_ < trailer &&
           objects_ <= (trailer - table_) / offset_size_;
  }

  std::optional<Object> object_at(uint64_t object) const {
    if (object >= objects_) return std::nullopt;
    const uint64_t offset = big_endian(table_ + object * offset_size_, offset_size_);
    // The marker must lie between the magic and the offset table. This covers the marker byte
    // alone; the contents need their own check.
    if (offset < kMagic.size() || offset >= table_) return std::nullopt;
    return Object{bytes_[offset], offset + 1};
  }

  static Kind kind_of(uint8_t marker) { return static_cast<Kind>(marker >> 4); }

  // The length in the marker's low nibble, or in the integer object that follows it.
  std::optional<Sized> sized(const Object& object) const {
    // The bytes 5F 10 14 (hex) start an ASCII string: the nibble F sends us to the integer marker
    // 10, whose single byte gives length 20, and the text starts 3 bytes after the marker. The
    // length is not yet checked against the object area; callers do that.
    const uint8_t nibble = object.marker & 0x0F;
    if (nibble != kCountFollows) return Sized{nibble, object.start};
    if (!fits(object.start, 1)) return std::nullopt;
    const uint8_t marker = bytes_[object.start];
    const uint8_t power = marker & 0x0F;
    if (kind_of(marker) != Kind::Integer || power > 3) return std::nullopt;
    const uint64_t size = uint64_t{1} << power;
    if (!fits(object.start + 1, size)) return std::nullopt;
    return Sized{big_endian(object.start + 1, size), object.start + 1 + size};
  }

  // Relies on references() having accepted the container, since nothing is checked here.
  uint64_t reference(uint64_t first, uint64_t index) const {
    return big_endian(first + index * ref_size_, ref_size_);
  }

  std::optional<std::string> ascii_string(const Sized& s) {
    if (!fits(s.start, s.length)) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(bytes_.data() + s.start);
    // A zero byte refuses the string, as a zero unit does in utf16_string.
    if (std::memchr(text, 0, s.length) != nullptr) return std::nullopt;
    return std::string(text, s.length);
  }

  std::optional<std::string> utf16_string(const Sized& s) {
    // The length counts 16-bit units. Comparing it with half the area first keeps the doubling
    // from wrapping.
    if (s.length > table_ / 2 || !fits(s.start, s.length * 2)) return std::nullopt;
    std::string text;
    for (uint64_t i = 0; i < s.length; ++i) {
      uint32_t unit = static_cast<uint32_t>(big_endian(s.start + 2 * i, 2));
      // A low surrogate is valid only after a high one, and that case consumes it below, so
      // meeting one here means it is unpaired.
      if (unit == 0 || is_low_surrogate(unit)) return std::nullopt;
      if (is_high_surrogate(unit)) {
        if (i + 1 == s.length) return std::nullopt;
        const auto low = static_cast<uint32_t>(big_endian(s.start + 2 * ++i, 2));
        if (!is_low_surrogate(low)) return std::nullopt;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(text, unit);
    }
    return text;
  }

  // Also reads dictionary keys, so a key of another kind makes the whole dictionary fail.
  std::optional<std::string> string(const Object& object) {
    const Kind kind = kind_of(object.marker);
    if (kind != Kind::AsciiString && kind != Kind::Utf16String) return std::nullopt;
    const auto s = sized(object);
    if (!s) return std::nullopt;
    return kind == Kind::AsciiString ? ascii_string(*s) : utf16_string(*s);
  }

  std::optional<PlistValue> scalar(const Object& object) {
    const uint8_t nibble = object.marker & 0x0F;
    switch (kind_of(object.marker)) {
      case Kind::Simple:
        if (object.marker == kFalse) return PlistValue(false);
        if (object.marker == kTrue) return PlistValue(true);
        return std::nullopt;
      case Kind::Integer: {
        if (nibble > kLargestIntegerPower) return std::nullopt;
        const uint64_t size = uint64_t{1} << nibble;
        if (!fits(object.start, size)) return std::nullopt;
        // Of a 16-byte integer the low 8 bytes are kept. Shorter ones are not sign-extended: the
        // single byte FF is 255, and a negative result needs at least 8 bytes.
        const uint64_t low_bytes = std::min<uint64_t>(size, 8);
        const uint64_t bits = big_endian(object.start + size - low_bytes, low_bytes);
        return PlistValue(static_cast<int64_t>(bits));
      }
      case Kind::Real:
        if (nibble == 2 && fits(object.start, 4)) {
          return PlistValue(
              std::bit_cast<float>(static_cast<uint32_t>(big_endian(object.start, 4))));
        }
        if (nibble == 3 && fits(object.start, 8)) {
          return PlistValue(std::bit_cast<double>(big_endian(object.start, 8)));
        }
        return std::nullopt;
      case Kind::Date:
        // The whole marker is compared because a date has just the 8-byte form.
        if (object.marker != kDateMarker || !fits(object.start, 8)) return std::nullopt;
        return PlistValue(PlistDate{std::bit_cast<double>(big_endian(object.start, 8))});
      case Kind::Data: {
        const auto s = sized(object);
        if (!s || !fits(s->start, s->length)) return std::nullopt;
        const uint8_t* start = bytes_.data() + s->start;
        return PlistValue(PlistData(start, start + s->length));
      }
      case Kind::AsciiString:
      case Kind::Utf16String: {
        auto text = string(object);
        if (!text) return std::nullopt;
        return PlistValue(std::move(*text));
      }
      case Kind::Uid: {
        // The nibble is the byte count less one: marker 80 (hex) has 1 byte and 87 has 8; longer
        // ones are refused.
        const uint64_t size = uint64_t{nibble} + 1;
        if (size > 8 || !fits(object.start, size)) return std::nullopt;
        return uid_value(big_endian(object.start, size));
      }
      default:
        return std::nullopt;
    }
  }

  // The references of an array (count of them) or a dictionary (twice count), where they fit.
  std::optional<Sized> references(const Object& object, uint64_t per_entry) const {
    const auto s = sized(object);
    if (!s || s->start > table_) return std::nullopt;
    // Works by division so that a huge count cannot overflow. With 100 bytes left and 2-byte
    // references there is room for 50 array items or 25 dictionary entries.
    const uint64_t room = (table_ - s->start) / ref_size_;
    if (s->length > room / per_entry) return std::nullopt;
    return s;
  }

  // Walks the tree once, each object measured once, before anything is built: references out
  // of range, cycles, and trees past the limits fail here in time linear in the file.
  std::optional<Extent> measure(uint64_t index, int depth) {
    // An object still open has been reached from within itself, which is a cycle. The depth test
    // also bounds the recursion, here and later in value().
    if (index >= objects_ || depth > limits_.max_depth || open_[index]) return std::nullopt;
    if (const Measured& known = measured_[index]; known.height != 0) {
      // A known subtree may still be too deep at this place: with a limit of 10, height 4 at depth
      // 8 would reach level 11.
      if (depth + known.height - 1 > limits_.max_depth) return std::nullopt;
      return Extent{known.nodes, known.payload, known.height};
    }
    const auto object = object_at(index);
    if (!object) return std::nullopt;
    Extent extent;
    switch (kind_of(object->marker)) {
      case Kind::Data:
      case Kind::AsciiString:
      case Kind::Utf16String: {
        const auto s = sized(*object);
        if (!s || s->length > limits_.max_payload_bytes) return std::nullopt;
        // The length has just been held to a limit below 2^32, so doubling it cannot wrap.
        extent.payload = kind_of(object->marker) == Kind::Utf16String ? s->length * 2 : s->length;
        break;
      }
      case Kind::Array:
      case Kind::Dictionary: {
        const uint64_t per_entry = kind_of(object->marker) == Kind::Array ? 1 : 2;
        const auto refs = references(*object, per_entry);
        if (!refs) return std::nullopt;
        // Stays set when a child fails, which does no harm because read() then gives up
        // altogether.
        open_[index] = true;
        // Keys are measured along with values, so a dictionary of 3 entries counts at least 7
        // nodes.
        for (uint64_t i = 0; i < refs->length * per_entry; ++i) {
          const auto child = measure(reference(refs->start, i), depth + 1);
          if (!child) return std::nullopt;
          // A shared child adds its full size at each use: an array holding one 1000-node object
          // 50 times counts 50001 nodes. Testing the limits after each child stops the sums early.
          extent.nodes += child->nodes;
          extent.payload += child->payload;
          extent.height = std::max(extent.height, child->height + 1);
          if (extent.nodes > limits_.max_nodes || extent.payload > limits_.max_payload_bytes) {
            return std::nullopt;
          }
        }
        open_[index] = false;
        break;
      }
      // Other kinds count as one node without payload. Their contents, and unknown kinds, are
      // judged later by scalar().
      default:
        break;
    }
    // Needed for objects that never reach the test in the loop: scalars, strings, data and empty
    // containers.
    if (extent.nodes > limits_.max_nodes || extent.payload > limits_.max_payload_bytes) {
      return std::nullopt;
    }
    // The casts lose nothing: the sums are within the limits, and the depth tests on each path
    // keep the height within max_depth.
    measured_[index] = {static_cast<uint32_t>(extent.nodes), static_cast<uint32_t>(extent.payload),
                        static_cast<uint16_t>(extent.height)};
    return extent;
  }

  std::optional<PlistValue> array(const Object& object) {
    const auto refs = references(object, 1);
    if (!refs) return std::nullopt;
    PlistArray items;
    // The count is bounded here, because references() found room in the file for that many
    // references.
    items.reserve(refs->length);
    for (uint64_t i = 0; i < refs->length; ++i) {
      auto item = value(reference(refs->start, i));
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return PlistValue(std::move(items));
  }

  std::optional<PlistValue> dictionary(const Object& object) {
    const auto refs = references(object, 2);
    if (!refs) return std::nullopt;
    PlistDictionary members;
    for (uint64_t i = 0; i < refs->length; ++i) {
      const auto key_object = object_at(reference(refs->start, i));
      if (!key_object) return std::nullopt;
      auto key = string(*key_object);
      if (!key) return std::nullopt;
      // All key references come first and then all values: with 3 entries, key 1 is reference 1
      // and its value is reference 4.
      auto item = value(reference(refs->start, refs->length + i));
      if (!item) return std::nullopt;
      // When a key occurs twice the later entry wins.
      members.insert_or_assign(std::move(*key), std::move(*item));
    }
    return PlistValue(std::move(members));
  }

  // Builds an object that measure() accepted.
  std::optional<PlistValue> value(uint64_t index) {
    const auto object = object_at(index);
    if (!object) return std::nullopt;
    switch (kind_of(object->marker)) {
      case Kind::Array:
        return array(*object);
      case Kind::Dictionary:
        return dictionary(*object);
      default:
        return scalar(*object);
    }
  }

  std::span<const uint8_t> bytes_;
  BinaryPropertyListLimits limits_;
  // Byte widths of an offset table entry and of an object reference, both 1 to 8 once
  // read_trailer() has succeeded.
  uint64_t offset_size_ = 0;
  uint64_t ref_size_ = 0;
  uint64_t objects_ = 0;
  uint64_t top_ = 0;
  uint64_t table_ = 0;
  std::vector<bool> open_;  // containers on the path being measured
  std::vector<Measured> measured_;
};

}  // namespace

std::optional<PlistValue> parse_binary_property_list(std::span<const uint8_t> bytes,
                                                     const BinaryPropertyListLimits& limits) {
  return BinaryReader(bytes, limits).read();
}

}  // namespace foundation
