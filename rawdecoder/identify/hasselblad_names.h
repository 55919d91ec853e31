#pragma once

#include <cstdint>
#include <string>

// Which file form names the back: the maker's DNGs draw the 50-megapixel band tighter and know
// two more spellings of the 100-megapixel backs.
enum class HasselbladForm { kDng, kTiff };

struct HasselbladName {
  std::string model;        // the record's model text
  std::string camera_name;  // "Hasselblad " and the back
  bool band31 = false;      // the 31-megapixel band, whose ISO exposure is a stop lower
};

// Names a back by its pixel count, with the full model name (and, for DNGs, the model) telling
// the bodies of one band apart.
HasselbladName hasselblad_name(int64_t pixels, HasselbladForm form, const char* full_model,
                               const char* model);
