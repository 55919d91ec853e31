#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/property_list.h"

// The metadata properties of a standard image (JPEG, TIFF, PNG, Photoshop, HEIF, JPEG XL) as
// the platform's image decoder gives them, read over Exiv2: dictionaries keyed by its property
// names. Numbers are reals (rationals) or integers, texts UTF-8.
struct ImageMetadata {
  // The primary directory: Make, Model, Copyright, Artist, DocumentName, ImageDescription
  // (texts) and Orientation.
  foundation::PlistDictionary tiff;
  // ExposureTime, FNumber, ISOSpeedRatings (an array), DateTimeOriginal, UserComment and the
  // other values of the EXIF directory.
  foundation::PlistDictionary exif;
  // LensModel, SerialNumber, LensSerialNumber, OwnerName and LensInfo (four reals).
  foundation::PlistDictionary exif_aux;
  // Keys of gps_dictionary_key; coordinates in decimal degrees, the time stamp as text.
  foundation::PlistDictionary gps;
  // Keys of iptc_dictionary_key; repeated data sets and the keywords as arrays of texts.
  foundation::PlistDictionary iptc;
};

// False when the Exiv2 module does not load (the first call says so on standard error).
bool can_read_image_metadata();

// The properties in the bytes of an image file; nullopt when Exiv2 cannot read them or the
// bytes are no JPEG, TIFF, PNG, Photoshop or ISO base-media (HEIF, JPEG XL) file.
std::optional<ImageMetadata> read_image_metadata(std::span<const uint8_t> bytes);
