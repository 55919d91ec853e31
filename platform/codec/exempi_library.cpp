/*
 * Binds the exempi functions of ExempiLibrary by name at run time. The first call of
 * exempi_library passes the soname and find_exempi_entries to open_shared_library; three finders
 * then fill the table group by group, and the outcome, good or bad, is kept for the rest of the
 * process.
 */
#include "platform/codec/exempi_library.h"

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The soname of the version the table's types were compiled against.
constexpr const char* kExempiSoname = "libexempi.so.8";

// The chain stops at the first name that fails and leaves the later members unfilled, so a table
// must not be used after a false result. The names are plain strings the compiler cannot match
// against the members' types: a new entry needs the same function here and in its decltype.
bool find_toolkit_entries(const SharedLibraryEntries& library, ExempiLibrary& entries) {
  return library.find("xmp_init", &entries.init) &&
         library.find("xmp_terminate", &entries.terminate) &&
         library.find("xmp_get_error", &entries.get_error) &&
         library.find("xmp_register_namespace", &entries.register_namespace) &&
         library.find("xmp_namespace_prefix", &entries.namespace_prefix) &&
         library.find("xmp_string_new", &entries.string_new) &&
         library.find("xmp_string_free", &entries.string_free) &&
         library.find("xmp_string_cstr", &entries.string_cstr) &&
         library.find("xmp_string_len", &entries.string_len);
}

// parse is bound to xmp_new, the one entry whose member name is not the function's name without
// its prefix.
bool find_meta_entries(const SharedLibraryEntries& library, ExempiLibrary& entries) {
  return library.find("xmp_new_empty", &entries.new_empty) &&
         library.find("xmp_new", &entries.parse) && library.find("xmp_free", &entries.free) &&
         library.find("xmp_has_property", &entries.has_property) &&
         library.find("xmp_get_property", &entries.get_property) &&
         library.find("xmp_get_property_float", &entries.get_property_float) &&
         library.find("xmp_get_property_bool", &entries.get_property_bool) &&
         library.find("xmp_set_property", &entries.set_property) &&
         library.find("xmp_set_property_int64", &entries.set_property_int64) &&
         library.find("xmp_set_property_float", &entries.set_property_float) &&
         library.find("xmp_set_property_bool", &entries.set_property_bool) &&
         library.find("xmp_delete_property", &entries.delete_property) &&
         library.find("xmp_append_array_item", &entries.append_array_item) &&
         library.find("xmp_set_localized_text", &entries.set_localized_text) &&
         library.find("xmp_serialize_and_format", &entries.serialize_and_format) &&
         library.find("xmp_iterator_new", &entries.iterator_new) &&
         library.find("xmp_iterator_next", &entries.iterator_next) &&
         library.find("xmp_iterator_free", &entries.iterator_free);
}

// A library without one of these file functions is refused as a whole, even for callers that would
// just parse or serialize packets in memory.
bool find_file_entries(const SharedLibraryEntries& library, ExempiLibrary& entries) {
  return library.find("xmp_files_new", &entries.files_new) &&
         library.find("xmp_files_open", &entries.files_open) &&
         library.find("xmp_files_get_file_info", &entries.files_get_file_info) &&
         library.find("xmp_files_get_xmp", &entries.files_get_xmp) &&
         library.find("xmp_files_can_put_xmp", &entries.files_can_put_xmp) &&
         library.find("xmp_files_put_xmp", &entries.files_put_xmp) &&
         library.find("xmp_files_close", &entries.files_close) &&
         library.find("xmp_files_free", &entries.files_free);
}

bool find_exempi_entries(const SharedLibraryEntries& library, ExempiLibrary& entries) {
  return find_toolkit_entries(library, entries) && find_meta_entries(library, entries) &&
         find_file_entries(library, entries);
}

}  // namespace

const ExempiLibrary* exempi_library() {
  // Threads that arrive during the first call wait for it to finish. An empty result is stored
  // too, so a library installed later is not picked up until the program restarts.
  static const std::optional<ExempiLibrary> library =
      open_shared_library<ExempiLibrary>(kExempiSoname, find_exempi_entries);
  return library ? &*library : nullptr;
}
