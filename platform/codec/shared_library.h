#pragma once

#include <optional>

// Finds the entry points of a library being opened by open_shared_library.
class SharedLibraryEntries {
 public:
  explicit SharedLibraryEntries(void* library) : library_(library) {}

  // Points `into` at the entry `name`; false when the library lacks it.
  template <typename Function>
  bool find(const char* name, Function* into) const {
    *into = reinterpret_cast<Function>(address_of(name));
    return *into != nullptr;
  }

 private:
  void* address_of(const char* name) const;

  void* library_;
};

void* load_shared_library(const char* soname);
void close_shared_library(void* library);

// Libraries that only a few formats need are opened by the first file that needs them rather
// than at the program's start, which they would slow for every other file. Opens `soname` for
// the rest of the process and fills an `Entries` through `resolve(SharedLibraryEntries,
// Entries&)`; nullopt when the library is not installed or lacks an entry `resolve` asks for.
// Callers keep the result in a function-local static, so the library is opened once.
template <typename Entries, typename Resolve>
std::optional<Entries> open_shared_library(const char* soname, Resolve resolve) {
  void* library = load_shared_library(soname);
  if (library == nullptr) return std::nullopt;
  Entries entries{};
  if (resolve(SharedLibraryEntries(library), entries)) return entries;
  close_shared_library(library);
  return std::nullopt;
}
