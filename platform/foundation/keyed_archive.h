#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/property_list.h"

namespace foundation {

// One value of a keyed archive: the archive's nil, a scalar kept inline, or an object
// (date, array, dictionary, or an object of another class with named members).
class ArchiveValue {
 public:
  enum class Type { Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary, Object };

  // The members' comparisons are defined where ArchiveValue is complete: some compilers refuse
  // to default them on a type that holds the still-incomplete ArchiveValue.
  struct Array {
    std::vector<ArchiveValue> items;
    bool is_mutable = true;
    bool operator==(const Array& other) const;
  };
  // Keys of any type, in stored order.
  struct Dictionary {
    std::vector<std::pair<ArchiveValue, ArchiveValue>> entries;
    bool is_mutable = true;
    bool operator==(const Dictionary& other) const;
  };
  // An object of a class the codec does not know by name; members not starting with '$'.
  struct Object {
    std::string class_name;
    std::map<std::string, ArchiveValue, std::less<>> members;
    bool operator==(const Object& other) const;
  };

  ArchiveValue() = default;  // nil
  ArchiveValue(bool value) : value_(value) {}
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) ArchiveValue(T value)
      : value_(static_cast<int64_t>(value)) {}
  ArchiveValue(double value) : value_(value) {}
  ArchiveValue(const char* value) : value_(std::string(value)) {}
  ArchiveValue(std::string value) : value_(std::move(value)) {}
  ArchiveValue(PlistData value) : value_(std::move(value)) {}
  ArchiveValue(PlistDate value) : value_(value) {}
  ArchiveValue(Array value) : value_(std::move(value)) {}
  ArchiveValue(Dictionary value) : value_(std::move(value)) {}
  ArchiveValue(Object value) : value_(std::move(value)) {}

  Type type() const { return static_cast<Type>(value_.index()); }

  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const int64_t* as_integer() const { return std::get_if<int64_t>(&value_); }
  const double* as_real() const { return std::get_if<double>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const PlistData* as_data() const { return std::get_if<PlistData>(&value_); }
  const PlistDate* as_date() const { return std::get_if<PlistDate>(&value_); }
  const Array* as_array() const { return std::get_if<Array>(&value_); }
  const Dictionary* as_dictionary() const { return std::get_if<Dictionary>(&value_); }
  const Object* as_object() const { return std::get_if<Object>(&value_); }

  bool operator==(const ArchiveValue&) const = default;

 private:
  // In the order of Type.
  std::variant<std::monostate, bool, int64_t, double, std::string, PlistData, PlistDate, Array,
               Dictionary, Object>
      value_;
};

// Limits on decoding: an archive's objects may be shared, so a small file can describe a
// huge tree. A settings catalog nests two levels and holds two values per entry; a
// property list of the largest size read holds fewer entries than this allows.
inline constexpr int kMaxArchiveDepth = 64;
inline constexpr uint64_t kMaxArchiveValues = uint64_t{1} << 20;

// The archive of `root` as a binary property list in the layout of the platform's keyed
// archiver ($archiver, $version, $top with "root", $objects starting with "$null"). nullopt
// when an object's class name is empty or starts with '$', or a member name starts with '$'.
std::optional<std::vector<uint8_t>> encode_keyed_archive(const ArchiveValue& root);

// The root object of a keyed archive in binary or XML property-list form. nullopt for
// anything else, and for references out of range, cycles, objects nested deeper than
// kMaxArchiveDepth, more than kMaxArchiveValues decoded values (shared objects counted at
// each use), and objects whose class or members do not fit their kind.
std::optional<ArchiveValue> decode_keyed_archive(std::span<const uint8_t> bytes);

}  // namespace foundation
