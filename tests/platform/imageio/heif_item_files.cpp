/*
 * Builds whole HEIF files in memory from a description of their items, references and properties.
 * A kind is first turned into a spec, which is then written as the brands, an optional item index,
 * an optional one-sample movie and finally the media data. The index and the movie hold absolute
 * file offsets into that media data, so the boxes before it are built twice: once to measure them,
 * once with the real start. Two orders have to hold throughout: item bodies are laid down in the
 * order the offsets are counted, and properties are named by their 1-based place in the list.
 */
#include "tests/platform/imageio/heif_item_files.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "platform/imageio/big_endian_bytes.h"

namespace test_support {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes handler(std::string_view type) {
  BigEndianBytes out;
  out.u32(0);
  out.text(type);
  out.zeros(13);  // reserved words and an empty name
  return iso_full_box("hdlr", 0, out.bytes());
}

// The first brand is written twice, as the major brand and again in the compatible list, so
// `brands` must hold at least one.
Bytes file_type(const std::vector<std::string_view>& brands) {
  BigEndianBytes out;
  out.text(brands.front());
  out.u32(0);
  for (const std::string_view brand : brands) out.text(brand);
  return iso_box("ftyp", out.bytes());
}

// The items' 'meta' box, their bodies at `media_start` in the order given.
Bytes meta_box(const HeifItemsSpec& spec, uint32_t media_start) {
  BigEndianBytes items, associations, locations, primary;
  // The counts and item IDs are 16-bit here because these boxes are written as version 0; a wider
  // field would need another version.
  items.u16(static_cast<uint16_t>(spec.items.size()));
  associations.u32(static_cast<uint32_t>(spec.items.size()));
  locations.u8(0x44);  // 4-byte offsets and lengths
  locations.u8(0);     // no base offsets or indices
  // The entry count precedes the entries in 'iloc', so the located items are counted before the
  // main loop.
  uint16_t located = 0;
  for (const HeifItemSpec& item : spec.items) located += item.located ? 1 : 0;
  locations.u16(located);
  // `at` follows the bodies as heif_items_file joins them; the two loops must agree on which items
  // take up room and in what order.
  uint32_t at = media_start;
  for (const HeifItemSpec& item : spec.items) {
    items.append(item_entry(item.id, item.type));
    associations.u16(item.id);
    associations.u8(static_cast<uint8_t>(item.properties.size()));
    for (const uint8_t index : item.properties) associations.u8(index);
    // An item without an entry still gets its 'iinf' and 'ipma' records. It does not move `at`, so
    // its body must be empty for later offsets to stay right.
    if (!item.located) continue;
    locations.u16(item.id);
    // The construction method is a field of 'iloc' from version 1 on, which is why the box below
    // is not written as version 0.
    locations.u16(item.construction);
    locations.u16(0);  // the data reference
    const auto size = static_cast<uint32_t>(item.data.size());
    // No extent for an empty body, two when the tail is repeated, otherwise one. The number must
    // match the offset and length pairs written next, so a repeated tail needs a body that is not
    // empty.
    locations.u16(item.data.empty() ? 0 : item.repeated_tail > 0 ? 2 : 1);
    if (!item.data.empty()) {
      // An extent inside another item counts from the start of that item's data, not from the
      // start of the file.
      locations.u32(item.construction == kInAnotherItem ? 0 : at);
      // Only the stated length changes with a claim; `at` still advances by the real size, so the
      // items after it stay where they are.
      locations.u32(item.claimed_length.value_or(size));
    }
    if (item.repeated_tail > 0) {
      // With a body of 12288 bytes and a tail of 4096, the second extent starts 8192 bytes in, and
      // a reader joining both gets 16384 bytes. The tail must not exceed the body.
      locations.u32(at + size - item.repeated_tail);
      locations.u32(item.repeated_tail);
    }
    // A body kept in another item is left out of the media data, so counting it here would shift
    // every later offset.
    if (item.construction != kInAnotherItem) at += size;
  }
  Bytes references;
  // Each reference becomes its own box inside 'iref'. The order of `to` is kept, and for a grid it
  // decides which cell each item fills.
  for (const HeifReferenceSpec& reference : spec.references) {
    BigEndianBytes named;
    named.u16(reference.from);
    named.u16(static_cast<uint16_t>(reference.to.size()));
    for (const uint16_t to : reference.to) named.u16(to);
    references = concatenated({references, iso_box(reference.type, named.bytes())});
  }
  Bytes properties;
  for (const Bytes& property : spec.properties) properties = concatenated({properties, property});
  primary.u16(spec.primary);
  return iso_full_box(
      "meta", 0,
      concatenated({handler("pict"), iso_full_box("pitm", 0, primary.bytes()),
                    iso_full_box("iinf", 0, items.bytes()),
                    references.empty() ? Bytes{} : iso_full_box("iref", 0, references),
                    iso_box("iprp", concatenated({iso_box("ipco", properties),
                                                  iso_full_box("ipma", 0, associations.bytes())})),
                    iso_full_box("iloc", 1, locations.bytes())}));
}

// A 'moov' box of one 'pict' track of one sample: `picture`'s coded data at `sample_at`.
Bytes movie_box(const CodedPicture& picture, uint32_t sample_at) {
  constexpr uint32_t kTimescale = 1000, kTrack = 1;
  BigEndianBytes movie_header, track_header, media_header, sample_entry, one, sample_sizes,
      chunk_offsets, times, chunks;
  movie_header.zeros(8);  // creation and modification times
  movie_header.u32(kTimescale);
  movie_header.u32(kTimescale);  // one second
  movie_header.u32(0x00010000);  // rate 1.0
  movie_header.u16(0x0100);      // volume 1.0
  // Reserved words, the matrix and predefined words, all left at zero.
  movie_header.zeros(10 + 36 + 24);
  // The next free track ID, one past the only track.
  movie_header.u32(kTrack + 1);
  track_header.zeros(8);
  track_header.u32(kTrack);
  track_header.zeros(4);
  track_header.u32(kTimescale);
  track_header.zeros(8 + 8 + 36 + 8);  // layer, group, volume, matrix, width and height
  media_header.zeros(8);
  media_header.u32(kTimescale);
  media_header.u32(kTimescale);
  media_header.zeros(4);  // language
  sample_entry.zeros(6);
  sample_entry.u16(1);  // data reference
  // Predefined and reserved words, then a width and height of zero: the sample entry does not
  // state the picture's size.
  sample_entry.zeros(16 + 4);
  sample_entry.u32(0x00480000);  // 72 dpi
  sample_entry.u32(0x00480000);
  sample_entry.zeros(4);
  sample_entry.u16(1);  // one frame a sample
  sample_entry.zeros(32);
  // A depth of 24 bits, then the predefined field, which is -1.
  sample_entry.u16(0x0018);
  sample_entry.u16(0xFFFF);
  // The decoder configuration goes in as a complete box, after the fixed fields of the sample
  // entry.
  sample_entry.append(picture.configuration);
  // The entry count of 'stsd', ahead of its one sample entry.
  one.u32(1);
  // A common sample size of 0 means that the sizes are listed: one sample, of the coded data's
  // length.
  sample_sizes.u32(0);
  sample_sizes.u32(1);
  sample_sizes.u32(static_cast<uint32_t>(picture.data.size()));
  chunk_offsets.u32(1);
  chunk_offsets.u32(sample_at);
  // One run of one sample lasting 1000 units, which is the one second the headers declare.
  times.u32(1);
  times.u32(1);
  times.u32(kTimescale);
  // One entry: from chunk 1 on, each chunk holds one sample and uses sample description 1.
  chunks.u32(1);
  chunks.u32(1);
  chunks.u32(1);
  chunks.u32(1);
  const Bytes descriptions = iso_full_box(
      "stsd", 0,
      concatenated({one.bytes(), iso_box(picture.av1 ? "av01" : "hvc1", sample_entry.bytes())}));
  const Bytes table =
      iso_box("stbl", concatenated({descriptions, iso_full_box("stts", 0, times.bytes()),
                                    iso_full_box("stsc", 0, chunks.bytes()),
                                    iso_full_box("stsz", 0, sample_sizes.bytes()),
                                    iso_full_box("stco", 0, chunk_offsets.bytes())}));
  const Bytes media = iso_box("mdia", concatenated({iso_full_box("mdhd", 0, media_header.bytes()),
                                                    handler("pict"), iso_box("minf", table)}));
  return iso_box(
      "moov",
      concatenated(
          {iso_full_box("mvhd", 0, movie_header.bytes()),
           iso_box("trak", concatenated({iso_full_box("tkhd", 0, track_header.bytes()), media}))}));
}

}  // namespace

Bytes heif_items_file(const HeifItemsSpec& spec) {
  // Bodies are joined in item order, skipping those held by another item, just as meta_box
  // advances its offsets.
  Bytes bodies;
  for (const HeifItemSpec& item : spec.items)
    if (item.construction != kInAnotherItem) bodies = concatenated({bodies, item.data});
  const Bytes head = file_type(spec.brands);
  // The start of the media data changes only the values of 32-bit offset fields, never the length
  // of the result; the measuring pass relies on this.
  const auto boxes_before_media = [&](uint32_t media_start) {
    const Bytes meta = spec.primary != 0 ? meta_box(spec, media_start) : Bytes{};
    // The track's sample lies right after all the item bodies, matching the order in which `media`
    // is joined below.
    const Bytes movie =
        spec.track ? movie_box(*spec.track, media_start + static_cast<uint32_t>(bodies.size()))
                   : Bytes{};
    return concatenated({head, meta, movie});
  };
  constexpr uint32_t kMediaHeaderBytes = 8;
  // Built with a start of 0 only for its size. Two brands give a 'ftyp' of 24 bytes, so with a
  // 'meta' of N bytes and no movie the media starts at 24 + N + 8.
  const auto media_start = static_cast<uint32_t>(boxes_before_media(0).size() + kMediaHeaderBytes);
  const Bytes media = spec.track ? concatenated({bodies, spec.track->data}) : bodies;
  // A size of 0 means the box runs to the end of the file, so it has to come last. This header is
  // 8 bytes like the ordinary one, so the same offsets serve both forms.
  const Bytes to_end_header = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
  return concatenated({boxes_before_media(media_start), spec.media_to_end
                                                            ? concatenated({to_end_header, media})
                                                            : iso_box("mdat", media)});
}

Bytes rotation_property(uint8_t quarter_turns) { return iso_box("irot", {quarter_turns}); }

namespace {

// Property 1 the picture's decoder configuration, 2 its extent, 3 a quarter turn, 4 the extent
// of two pictures side by side.
HeifItemsSpec with_picture_properties(const CodedPicture& picture, uint32_t side) {
  HeifItemsSpec spec;
  // Items name these by position, so new properties must be appended: the kinds below count on
  // theirs starting at 5.
  spec.properties = {picture.configuration, spatial_extent(side, side), rotation_property(1),
                     spatial_extent(2 * side, side)};
  return spec;
}

// An 'uncC' layout of components of `bits` each, in planes or pixel by pixel, one tile, no
// padding; a 'cmpd' that names them by `types`.
std::vector<Bytes> plain_layout(std::initializer_list<uint16_t> types, uint8_t bits, bool planes) {
  BigEndianBytes layout, components;
  layout.u32(0);  // no profile
  layout.u32(static_cast<uint32_t>(types.size()));
  for (uint16_t c = 0; c < types.size(); ++c) {
    // An index into the 'cmpd' list written below, so both loops must go through the components in
    // the same order.
    layout.u16(c);
    // Depths are stored less one: 8 bits as 7, 16 bits as 15.
    layout.u8(static_cast<uint8_t>(bits - 1));
    layout.u8(0);  // unsigned integers
    layout.u8(0);  // no alignment
  }
  layout.u8(0);  // no subsampling
  // The interleaving: 0 keeps each component in a plane of its own, 1 alternates them pixel by
  // pixel.
  layout.u8(planes ? 0 : 1);
  layout.zeros(2);      // no blocks, no flags (big-endian samples)
  layout.zeros(5 * 4);  // pixel size, row and tile alignment, one tile column and row
  components.u32(static_cast<uint32_t>(types.size()));
  for (const uint16_t type : types) components.u16(type);
  // The order matters to the callers, which append both boxes to the four shared properties and
  // name them as 5 and 6.
  return {iso_full_box("uncC", 0, layout.bytes()), iso_box("cmpd", components.bytes())};
}

// `rgb`'s samples, one plane a component.
Bytes in_planes(const Bytes& rgb) {
  Bytes planes(rgb.size());
  const size_t pixels = rgb.size() / 3;
  // For 64 x 64 pixels the planes start at 0, 4096 and 8192, so the green sample of pixel 1 moves
  // from byte 4 to byte 4097.
  for (size_t p = 0; p < pixels; ++p)
    for (size_t c = 0; c < 3; ++c) planes[c * pixels + p] = rgb[p * 3 + c];
  return planes;
}

// The red samples of `rgb` as 16-bit grey ones (v x 257), big-endian.
Bytes red_as_grey16(const Bytes& rgb) {
  BigEndianBytes grey;
  // Multiplying by 257 repeats the byte in both halves, so 200 (0xC8) becomes 0xC8C8 and 255
  // becomes 65535, the full 16-bit range.
  for (size_t p = 0; p < rgb.size() / 3; ++p) grey.u16(static_cast<uint16_t>(rgb[p * 3] * 257));
  return grey.bytes();
}

// An AVC decoder configuration of profile High, level 3.1, 4-byte lengths, no parameter sets.
Bytes avc_configuration() { return iso_box("avcC", {1, 100, 0, 31, 0xFF, 0xE0, 0}); }

}  // namespace

Bytes heif_of_kind(HeifItemKind kind, const CodedPicture& picture, const Bytes& jpeg,
                   const Bytes& rgb) {
  return heif_items_file(heif_spec_of_kind(kind, picture, jpeg, rgb));
}

HeifItemsSpec heif_spec_of_kind(HeifItemKind kind, const CodedPicture& picture, const Bytes& jpeg,
                                const Bytes& rgb) {
  constexpr uint32_t kSide = 64;
  // Property indices as items name them, with 0x80 added for essential: 0x81 is property 1 and
  // 0x83 property 3.
  constexpr uint8_t kConfiguration = 0x81, kExtent = 2, kQuarterTurn = 0x83, kPairExtent = 4;
  HeifItemsSpec spec = with_picture_properties(picture, kSide);
  // The plain coded picture that the derived kinds take as their source, always as item 2.
  const HeifItemSpec coded = {2, "hvc1", picture.data, true, {kConfiguration, kExtent}};
  spec.primary = 1;
  switch (kind) {
    case HeifItemKind::kPredicted:
      spec.brands = {"heic", "mif1", "mif2", "pred"};
      // Both items carry the same coded bytes; only the reference marks the first as predicted
      // from the second.
      spec.items = {{1, "hvc1", picture.data, true, {kConfiguration, kExtent}}, coded};
      spec.references = {{"pred", 1, {2}}};
      break;
    case HeifItemKind::kIdentity:
    case HeifItemKind::kUnlocatedIdentity:
      // The two kinds differ only in whether item 1 has an 'iloc' entry; its body is empty in
      // both.
      spec.items = {{1, "iden", {}, kind == HeifItemKind::kIdentity, {kExtent, kQuarterTurn}},
                    coded};
      spec.references = {{"dimg", 1, {2}}};
      break;
    case HeifItemKind::kIdentityOfIdentity:
      // Item 1 derives from item 3 and that from item 2, each adding a quarter turn, so the result
      // is turned by a half.
      spec.items = {{1, "iden", {}, true, {kExtent, kQuarterTurn}},
                    {3, "iden", {}, true, {kExtent, kQuarterTurn}},
                    coded};
      spec.references = {{"dimg", 1, {3}}, {"dimg", 3, {2}}};
      break;
    case HeifItemKind::kGridOfIdentities:
      // Each cell gets an 'iden' item of its own, though both lead to item 2. The frame is 128 x
      // 64, which is why the grid takes the pair's extent.
      spec.items = {{1, "grid", grid_body(1, 2, 2 * kSide, kSide), true, {kPairExtent}},
                    {3, "iden", {}, true, {kExtent}},
                    {4, "iden", {}, true, {kExtent}},
                    coded};
      spec.references = {{"dimg", 1, {3, 4}}, {"dimg", 3, {2}}, {"dimg", 4, {2}}};
      break;
    case HeifItemKind::kUnlocatedBeside:
      // The primary decodes without the grid; the items lacking locations are reached only through
      // item 3.
      spec.items = {{1, "hvc1", picture.data, true, {kConfiguration, kExtent}},
                    {3, "grid", grid_body(1, 2, 2 * kSide, kSide), true, {kPairExtent}},
                    {4, "iden", {}, false, {kExtent}},
                    {5, "iden", {}, false, {kExtent}},
                    coded};
      spec.references = {{"dimg", 3, {4, 5}}, {"dimg", 4, {2}}, {"dimg", 5, {2}}};
      break;
    case HeifItemKind::kSequence:
      spec.brands = {"msf1", "iso8", "mif1", "heic"};
      // Undoes the primary set above, so no 'meta' box is written and the shared properties stay
      // out of the file.
      spec.primary = 0;
      spec.track = picture;
      break;
    case HeifItemKind::kAvcBaseLayer:
      spec.properties.push_back(avc_configuration());
      // The AVC configuration is property 5, essential. Both items hold the given picture's bytes;
      // only the type and configuration call the first one AVC.
      spec.items = {{1, "avc1", picture.data, true, {0x85, kExtent}},
                    {2, "lhv1", picture.data, true, {kConfiguration, kExtent}}};
      spec.references = {{"base", 2, {1}}};
      break;
    case HeifItemKind::kUncompressed:
    case HeifItemKind::kCompressedSamples:
    case HeifItemKind::kUncompressedRepeatedTail:
    case HeifItemKind::kUncompressedInAnotherItem: {
      // Properties 5 and 6: the layout and the components; 7 a deflate compression.
      for (const Bytes& property : plain_layout({4, 5, 6}, 8, true))
        spec.properties.push_back(property);
      BigEndianBytes deflated;
      deflated.text("defl");
      deflated.u8(0);  // the whole item is one compressed unit
      // Property 7 is in the file for all four kinds, but it takes effect only where an item names
      // it.
      spec.properties.push_back(iso_full_box("cmpC", 0, deflated.bytes()));
      std::vector<uint8_t> properties = {kExtent, 0x85, 0x86};
      // Only the label changes: the item's bytes are the same plain samples as in the other kinds.
      if (kind == HeifItemKind::kCompressedSamples) properties.push_back(0x87);
      HeifItemSpec item = {1, "unci", in_planes(rgb), true, properties};
      // The last 4096 bytes are the whole blue plane of a 64 x 64 picture.
      if (kind == HeifItemKind::kUncompressedRepeatedTail) item.repeated_tail = 4096;
      spec.items = {item};
      if (kind == HeifItemKind::kUncompressedInAnotherItem) {
        // The item keeps its `data` because the extent's length is taken from it, while the bytes
        // themselves are written once, as item 2's body.
        spec.items.front().construction = kInAnotherItem;
        spec.items.push_back({2, "mime", in_planes(rgb), true, {}});
        spec.references = {{"iloc", 1, {2}}};
      }
      break;
    }
    case HeifItemKind::kUncompressedGrey16:
      for (const Bytes& property : plain_layout({0}, 16, false))
        spec.properties.push_back(property);
      spec.items = {{1, "unci", red_as_grey16(rgb), true, {kExtent, 0x85, 0x86}}};
      break;
    case HeifItemKind::kJpeg: {
      // The header up to its first scan in 'jpgC', the scans as the item's data.
      const uint8_t start_of_scan[] = {0xFF, 0xDA};
      // Finds the first such byte pair without parsing segments. If there is none, the whole
      // stream lands in 'jpgC' and the item's body is empty.
      const auto scans =
          std::search(jpeg.begin(), jpeg.end(), std::begin(start_of_scan), std::end(start_of_scan));
      spec.properties.push_back(iso_box("jpgC", Bytes(jpeg.begin(), scans)));
      spec.items = {{1, "jpeg", Bytes(scans, jpeg.end()), true, {kExtent, 5}}};
      break;
    }
    case HeifItemKind::kTurnedJpeg:
      // The stream is stored whole, so this kind needs no 'jpgC' property.
      spec.items = {{1, "jpeg", jpeg, true, {kExtent, kQuarterTurn}}};
      break;
    case HeifItemKind::kGridOfAvcTiles:
      spec.properties.push_back(avc_configuration());
      spec.items = {{1, "grid", grid_body(1, 2, 2 * kSide, kSide), true, {kPairExtent}},
                    {2, "avc1", picture.data, true, {0x85, kExtent}},
                    {3, "avc1", picture.data, true, {0x85, kExtent}}};
      spec.references = {{"dimg", 1, {2, 3}}};
      break;
  }
  return spec;
}

// Rows and columns are stored less one, so both must be at least 1: a 1 x 2 grid writes 0 and 1,
// while 0 would wrap to 255. The body is always 8 bytes.
Bytes grid_body(uint8_t rows, uint8_t columns, uint16_t width, uint16_t height) {
  BigEndianBytes body;
  body.u8(0);  // version
  body.u8(0);  // 16-bit frame sizes
  body.u8(static_cast<uint8_t>(rows - 1));
  body.u8(static_cast<uint8_t>(columns - 1));
  body.u16(width);
  body.u16(height);
  return body.bytes();
}

}  // namespace test_support
