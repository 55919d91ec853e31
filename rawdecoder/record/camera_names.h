#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

struct _QVImageInfo;

// Text tests of the identification rules: prefixes over the literal's length.
bool starts_with(const char* text, std::string_view prefix);
bool starts_with_any_case(const char* text, std::string_view prefix);
// Whether the record's model is exactly one of `models`.
bool model_is(const _QVImageInfo* info, std::initializer_list<std::string_view> models);

// Display names and the DNG fallbacks: full_make takes make, an empty full_model takes model,
// output-referred DNGs name their settings. Returns false when the file has no make and is not
// a DNG (the file is not identified); a DNG without make becomes "Unknown" / "Camera".
bool settle_camera_names(_QVImageInfo* info);

// Replaces a make that contains one of the known maker words by exactly that word.
void normalise_make(char* make);

// Cuts Kodak names, drops trailing spaces (of the display names too), replaces ':' and '/' in model names, removes the make
// from the start of the model, takes the raw size for an unset image size, spells "Kodak" and
// settles an undecided CFA code on the default Bayer layout.
void clean_up_camera_names(_QVImageInfo* info);
