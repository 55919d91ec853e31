#include "platform/foundation/user_defaults.h"

#include <system_error>
#include <utility>

#include "platform/foundation/folders.h"

namespace foundation {
namespace {

template <typename T>
std::optional<T> copy_of(const T* payload) {
  return payload ? std::optional<T>(*payload) : std::nullopt;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(preferences_folder() / "Preferences.plist");
  return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
  if (auto root = read_property_list(file_)) {
    if (auto* members = root->as_dictionary()) stored_ = std::move(*members);
  }
}

UserDefaults::~UserDefaults() { synchronize(); }

void UserDefaults::register_defaults(const PlistDictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

template <typename T, typename Take>
std::optional<T> UserDefaults::lookup(std::string_view key, Take take) const {
  std::lock_guard lock(mutex_);
  for (const PlistDictionary* domain : {&stored_, &registered_}) {
    const auto it = domain->find(key);
    if (it == domain->end()) continue;
    if (std::optional<T> value = take(it->second)) return value;
  }
  return std::nullopt;
}

std::optional<PlistValue> UserDefaults::object(std::string_view key) const {
  return lookup<PlistValue>(key, [](const PlistValue& v) { return std::optional(v); });
}

bool UserDefaults::bool_for_key(std::string_view key) const {
  return lookup<bool>(key, [](const PlistValue& v) { return v.to_bool(); }).value_or(false);
}

int64_t UserDefaults::integer_for_key(std::string_view key) const {
  return lookup<int64_t>(key, [](const PlistValue& v) { return v.to_integer(); }).value_or(0);
}

float UserDefaults::float_for_key(std::string_view key) const {
  return static_cast<float>(double_for_key(key));
}

double UserDefaults::double_for_key(std::string_view key) const {
  return lookup<double>(key, [](const PlistValue& v) { return v.to_real(); }).value_or(0.0);
}

std::optional<std::string> UserDefaults::string_for_key(std::string_view key) const {
  return lookup<std::string>(key, [](const PlistValue& v) { return copy_of(v.as_string()); });
}

std::optional<PlistData> UserDefaults::data_for_key(std::string_view key) const {
  return lookup<PlistData>(key, [](const PlistValue& v) { return copy_of(v.as_data()); });
}

std::optional<PlistArray> UserDefaults::array_for_key(std::string_view key) const {
  return lookup<PlistArray>(key, [](const PlistValue& v) { return copy_of(v.as_array()); });
}

std::optional<PlistDictionary> UserDefaults::dictionary_for_key(std::string_view key) const {
  return lookup<PlistDictionary>(key,
                                 [](const PlistValue& v) { return copy_of(v.as_dictionary()); });
}

void UserDefaults::set(std::string_view key, PlistValue value) {
  std::lock_guard lock(mutex_);
  stored_.insert_or_assign(std::string(key), std::move(value));
  changed_ = true;
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = stored_.find(key);
  if (it == stored_.end()) return;
  stored_.erase(it);
  changed_ = true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  if (!changed_) return true;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  if (!write_property_list(file_, PlistValue(stored_))) return false;
  changed_ = false;
  return true;
}

}  // namespace foundation
