/*
 * Converts property lists between bytes and PlistValue trees. Binary input goes to its own parser,
 * while XML passes a shape check, is read by libplist and is then copied by from_node. Writing
 * takes the opposite path for both forms: to_node builds a libplist tree, which libplist turns
 * into text or bytes. The libplist trees live only within one call, and results are copied out
 * before they are freed.
 */
#include "platform/foundation/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/foundation/binary_property_list.h"
#include "platform/foundation/plist_shape.h"
#include "platform/foundation/whole_file.h"

namespace foundation {
namespace {

// Hostile files nest arrays deeply to exhaust the stack of a recursive reader; settings
// files nest a few levels. The shape check enforces this before libplist reads XML, and
// from_node again for its own recursion.
constexpr int kMaxNesting = 512;
// About 250 MB of libplist and PlistValue nodes; settings catalogs hold a few thousand.
constexpr uint64_t kMaxNodes = uint64_t{1} << 21;
constexpr std::string_view kBinaryMagic = "bplist";

// plist_free releases a node with all its descendants, so only the root of a tree is held this
// way.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// libplist hands out dictionary keys as malloc'ed copies that the caller must free.
struct CharFree {
  void operator()(char* text) const { std::free(text); }
};

// Copies a libplist node and everything below it. The root is depth 0, so depth 512 is still read
// and 513 is refused. One unreadable descendant makes the whole result nullopt; no partial tree is
// returned.
std::optional<PlistValue> from_node(plist_t node, int depth) {
  if (!node || depth > kMaxNesting) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PlistValue(value != 0);
    }
    case PLIST_UINT: {
      // Binary and XML integers are signed 64-bit; libplist keeps their bits unsigned.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // The cast restores the sign: 64 set bits become -1.
      return PlistValue(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0.0;
      plist_get_real_val(node, &value);
      return PlistValue(value);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      const auto* start = reinterpret_cast<const uint8_t*>(bytes);
      return PlistValue(bytes ? PlistData(start, start + length) : PlistData());
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // Joins both parts into one number: 10 seconds and 500000 microseconds give 10.5.
      return PlistValue(PlistDate{seconds + microseconds / 1e6});
    }
    case PLIST_ARRAY: {
      PlistArray items;
      const uint32_t count = plist_array_get_size(node);
      items.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        auto item = from_node(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
      PlistDictionary members;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      // Set only when the end of the dictionary is reached, so a break on a bad member leaves it
      // nullopt and still passes the free below.
      std::optional<PlistValue> result;
      for (;;) {
        char* raw_key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &raw_key, &item);
        std::unique_ptr<char, CharFree> key(raw_key);
        // A null item marks the end of the iteration.
        if (!item) {
          result = PlistValue(std::move(members));
          break;
        }
        auto value = from_node(item, depth + 1);
        if (!key || !value) break;
        members.insert_or_assign(std::string(key.get()), std::move(*value));
      }
      std::free(iter);
      return result;
    }
    case PLIST_UID: {
      uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      return uid_value(uid);
    }
    default:  // keys out of place
      return std::nullopt;
  }
}

// Builds a new libplist tree that the caller owns. Children appended to an array or set in a
// dictionary belong to that parent from then on. Each case may dereference its optional or pointer
// because type() has already picked the matching payload.
plist_t to_node(const PlistValue& value) {
  switch (value.type()) {
    case PlistValue::Type::Boolean:
      return plist_new_bool(*value.to_bool() ? 1 : 0);
    case PlistValue::Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(*value.to_integer()));
    case PlistValue::Type::Real:
      return plist_new_real(*value.to_real());
    case PlistValue::Type::String:
      return plist_new_string(value.as_string()->c_str());
    case PlistValue::Type::Data: {
      const PlistData& data = *value.as_data();
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case PlistValue::Type::Date: {
      // libplist keeps 32-bit seconds: 1933 to 2069.
      const double seconds = value.as_date()->seconds;
      // floor keeps the microseconds from going negative before 2001: -1.25 becomes -2 seconds and
      // 750000 microseconds. NaN is written as 0.
      double whole = std::isnan(seconds) ? 0.0 : std::floor(seconds);
      double micro = std::isnan(seconds) ? 0.0 : std::round((seconds - whole) * 1e6);
      // Rounding can fill a whole second: 0.9999997 gives 1000000 microseconds, carried over as 1
      // second and 0.
      if (micro >= 1e6) {
        whole += 1.0;
        micro = 0.0;
      }
      // Clamping has to come before the casts, as converting an out-of-range double to int32_t is
      // undefined. Infinity ends here too; its microseconds are NaN until they are reset to 0.
      if (whole < std::numeric_limits<int32_t>::min() ||
          whole > std::numeric_limits<int32_t>::max()) {
        whole =
            whole < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        micro = 0.0;
      }
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(micro));
    }
    case PlistValue::Type::Array: {
      plist_t array = plist_new_array();
      for (const PlistValue& item : *value.as_array())
        plist_array_append_item(array, to_node(item));
      return array;
    }
    case PlistValue::Type::Dictionary: {
      // Must be tried before building a dictionary, or an object reference would be written as a
      // plain one-member dictionary. A second member or a negative number keeps it an ordinary
      // dictionary.
      if (const auto uid = uid_of(value)) return plist_new_uid(*uid);
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : *value.as_dictionary()) {
        plist_dict_set_item(dict, key.c_str(), to_node(item));
      }
      return dict;
    }
  }
  // Every Type returns from the switch above; this only closes the function.
  return nullptr;
}

}  // namespace

std::optional<int64_t> PlistValue::to_integer() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return *i;
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
  if (const auto* r = std::get_if<double>(&value_)) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(*r)) return 0;
    // 2^63 is exact in a double; anything at or past it saturates.
    if (*r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (*r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    // In range by now, so the cast only drops the fraction: -2.7 gives -2.
    return static_cast<int64_t>(*r);
  }
  return std::nullopt;
}

std::optional<double> PlistValue::to_real() const {
  if (const auto* r = std::get_if<double>(&value_)) return *r;
  // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
  if (const auto* i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<bool> PlistValue::to_bool() const {
  if (const auto* b = std::get_if<bool>(&value_)) return *b;
  if (const auto* i = std::get_if<int64_t>(&value_)) return *i != 0;
  // NaN differs from 0.0 and so counts as true, although to_integer turns it into 0.
  if (const auto* r = std::get_if<double>(&value_)) return *r != 0.0;
  return std::nullopt;
}

// The dictionary's transparent comparator lets a string_view be looked up without building a
// string. The result points into this value and lasts only as long as the member does.
const PlistValue* PlistValue::find(std::string_view key) const {
  const auto* members = as_dictionary();
  if (!members) return nullptr;
  const auto it = members->find(key);
  return it == members->end() ? nullptr : &it->second;
}

PlistValue uid_value(uint64_t uid) {
  return PlistValue(PlistDictionary{{std::string(kUidKey), PlistValue(uid)}});
}

std::optional<uint64_t> uid_of(const PlistValue& value) {
  const auto* members = value.as_dictionary();
  if (!members || members->size() != 1) return std::nullopt;
  const PlistValue* uid = value.find(kUidKey);
  // The type is tested first because to_integer would also accept a boolean or a real. A negative
  // number is refused, since the cast would turn it into a huge UID.
  if (!uid || uid->type() != PlistValue::Type::Integer || *uid->to_integer() < 0)
    return std::nullopt;
  return static_cast<uint64_t>(*uid->to_integer());
}

std::optional<PlistValue> parse_property_list(std::span<const uint8_t> bytes) {
  // The upper limit of 64 MiB also keeps the later cast of the size to uint32_t lossless.
  if (bytes.empty() || bytes.size() > kMaxPropertyListBytes) return std::nullopt;
  // libplist asserts on some binary input (a key holding U+0000), so binary lists never
  // reach it.
  if (bytes.size() >= kBinaryMagic.size() &&
      std::equal(kBinaryMagic.begin(), kBinaryMagic.end(), bytes.begin())) {
    return parse_binary_property_list(bytes, {kMaxNesting, kMaxNodes, kMaxPropertyListBytes});
  }
  if (!xml_property_list_shape_is_bounded(bytes, kMaxNesting, kMaxNodes)) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), &raw);
  // If libplist could not parse the text, raw is still null and from_node answers nullopt.
  PlistNode root(raw);
  return from_node(root.get(), 0);
}

std::optional<PlistValue> read_property_list(const std::filesystem::path& path) {
  const auto bytes = read_whole_file(path, kMaxPropertyListBytes);
  if (!bytes) return std::nullopt;
  return parse_property_list(*bytes);
}

std::string to_xml_property_list(const PlistValue& value) {
  PlistNode root(to_node(value));
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &raw, &length);
  if (!raw) return std::string();
  // Copied with its explicit length, because the buffer is libplist's and goes back through its
  // own free function.
  std::string xml(raw, length);
  plist_to_xml_free(raw);
  return xml;
}

std::vector<uint8_t> to_binary_property_list(const PlistValue& value) {
  PlistNode root(to_node(value));
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &raw, &length);
  if (!raw) return {};
  std::vector<uint8_t> bytes(raw, raw + length);
  plist_to_bin_free(raw);
  return bytes;
}

bool write_property_list(const std::filesystem::path& path, const PlistValue& value) {
  const std::string xml = to_xml_property_list(value);
  // Empty text means the conversion failed; the write is then skipped and an existing file stays
  // as it was.
  return !xml.empty() && write_file_atomically(path, xml);
}

}  // namespace foundation
