#pragma once

#include <exempi/xmp.h>

// exempi's entry points the XMP toolkit calls, with the types of the header built against.
struct ExempiLibrary {
  decltype(&xmp_init) init;
  decltype(&xmp_terminate) terminate;
  decltype(&xmp_get_error) get_error;
  decltype(&xmp_register_namespace) register_namespace;
  decltype(&xmp_namespace_prefix) namespace_prefix;
  decltype(&xmp_string_new) string_new;
  decltype(&xmp_string_free) string_free;
  decltype(&xmp_string_cstr) string_cstr;
  decltype(&xmp_string_len) string_len;
  decltype(&xmp_new_empty) new_empty;
  decltype(&xmp_new) parse;
  decltype(&xmp_free) free;
  decltype(&xmp_has_property) has_property;
  decltype(&xmp_get_property) get_property;
  decltype(&xmp_get_property_float) get_property_float;
  decltype(&xmp_get_property_bool) get_property_bool;
  decltype(&xmp_set_property) set_property;
  decltype(&xmp_set_property_int64) set_property_int64;
  decltype(&xmp_set_property_float) set_property_float;
  decltype(&xmp_set_property_bool) set_property_bool;
  decltype(&xmp_delete_property) delete_property;
  decltype(&xmp_append_array_item) append_array_item;
  decltype(&xmp_set_localized_text) set_localized_text;
  decltype(&xmp_serialize_and_format) serialize_and_format;
  decltype(&xmp_iterator_new) iterator_new;
  decltype(&xmp_iterator_next) iterator_next;
  decltype(&xmp_iterator_free) iterator_free;
  decltype(&xmp_files_new) files_new;
  decltype(&xmp_files_open) files_open;
  decltype(&xmp_files_get_file_info) files_get_file_info;
  decltype(&xmp_files_get_xmp) files_get_xmp;
  decltype(&xmp_files_can_put_xmp) files_can_put_xmp;
  decltype(&xmp_files_put_xmp) files_put_xmp;
  decltype(&xmp_files_close) files_close;
  decltype(&xmp_files_free) files_free;
};

// Opened by the first start of the XMP toolkit (exempi and its C++ runtime cost every start of
// the program otherwise). Null when the library is not installed or lacks an entry point.
const ExempiLibrary* exempi_library();
