/*
 * Settles make and model as fixed-size texts that the identification rules can compare by prefix
 * or in full. One function terminates the texts and fills empty ones, another reduces a make to a
 * known word, and a third trims and shortens the names. The steps within them build on one
 * another, so they cannot be reordered freely.
 */
#include "rawdecoder/record/camera_names.h"

#include <strings.h>

#include <cstring>

#include "rawdecoder/record/image_info.h"

namespace {

// Kodak names are kept to 16 characters.
constexpr size_t kKodakNameLength = 16;

void remove_trailing_spaces(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

void replace_path_characters(char* text) {
  for (char* c = text; *c; ++c) {
    if (*c == ':' || *c == '/') *c = '_';
  }
}

}  // namespace

// The comparison stops at the end of `text`, so a name shorter than the prefix is a mismatch and
// is not read past.
bool starts_with(const char* text, std::string_view prefix) {
  return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

bool starts_with_any_case(const char* text, std::string_view prefix) {
  return strncasecmp(text, prefix.data(), prefix.size()) == 0;
}

bool model_is(const _QVImageInfo* info, std::initializer_list<std::string_view> models) {
  for (std::string_view model : models) {
    if (model == info->metadata.model) return true;
  }
  return false;
}

bool settle_camera_names(_QVImageInfo* info) {
  // Parsers keep these terminated; the name rules rely on it, so it is made sure here.
  for (char* text : {info->metadata.make, info->metadata.model, info->metadata.model2,
                     info->metadata.full_make, info->metadata.full_model}) {
    text[kNameTextSize - 1] = '\0';
  }
  // Copied before the fallbacks, so a DNG without a make keeps an empty full_make beside the make
  // "Unknown".
  copy_text(info->metadata.full_make, info->metadata.make);
  if (info->metadata.full_model[0] == '\0')
    copy_text(info->metadata.full_model, info->metadata.model);
  if (info->dng.is_dng_output_referred)
    replace_text(info->metadata.model_for_settings, "DNG Output Referred");
  if (info->metadata.make[0] != '\0') return true;
  if (!info->dng.is_dng) return false;
  copy_text(info->metadata.make, "Unknown");
  if (info->metadata.model[0] == '\0') copy_text(info->metadata.model, "Camera");
  // Not null when the output-referred name was set above, which is then kept.
  if (info->metadata.model_for_settings == nullptr) {
    replace_text(info->metadata.model_for_settings, "DNG Unknown Camera");
  }
  return true;
}

void normalise_make(char* make) {
  static constexpr const char* kMakerWords[] = {
      "Canon",   "NIKON",  "EPSON", "KODAK", "Kodak",     "OLYMPUS", "PENTAX", "MINOLTA",
      "Minolta", "Konica", "CASIO", "Sinar", "Phase One", "SAMSUNG", "Mamiya", "MOTOROLA"};
  for (const char* word : kMakerWords) {
    // The word lies inside `make`, so it fits with its terminator. The search is case-sensitive
    // and goes through the whole list: "Konica Minolta" becomes "Minolta" and no longer holds
    // "Konica" when that word is tried.
    if (std::strstr(make, word) != nullptr) std::memmove(make, word, std::strlen(word) + 1);
  }
}

void clean_up_camera_names(_QVImageInfo* info) {
  if (starts_with(info->metadata.make, "KODAK")) {
    info->metadata.make[kKodakNameLength] = '\0';
    info->metadata.model[kKodakNameLength] = '\0';
  }
  // The display names too: files pad their Make and Model with blanks (a D1 writes "NIKON D1 ").
  for (char* text : {info->metadata.make, info->metadata.model, info->metadata.full_make,
                     info->metadata.full_model}) {
    remove_trailing_spaces(text);
  }
  replace_path_characters(info->metadata.model);
  if (info->dng.dng_img_data != nullptr && info->dng.dng_img_data->unique_camera_model != nullptr) {
    replace_path_characters(info->dng.dng_img_data->unique_camera_model);
  }
  // Measured after the blanks are gone, and while a Kodak make is still in capitals, or a model in
  // capitals would not match it. "NIKON D1" becomes "D1"; the space is required so that a make
  // that only begins a longer word stays.
  const size_t make_length = std::strlen(info->metadata.make);
  if (make_length > 0 && starts_with(info->metadata.model, info->metadata.make) &&
      info->metadata.model[make_length] == ' ') {
    // memmove, since source and destination can overlap; the last 1 carries the terminator along.
    std::memmove(info->metadata.model, info->metadata.model + make_length + 1,
                 std::strlen(info->metadata.model + make_length + 1) + 1);
  }
  if (info->geometry.height == 0) info->geometry.height = info->geometry.raw_height;
  if (info->geometry.width == 0) info->geometry.width = info->geometry.raw_width;
  if (starts_with(info->metadata.make, "KODAK")) copy_text(info->metadata.make, "Kodak");
  if (info->filters == kFiltersUndecided) info->filters = kFiltersDefaultBayer;
}
