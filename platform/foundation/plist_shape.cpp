#include "platform/foundation/plist_shape.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace foundation {
namespace {

bool starts_with(std::span<const uint8_t> bytes, uint64_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Counts elements and tracks <array>/<dict> nesting; text inside comments is counted too,
// which can only make the estimate larger.
bool xml_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth, uint64_t max_nodes) {
  int64_t depth = 0;
  uint64_t nodes = 0;
  for (uint64_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '<') continue;
    if (starts_with(bytes, i + 1, "/array") || starts_with(bytes, i + 1, "/dict")) {
      --depth;
      continue;
    }
    if (++nodes > max_nodes) return false;
    if (!starts_with(bytes, i + 1, "array") && !starts_with(bytes, i + 1, "dict")) continue;
    uint64_t close = i + 1;
    while (close < bytes.size() && bytes[close] != '>') ++close;
    const bool empty_element = close < bytes.size() && bytes[close - 1] == '/';
    if (!empty_element && ++depth > max_depth) return false;
  }
  return true;
}

uint64_t read_big_endian(std::span<const uint8_t> bytes, uint64_t at, uint64_t size) {
  uint64_t value = 0;
  for (uint64_t k = 0; k < size; ++k) value = (value << 8) | bytes[at + k];
  return value;
}

// The layout of a binary property list, from its 32-byte trailer.
struct BinaryTables {
  uint64_t offset_size = 0;
  uint64_t ref_size = 0;
  uint64_t objects = 0;
  uint64_t top = 0;
  uint64_t table = 0;
};

bool read_trailer(std::span<const uint8_t> bytes, BinaryTables& t) {
  if (bytes.size() < 8 + 32) return false;
  const uint64_t trailer = bytes.size() - 32;
  t.offset_size = bytes[trailer + 6];
  t.ref_size = bytes[trailer + 7];
  t.objects = read_big_endian(bytes, trailer + 8, 8);
  t.top = read_big_endian(bytes, trailer + 16, 8);
  t.table = read_big_endian(bytes, trailer + 24, 8);
  return t.offset_size >= 1 && t.offset_size <= 8 && t.ref_size >= 1 && t.ref_size <= 8 &&
         t.objects >= 1 && t.top < t.objects && t.table >= 8 && t.table < trailer &&
         t.objects <= (trailer - t.table) / t.offset_size;
}

uint64_t object_offset(std::span<const uint8_t> bytes, const BinaryTables& t, uint64_t object) {
  return read_big_endian(bytes, t.table + object * t.offset_size, t.offset_size);
}

// The count of an object at `offset` (in its marker, or the integer object after it) and where
// its contents start; false when the count does not fit before the offset table.
bool object_count(std::span<const uint8_t> bytes, const BinaryTables& t, uint64_t offset,
                  uint64_t& first, uint64_t& count) {
  count = bytes[offset] & 0x0F;
  first = offset + 1;
  if (count != 0x0F) return true;
  if (first >= t.table || (bytes[first] >> 4) != 0x1 || (bytes[first] & 0x0F) > 3) return false;
  const uint64_t size = uint64_t{1} << (bytes[first] & 0x0F);
  if (first + 1 + size > t.table) return false;
  count = read_big_endian(bytes, first + 1, size);
  first += 1 + size;
  return true;
}

// Where an object's references start, how many there are (0 for scalars) and how many of the
// first are dictionary keys; false when they do not fit before the offset table.
bool object_refs(std::span<const uint8_t> bytes, const BinaryTables& t, uint64_t object,
                 uint64_t& first, uint64_t& count, uint64_t& keys) {
  const uint64_t offset = object_offset(bytes, t, object);
  if (offset < 8 || offset >= t.table) return false;
  const uint8_t kind = bytes[offset] >> 4;
  count = 0;
  keys = 0;
  first = offset + 1;
  if (kind != 0xA && kind != 0xC && kind != 0xD) return true;
  if (!object_count(bytes, t, offset, first, count)) return false;
  const uint64_t room = (t.table - first) / t.ref_size;
  if (kind == 0xD) {
    if (count > room / 2) return false;
    keys = count;
    count *= 2;  // keys, then values
  }
  return count <= room;
}

// libplist cannot hold a dictionary key holding a NUL character (it asserts on reading it).
bool key_is_holdable(std::span<const uint8_t> bytes, const BinaryTables& t, uint64_t key) {
  if (key >= t.objects) return false;
  const uint64_t offset = object_offset(bytes, t, key);
  if (offset < 8 || offset >= t.table) return false;
  const uint8_t kind = bytes[offset] >> 4;
  if (kind != 0x5 && kind != 0x6) return true;  // ASCII and UTF-16 texts
  uint64_t first = 0;
  uint64_t length = 0;
  if (!object_count(bytes, t, offset, first, length)) return false;
  const uint64_t unit = kind == 0x6 ? 2 : 1;
  if (length > (t.table - first) / unit) return false;
  for (uint64_t at = first; at < first + length * unit; at += unit) {
    if (bytes[at] == 0 && bytes[at + unit - 1] == 0) return false;
  }
  return true;
}

bool binary_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth, uint64_t max_nodes) {
  BinaryTables t;
  if (!read_trailer(bytes, t)) return false;
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(t.objects, kUnseen);
  std::vector<uint64_t> nodes(t.objects, 0);  // tree size below and including the object
  std::vector<int> depth(t.objects, 0);
  struct Frame {
    uint64_t object, first, count, next;
  };
  std::vector<Frame> path;
  auto absorb = [&](uint64_t parent, uint64_t child) {
    nodes[parent] = std::min(nodes[parent] + nodes[child], max_nodes + 1);
    depth[parent] = std::max(depth[parent], depth[child] + 1);
    return nodes[parent] <= max_nodes && depth[parent] <= max_depth;
  };
  auto open = [&](uint64_t object) {
    Frame f{object, 0, 0, 0};
    uint64_t keys = 0;
    if (!object_refs(bytes, t, object, f.first, f.count, keys)) return false;
    for (uint64_t k = 0; k < keys; ++k) {
      const uint64_t key = read_big_endian(bytes, f.first + k * t.ref_size, t.ref_size);
      if (!key_is_holdable(bytes, t, key)) return false;
    }
    state[object] = kOpen;
    nodes[object] = 1;
    depth[object] = 1;
    path.push_back(f);
    return static_cast<int>(path.size()) <= max_depth;
  };
  if (!open(t.top)) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next == f.count) {
      state[f.object] = kDone;
      const uint64_t done = f.object;
      path.pop_back();
      if (!path.empty() && !absorb(path.back().object, done)) return false;
      continue;
    }
    const uint64_t child = read_big_endian(bytes, f.first + f.next * t.ref_size, t.ref_size);
    ++f.next;
    if (child >= t.objects || state[child] == kOpen) return false;  // out of range, or a cycle
    if (state[child] == kDone) {
      if (!absorb(f.object, child)) return false;
    } else if (!open(child)) {
      return false;
    }
  }
  return nodes[t.top] <= max_nodes;
}

}  // namespace

bool property_list_shape_is_bounded(std::span<const uint8_t> bytes, int max_depth,
                                    uint64_t max_nodes) {
  if (starts_with(bytes, 0, "bplist")) return binary_shape_is_bounded(bytes, max_depth, max_nodes);
  return xml_shape_is_bounded(bytes, max_depth, max_nodes);
}

}  // namespace foundation
