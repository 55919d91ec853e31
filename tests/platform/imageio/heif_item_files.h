#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/platform/imageio/heif_box_bytes.h"

// Minimal HEIF files of the items, references and properties they are given, and of a sequence
// track: coded pictures come from files libheif's encoder wrote (see coded_picture).
namespace test_support {

struct HeifItemSpec {
  uint16_t id = 0;
  std::string_view type;      // "hvc1", "iden", "grid", ...
  std::vector<uint8_t> data;  // its body, in the media data
  bool located = true;        // it has an 'iloc' entry: of no extents when its body is empty
  // Indices into HeifItemsSpec::properties, from 1; 0x80 marks one essential.
  std::vector<uint8_t> properties;
  // The length its 'iloc' extent claims, in place of its body's.
  std::optional<uint32_t> claimed_length = std::nullopt;
  // A second extent that names again the last this many bytes of its body.
  uint32_t repeated_tail = 0;
  // Its 'iloc' construction method: with kInAnotherItem its one extent lies at the start of the
  // data of the item its 'iloc' reference names, and its body is not written.
  uint8_t construction = 0;
};

inline constexpr uint8_t kInAnotherItem = 2;

struct HeifReferenceSpec {
  std::string_view type;  // "dimg", "pred", "thmb", ...
  uint16_t from = 0;
  std::vector<uint16_t> to;
};

struct HeifItemsSpec {
  std::vector<std::string_view> brands = {"heic", "mif1"};  // the major brand first
  std::vector<std::vector<uint8_t>> properties;             // boxes, in 'ipco'
  std::vector<HeifItemSpec> items;
  std::vector<HeifReferenceSpec> references;
  uint16_t primary = 0;  // 0: the file has no 'meta' box
  // A 'moov' box whose one 'pict' track holds this picture as its one sample.
  std::optional<CodedPicture> track;
  bool media_to_end = false;  // the 'mdat' box's size is 0: it runs to the file's end
};

std::vector<uint8_t> heif_items_file(const HeifItemsSpec& spec);

// An 'irot' property: the picture turned anticlockwise by `quarter_turns` quarters.
std::vector<uint8_t> rotation_property(uint8_t quarter_turns);

// A grid item's body: 16-bit frame sizes.
std::vector<uint8_t> grid_body(uint8_t rows, uint8_t columns, uint16_t width, uint16_t height);

// HEIF files whose primary picture is made of items of one kind, from `picture` (an HEVC-coded
// 64 x 64 square), for a JPEG-coded item the JPEG file `jpeg`, and for an uncompressed one the
// square's 8-bit RGB samples `rgb`, pixel by pixel (written in planes).
enum class HeifItemKind {
  kPredicted,           // predicted from another picture by a 'pred' reference
  kIdentity,            // an 'iden' item turned a quarter anticlockwise
  kIdentityOfIdentity,  // that item's own source turned a quarter too: a half turn
  kGridOfIdentities,    // two untransformed 'iden' items side by side
  kUnlocatedIdentity,   // an 'iden' item without an 'iloc' entry, as its empty body allows
  kUnlocatedBeside,     // an HEVC-coded primary beside a grid of two such 'iden' items
  kSequence,            // a track of one picture and no image item
  kAvcBaseLayer,        // an AVC-coded base item with an HEVC layer over it
  kUncompressed,        // 'unci': plain 8-bit RGB samples in three planes
  kCompressedSamples,   // 'unci' whose samples its 'cmpC' says are deflated
  kUncompressedGrey16,  // 'unci': the red samples x 257 as 16-bit grey, pixel by pixel
  kUncompressedRepeatedTail,  // kUncompressed with a second extent over the samples' last 4096
  kUncompressedInAnotherItem,  // kUncompressed whose extent lies in a 'mime' item's data
  kJpeg,                // a 'jpeg' item, its stream's header in its 'jpgC' property
  kTurnedJpeg,          // a 'jpeg' item turned a quarter by its 'irot'
  kGridOfAvcTiles,      // a grid whose tiles are AVC-coded
};
std::vector<uint8_t> heif_of_kind(HeifItemKind kind, const CodedPicture& picture,
                                  const std::vector<uint8_t>& jpeg,
                                  const std::vector<uint8_t>& rgb);
// What heif_of_kind writes the file from.
HeifItemsSpec heif_spec_of_kind(HeifItemKind kind, const CodedPicture& picture,
                                const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& rgb);

}  // namespace test_support
