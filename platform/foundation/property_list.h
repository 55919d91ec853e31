#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace foundation {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
using PlistData = std::vector<uint8_t>;

// A property-list date: seconds from 2001-01-01 00:00:00 UTC.
struct PlistDate {
  double seconds = 0.0;
  bool operator==(const PlistDate&) const = default;
};

// One node of a property list. A default value is an empty dictionary.
class PlistValue {
 public:
  enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

  PlistValue() : value_(PlistDictionary{}) {}
  PlistValue(bool value) : value_(value) {}
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) PlistValue(T value)
      : value_(static_cast<int64_t>(value)) {}
  template <typename T>
  requires std::is_floating_point_v<T> PlistValue(T value) : value_(static_cast<double>(value)) {}
  PlistValue(const char* value) : value_(std::string(value)) {}
  PlistValue(std::string value) : value_(std::move(value)) {}
  PlistValue(PlistData value) : value_(std::move(value)) {}
  PlistValue(PlistDate value) : value_(value) {}
  PlistValue(PlistArray value) : value_(std::move(value)) {}
  PlistValue(PlistDictionary value) : value_(std::move(value)) {}

  Type type() const { return static_cast<Type>(value_.index()); }

  // Numbers as the settings readers take them: an integer as it is, a real truncated toward
  // zero (saturated; NaN gives 0), a boolean as 0 or 1. Not a number: nullopt.
  std::optional<int64_t> to_integer() const;
  // An integer, real or boolean as a double.
  std::optional<double> to_real() const;
  // A boolean, or the truth of a number (any non-zero number is true).
  std::optional<bool> to_bool() const;

  // The payload when the value is of that type, else nullptr.
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const PlistData* as_data() const { return std::get_if<PlistData>(&value_); }
  const PlistDate* as_date() const { return std::get_if<PlistDate>(&value_); }
  const PlistArray* as_array() const { return std::get_if<PlistArray>(&value_); }
  PlistArray* as_array() { return std::get_if<PlistArray>(&value_); }
  const PlistDictionary* as_dictionary() const { return std::get_if<PlistDictionary>(&value_); }
  PlistDictionary* as_dictionary() { return std::get_if<PlistDictionary>(&value_); }

  // The member under `key` of a dictionary; nullptr when absent or not a dictionary.
  const PlistValue* find(std::string_view key) const;

  bool operator==(const PlistValue&) const = default;

 private:
  // In the order of Type.
  std::variant<bool, int64_t, double, std::string, PlistData, PlistDate, PlistArray,
               PlistDictionary>
      value_;
};

// Settings files with embedded profiles stay far below this; larger input is refused.
inline constexpr uint64_t kMaxPropertyListBytes = 64ull << 20;

// A keyed archive's object reference (a UID) reads as the one-member dictionary
// {"CF$UID": n}, the form XML property lists give it, and such a dictionary is written as a UID.
inline constexpr std::string_view kUidKey = "CF$UID";
// n of such a dictionary; nullopt for any other value.
std::optional<uint64_t> uid_of(const PlistValue& value);
// The dictionary that stands for UID n.
PlistValue uid_value(uint64_t uid);

// Parses XML or binary property-list bytes (told apart by their start). nullopt for
// malformed input, input above kMaxPropertyListBytes, nesting deeper than 512 levels, more
// than 2^21 nodes or more string and data bytes than kMaxPropertyListBytes (a binary object
// shared by several parents counts at each use), strings holding U+0000, or node types
// outside PlistValue.
std::optional<PlistValue> parse_property_list(std::span<const uint8_t> bytes);

// Reads and parses a whole file; nullopt when it cannot be read or parsed.
std::optional<PlistValue> read_property_list(const std::filesystem::path& path);

// The XML property-list form (version 1.0).
std::string to_xml_property_list(const PlistValue& value);

// The binary property-list form; empty when it cannot be made.
std::vector<uint8_t> to_binary_property_list(const PlistValue& value);

// Writes the XML form through an atomic replace: the file at `path` is either the old one or
// the complete new one. False when the write failed.
bool write_property_list(const std::filesystem::path& path, const PlistValue& value);

}  // namespace foundation
