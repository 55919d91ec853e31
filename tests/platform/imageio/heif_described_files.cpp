/*
 * Builds HEIF or AVIF files with chosen properties by letting libheif encode each picture alone
 * and then laying its pieces out in a new container. encoded_alone produces libheif's own file,
 * coded_item takes the coded data and property boxes out of it and adds or alters some, and
 * described_heif writes the items, their associations, references and locations around them. Item
 * ids, property indices and the order of the coded data have to agree between those tables. Failed
 * checks are reported through EXPECT macros and do not stop the build-up, so later steps must cope
 * with empty pieces.
 */
#include "tests/platform/imageio/heif_described_files.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/imageio/big_endian_bytes.h"
#include "tests/platform/imageio/heif_box_bytes.h"

namespace test_support {
namespace {

using Bytes = std::vector<uint8_t>;

// Deleter for libheif handles, with the release function as a template argument so that a handle
// carries no function pointer. T has to match that function's parameter exactly, which is why
// Image uses a const heif_image.
template <class T, void (*Free)(T*)>
struct Freed {
  void operator()(T* object) const { Free(object); }
};
using Context = std::unique_ptr<heif_context, Freed<heif_context, heif_context_free>>;
using Image = std::unique_ptr<heif_image, Freed<const heif_image, heif_image_release>>;
using Encoder = std::unique_ptr<heif_encoder, Freed<heif_encoder, heif_encoder_release>>;
using Options = std::unique_ptr<heif_encoding_options,
                                Freed<heif_encoding_options, heif_encoding_options_free>>;
using Nclx = std::unique_ptr<heif_color_profile_nclx,
                             Freed<heif_color_profile_nclx, heif_nclx_color_profile_free>>;

// The samples at the coded depth: 8 bits a byte, deeper ones 16 bits each.
Image coded_image(const SampleImage& pixels, uint32_t bits) {
  heif_image* image = nullptr;
  const heif_chroma chroma =
      bits > 8 ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
  EXPECT_EQ(heif_image_create(static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                              heif_colorspace_RGB, chroma, &image)
                .code,
            heif_error_Ok);
  heif_image_add_plane(image, heif_channel_interleaved, static_cast<int>(pixels.width),
                       static_cast<int>(pixels.height), static_cast<int>(bits));
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Samples are rescaled from the full range of the source to that of the coded depth: 128 of 255
  // becomes 128 / 255 * 1023 = 513.5, rounded to 514, at 10 bits.
  const double top = std::ldexp(1.0, static_cast<int>(bits)) - 1;
  const double source_top = pixels.bits == 16 ? 65535.0 : 255.0;
  const size_t count = size_t{pixels.width} * 3;
  for (uint32_t y = 0; y < pixels.height; ++y) {
    // Rows start a stride apart, which may be more than the pixels take up, so the plane cannot be
    // filled as one run.
    uint8_t* row = plane + size_t{y} * static_cast<size_t>(stride);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = size_t{y} * count + i;
      uint32_t source = pixels.bytes[at];
      // A 16-bit sample replaces the low two bytes; the upper two are already zero, since `source`
      // started from a single byte.
      if (pixels.bits == 16) std::memcpy(&source, pixels.bytes.data() + at * 2, 2);
      const auto value = static_cast<uint16_t>(std::lround(source / source_top * top));
      if (bits > 8)
        std::memcpy(row + i * 2, &value, 2);
      else
        row[i] = static_cast<uint8_t>(value);
    }
  }
  return Image(image);
}

// libheif's file of the picture alone, shown by `description.orientation`.
Bytes encoded_alone(const SampleImage& image, const HeifDescription& description) {
  Context context(heif_context_alloc());
  heif_encoder* made = nullptr;
  const heif_compression_format format =
      description.coding == HeifCoding::kAv1 ? heif_compression_AV1 : heif_compression_HEVC;
  EXPECT_EQ(heif_context_get_encoder_for_format(context.get(), format, &made).code, heif_error_Ok);
  Encoder encoder(made);
  // Only 8-bit pictures are coded losslessly; deeper ones use the highest lossy quality, so their
  // decoded samples may differ slightly from the source.
  if (description.bits == 8)
    heif_encoder_set_lossless(encoder.get(), 1);
  else
    heif_encoder_set_lossy_quality(encoder.get(), 100);
  // Colour at every pixel, not a shared one for each four.
  heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");
  Options options(heif_encoding_options_alloc());
  options->image_orientation = static_cast<heif_orientation>(description.orientation);
  // Declared outside the condition because `options` keeps a bare pointer to it, which must still
  // be valid when the picture is encoded.
  Nclx nclx(heif_nclx_color_profile_alloc());
  const Image coded = coded_image(image, description.bits);
  if (description.colour) {
    heif_nclx_color_profile_set_color_primaries(nclx.get(), description.colour->primaries);
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), description.colour->transfer);
    heif_image_set_nclx_color_profile(coded.get(), nclx.get());
    options->output_nclx_profile = nclx.get();
    // With this workaround left on, libheif would omit the nclx profile from the file.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
  }
  heif_image_handle* handle = nullptr;
  EXPECT_EQ(
      heif_context_encode_image(context.get(), coded.get(), encoder.get(), options.get(), &handle)
          .code,
      heif_error_Ok);
  // Only the handle is let go; the encoded picture stays in the context, which is written next.
  heif_image_handle_release(handle);
  Bytes bytes;
  // libheif passes the last argument of heif_context_write back as `out`, so the callback appends
  // each block it receives to `bytes`.
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                       auto* file = static_cast<Bytes*>(out);
                       const auto* begin = static_cast<const uint8_t*>(data);
                       file->insert(file->end(), begin, begin + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  EXPECT_EQ(heif_context_write(context.get(), &writer, &bytes).code, heif_error_Ok);
  return bytes;
}

// A signed rational.
void rational(BigEndianBytes& out, int32_t numerator, uint32_t denominator) {
  // The cast keeps the two's complement bits, so -32 is written as FF FF FF E0.
  out.u32(static_cast<uint32_t>(numerator));
  out.u32(denominator);
}

// The offsets run from the centre of the picture to the centre of the crop, so 64 columns with
// `right` at -32 are the left half of a picture 128 wide. Denominators of 1 allow whole pixels
// only.
Bytes clean_aperture(const HeifCrop& crop) {
  BigEndianBytes clap;
  rational(clap, static_cast<int32_t>(crop.width), 1);
  rational(clap, static_cast<int32_t>(crop.height), 1);
  rational(clap, crop.right, 1);
  rational(clap, crop.down, 1);
  return iso_box("clap", clap.bytes());
}

// A coded item as libheif's encoder makes it, laid out anew: its coded data, and its properties
// with the essential ones marked, the transforms in the order they apply (the crop, then the
// turn, then the mirror).
struct CodedItem {
  // Payload of the mdat box, without its header.
  Bytes data;
  // Each property box with its essential flag, in the order the item will list them.
  std::vector<std::pair<Bytes, bool>> properties;
};

CodedItem coded_item(const SampleImage& image, const HeifDescription& description,
                     const std::optional<HeifCrop>& crop) {
  // The extent written below is the picture's own size, and a crop may come only from `crop`, so
  // libheif must not pad the picture and add a crop itself. The clap check further down confirms
  // that it did not.
  EXPECT_TRUE(image.width >= 64 && image.height >= 64 && image.width % 2 == 0 &&
              image.height % 2 == 0);
  const Bytes alone = encoded_alone(image, description);
  const Bytes configuration =
      find_iso_box(alone, description.coding == HeifCoding::kAv1 ? "av1C" : "hvcC");
  const Bytes media = find_iso_box(alone, "mdat");
  EXPECT_FALSE(configuration.empty());
  EXPECT_GT(media.size(), 8u);
  EXPECT_TRUE(find_iso_box(alone, "clap").empty()) << "libheif cropped the picture itself";
  CodedItem item;
  // The file holds a single coded picture, so everything after the 8-byte box header is its data.
  // The size is tested again because the EXPECT above lets execution continue.
  if (media.size() > 8) item.data.assign(media.begin() + 8, media.end());
  item.properties = {{configuration, true}, {spatial_extent(image.width, image.height), false}};
  Bytes colour = find_iso_box(alone, "colr");
  // An ICC profile takes the place of the colour box libheif wrote.
  if (!description.icc.empty()) {
    Bytes profile = {'p', 'r', 'o', 'f'};
    profile.insert(profile.end(), description.icc.begin(), description.icc.end());
    colour = iso_box("colr", profile);
  }
  // After the box header and the colour type: primaries, transfer, then the matrix.
  constexpr size_t kNclxMatrixAt = 8 + 4 + 4;
  // Changes only what the file says about its matrix; the coded samples stay as libheif converted
  // them. A claim of 9 is stored as the bytes 0 and 9. It belongs with an nclx box, since in an
  // ICC box this offset lies inside the profile.
  if (description.claimed_matrix) {
    EXPECT_GE(colour.size(), kNclxMatrixAt + 2);
    if (colour.size() >= kNclxMatrixAt + 2) {
      colour[kNclxMatrixAt] = static_cast<uint8_t>(*description.claimed_matrix >> 8);
      colour[kNclxMatrixAt + 1] = static_cast<uint8_t>(*description.claimed_matrix);
    }
  }
  if (!colour.empty()) item.properties.emplace_back(colour, false);
  if (crop) item.properties.emplace_back(clean_aperture(*crop), true);
  // libheif expresses the orientation through these boxes and leaves out those it does not need,
  // so a missing one is skipped.
  for (const char* transform : {"irot", "imir"})
    if (const Bytes found = find_iso_box(alone, transform); !found.empty())
      item.properties.emplace_back(found, true);
  return item;
}

}  // namespace

// A big-endian TIFF block of 26 bytes: an 8-byte header, the entry count, one 12-byte entry and
// the link to a next directory. The entry's value field is 4 bytes wide, so the 2-byte orientation
// comes first and zeros fill the rest.
std::vector<uint8_t> exif_orientation_block(uint16_t orientation) {
  BigEndianBytes exif;
  exif.text("MM");
  exif.u16(42);
  exif.u32(8);  // the first directory
  exif.u16(1);  // one entry
  exif.u16(0x0112);
  exif.u16(3);  // SHORT
  exif.u32(1);
  exif.u16(orientation);
  exif.u16(0);
  exif.u32(0);  // no next directory
  return exif.bytes();
}

std::vector<uint8_t> described_heif(const SampleImage& image, const HeifDescription& description) {
  const bool av1 = description.coding == HeifCoding::kAv1;
  // The picture's item first, then its stored thumbnail's with the same transforms but the crop.
  std::vector<CodedItem> coded = {coded_item(image, description, description.crop)};
  if (description.thumbnail)
    coded.push_back(coded_item(*description.thumbnail, description, std::nullopt));
  Bytes exif_data;
  if (description.exif_orientation != 0) {
    exif_data = {0, 0, 0, 0};  // the TIFF header's offset
    const Bytes block = exif_orientation_block(description.exif_orientation);
    exif_data.insert(exif_data.end(), block.begin(), block.end());
  }
  constexpr uint16_t kPicture = 1;
  const auto thumbnail_item = static_cast<uint16_t>(kPicture + 1);
  // Ids follow the order of the items: with a thumbnail the EXIF item is 3, without one it is 2.
  const auto exif_item = static_cast<uint16_t>(kPicture + coded.size());
  const auto item_count = static_cast<uint16_t>(coded.size() + (exif_data.empty() ? 0 : 1));
  BigEndianBytes items, associations, handler, primary;
  items.u16(item_count);
  Bytes property_boxes, references;
  // Only coded items have properties, so this count leaves out the EXIF item that `item_count`
  // includes.
  associations.u32(static_cast<uint32_t>(coded.size()));
  // Indices start at 1 and run on across items, because all property boxes share one list. They
  // must stay below 128, as the top bit of each association marks an essential property.
  size_t property_index = 1;
  for (size_t i = 0; i < coded.size(); ++i) {
    const auto id = static_cast<uint16_t>(kPicture + i);
    items.append(item_entry(id, av1 ? "av01" : "hvc1"));
    associations.u16(id);
    associations.u8(static_cast<uint8_t>(coded[i].properties.size()));
    for (const auto& [property, essential] : coded[i].properties) {
      property_boxes = concatenated({property_boxes, property});
      // For a first item with a configuration, an extent and a crop, the bytes are 0x81, 0x02 and
      // 0x83.
      associations.u8(static_cast<uint8_t>((essential ? 0x80 : 0) | property_index++));
    }
  }
  // Items that describe the picture: its thumbnail and its EXIF.
  const auto refer = [&](std::string_view type, uint16_t from) {
    BigEndianBytes reference;
    reference.u16(from);
    reference.u16(1);
    reference.u16(kPicture);
    references = concatenated({references, iso_box(type, reference.bytes())});
  };
  if (coded.size() > 1) refer("thmb", thumbnail_item);
  if (!exif_data.empty()) {
    items.append(item_entry(exif_item, "Exif"));
    refer("cdsc", exif_item);
  }
  handler.u32(0);
  handler.text("pict");
  handler.zeros(13);  // reserved words and an empty name
  primary.u16(kPicture);
  const Bytes item_properties =
      iso_box("iprp", concatenated({iso_box("ipco", property_boxes),
                                    iso_full_box("ipma", 0, associations.bytes())}));
  Bytes media;
  // Builds the meta box for coded data starting at `media_start` and refills `media` in the same
  // item order, so that offsets and data agree. Locations have a fixed width, so the size of the
  // box does not depend on the start.
  const auto meta = [&](uint32_t media_start) {
    BigEndianBytes locations;
    locations.u8(0x44);  // 4-byte offsets and lengths
    locations.u8(0);
    locations.u16(item_count);
    media.clear();
    const auto locate = [&](uint16_t id, const Bytes& data) {
      locations.u16(id);
      locations.u16(0);  // in this file
      locations.u16(1);  // one extent
      // Offsets count from the start of the file, so each item begins where the data gathered so
      // far ends.
      locations.u32(media_start + static_cast<uint32_t>(media.size()));
      locations.u32(static_cast<uint32_t>(data.size()));
      media = concatenated({media, data});
    };
    for (size_t i = 0; i < coded.size(); ++i)
      locate(static_cast<uint16_t>(kPicture + i), coded[i].data);
    if (!exif_data.empty()) locate(exif_item, exif_data);
    Bytes boxes = concatenated({iso_full_box("hdlr", 0, handler.bytes()),
                                iso_full_box("pitm", 0, primary.bytes()),
                                iso_full_box("iinf", 0, items.bytes())});
    if (!references.empty()) boxes = concatenated({boxes, iso_full_box("iref", 0, references)});
    return iso_full_box(
        "meta", 0,
        concatenated({boxes, item_properties, iso_full_box("iloc", 0, locations.bytes())}));
  };
  BigEndianBytes brands;
  brands.text(av1 ? "avif" : "heic");
  brands.u32(0);
  brands.text(av1 ? "mif1avif" : "mif1heic");
  const Bytes file_type = iso_box("ftyp", brands.bytes());
  // The start of the data depends on the size of the meta box, which itself records that start. A
  // first call with 0 only measures it; the 8 is the header of the mdat box. With a 24-byte ftyp
  // box and a meta box of 400, data start at 432.
  const auto media_start = static_cast<uint32_t>(file_type.size() + meta(0).size() + 8);
  // This second call has to come before `media` is wrapped below, as it clears and refills it.
  const Bytes meta_box = meta(media_start);
  return concatenated({file_type, meta_box, iso_box("mdat", media)});
}

}  // namespace test_support
