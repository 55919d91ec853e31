#pragma once

#include <cstdint>
#include <span>

// What a HEIF file's boxes tell of the kinds of item its picture is made of, before libheif is
// asked for it. libheif 1.15 decodes HEVC- and AV1-coded items and the grid, identity ('iden')
// and overlay items derived from them; it passes over items of other codings as if they were
// not there, reads a file without a 'meta' box as broken, and decodes a predictively coded item
// without the picture it is predicted from, which makes a picture its coding does not give.
namespace image_source_formats {

// The form, with its article, of the file's picture that is not decoded here: a sequence of
// pictures in a track with no image item to show, or a primary item that is (or is derived from
// one that is) predictively coded, coded otherwise than the decoders here know, or an
// identity-derived item without a location of its own, which libheif refuses to read. A
// JPEG-coded item is read as a JPEG stream only as the primary image untransformed. Null when
// its boxes name none of these, also when they are too damaged to tell.
//
// libheif refuses to read a file at all for an identity-derived item without a location, also
// one the primary item is not made of: where libheif refused the file, such an item anywhere is
// its form (kEveryItem).
enum class HeifItemsTold { kPrimaryPicture, kEveryItem };
const char* heif_undecoded_form(std::span<const uint8_t> bytes, HeifItemsTold told);

}  // namespace image_source_formats
