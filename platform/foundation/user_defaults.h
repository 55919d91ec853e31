#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/property_list.h"

namespace foundation {

// The preferences database: a registration domain of fallbacks and a persistent domain kept
// as a property list. A typed getter takes the stored value when it has the asked type (with
// the number coercions of PlistValue), else the registered one, else 0, false or nothing.
// Every member may be called from any thread.
class UserDefaults {
 public:
  // The process-wide defaults, stored in preferences_folder() / "Preferences.plist".
  static UserDefaults& standard();

  // Defaults stored in `file`, read now when it exists; an unreadable file starts empty.
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();  // writes changes not yet synchronised
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Adds fallbacks (replacing registered ones of the same keys); they are never stored.
  void register_defaults(const PlistDictionary& defaults);

  // The stored value, else the registered one.
  std::optional<PlistValue> object(std::string_view key) const;
  bool bool_for_key(std::string_view key) const;
  int64_t integer_for_key(std::string_view key) const;
  float float_for_key(std::string_view key) const;
  double double_for_key(std::string_view key) const;
  std::optional<std::string> string_for_key(std::string_view key) const;
  std::optional<PlistData> data_for_key(std::string_view key) const;
  std::optional<PlistArray> array_for_key(std::string_view key) const;
  std::optional<PlistDictionary> dictionary_for_key(std::string_view key) const;

  void set(std::string_view key, PlistValue value);
  void remove(std::string_view key);

  // Writes the persistent domain when it has changed; false when the write failed (the
  // changes stay pending).
  bool synchronize();

 private:
  template <typename T, typename Take>
  std::optional<T> lookup(std::string_view key, Take take) const;

  mutable std::mutex mutex_;
  const std::filesystem::path file_;
  PlistDictionary registered_;
  PlistDictionary stored_;
  bool changed_ = false;
};

}  // namespace foundation
