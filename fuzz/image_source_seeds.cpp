// Writes the image_source fuzz seeds into the folder named: small TIFF (strips and tiles,
// grey, CMYK, float, planes in tiles, planar 64-bit floats, LogLuv and LogL, palette, 1-bit,
// min-is-white, a fax page whole and with a bad code word, YCbCr JPEG, CIELAB, BigTIFF, and strips
// or tiles placed in the header or the directory), JPEG (one progressive with restart markers, one
// with zeroed coded data, one whose height a number-of-lines marker gives, one of 12 bits), PNG
// (some coloured by gAMA and cHRM chunks), HEIF (HEIC, AVIF, grids of both, files whose 'ispe'
// lies, files of each kind of picture item, derived, predicted, sequenced or of other codings;
// single pictures turned, cropped and with EXIF, of 10 and 12 bits, PQ, HLG and described by
// 'nclx'), JPEG XL (a codestream, a container, CMYK with alpha, premultiplied alpha and floats
// under the sRGB curve), OpenEXR (scan lines, tiles, mipmap and ripmap levels, two parts, deep
// scan lines and deep tiles, a deep part before a flat one, an RGB layer), Photoshop (indexed,
// bitmap, 57 channels), Radiance (rows and columns, primaries named with and without a space and
// all zero), GIF (one with a profile), WebP (one in a VP8X canvas), BMP and JPEG 2000 files (in
// tiles: a bare codestream, one listing its tile-part lengths and a JP2 file; cut before the
// codestream box, inside the SIZ segment and in the tile-parts; a palette, YCC, CMYK, CIELab, a
// profile, subsampled and signed components; a palette under channel definitions, a profile of
// one byte, one of another
// method and one no conversion can be built from, which a JPEG carries too; small forms of the
// layouts OpenJPEG takes much memory for, some set in tile-part headers, and many quality layers,
// their packets there or left out). Also a float grey TIFF and a 32-bit grey Photoshop
// document, each under a grey profile, and a JPEG with an EXIF segment; fax, JPEG and LZW strips
// damaged; JPEG-coded TIFFs of libtiff's tables and of restart-coded blocks, one whose strip
// warns first of stray bytes and one whose tables are padded.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/heif_described_files.h"
#include "tests/platform/imageio/heif_grid_files.h"
#include "tests/platform/imageio/heif_item_files.h"
#include "tests/platform/imageio/jpeg_stream_edits.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/jxl_form_files.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_coded_files.h"
#include "tests/platform/imageio/tiff_form_files.h"
#include "tests/platform/imageio/tiff_jpeg_files.h"
#include "tests/support/fax_g4_page.h"
#include "tests/support/icc_profile_edits.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

// libx265, which writes the HEIF seed, keeps blocks until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  using namespace test_support;
  const auto image = [](uint32_t components, uint32_t bits, bool floating = false) {
    return make_sample_image(
        12, 9, components, bits, floating, [=](uint32_t x, uint32_t y, uint32_t c) {
          return floating ? (x + y + c) / 16.0 : (x * 20 + y * 7 + c * 30) % 255;
        });
  };
  write_tiff(*folder / "rgb8.tif", image(3, 8));
  TiffOptions tiled;
  tiled.tiled = true;
  write_tiff(*folder / "tiled16.tif", image(3, 16), tiled);
  TiffOptions grey;
  grey.photometric = 1;
  write_tiff(*folder / "grey.tif", image(1, 8), grey);
  TiffOptions cmyk;
  cmyk.photometric = 5;
  write_tiff(*folder / "cmyk.tif", image(4, 8), cmyk);
  write_tiff(*folder / "float.tif", image(3, 32, true));
  TiffOptions float_grey = grey;
  float_grey.icc = grey_profile_bytes(1.0);
  write_tiff(*folder / "float_grey.tif", image(1, 32, true), float_grey);
  TiffFormOptions planar_tiles;
  planar_tiles.tiled = true;
  write_tiff_form(*folder / "planar_tiles.tif", image(4, 16), planar_tiles);
  TiffFormOptions doubles;
  doubles.doubles = true;
  doubles.compression = 8;
  write_tiff_form(*folder / "planar_doubles.tif", image(3, 32, true), doubles);
  write_logluv_tiff(*folder / "logluv.tif", image(3, 32, true));
  write_logluv_tiff(*folder / "logl.tif", image(3, 32, true), true);
  write_jpeg(*folder / "rgb.jpg", image(3, 8));
  write_jpeg(*folder / "cmyk.jpg", image(4, 8));
  JpegOptions progressive;
  progressive.progressive = true;
  progressive.restart_interval = 1;
  progressive.comment = {0xFF, 0xD9};
  write_jpeg(*folder / "progressive.jpg", image(3, 8), progressive);
  write_file_bytes(*folder / "zeroed.jpg", zero_jpeg_data(smooth_jpeg(), 0.5, 300));
  write_file_bytes(*folder / "lines_marker.jpg", jpeg_with_lines_marker(smooth_jpeg()));
  write_file_bytes(*folder / "twelve_bits.jpg", jpeg_with_frame(smooth_jpeg(), 0xC1, 12));
  TiffBuilder exposure;
  exposure.add_ifd().exif_ifd().set_rationals(TiffTag::kExposureTime, {{1, 8000}});
  JpegOptions with_exposure;
  with_exposure.exif = exposure.bytes();
  write_jpeg(*folder / "exif.jpg", image(3, 8), with_exposure);
  write_png(*folder / "rgba16.png", image(4, 16));
  // PNGs coloured by their gAMA and cHRM chunks: sound, zero, grey and in a palette.
  const std::array<double, 8> narrow_primaries = {0.60, 0.34, 0.32, 0.56,
                                                  0.17, 0.09, 0.3127, 0.329};
  PngOptions gamma_and_primaries;
  gamma_and_primaries.chunks = {png_gamma_chunk(1.0),
                                png_chromaticities_chunk(narrow_primaries)};
  write_png(*folder / "chrm.png", image(3, 8), gamma_and_primaries);
  PngOptions zero_primaries;
  zero_primaries.chunks = {png_gamma_chunk(0.35), png_chromaticities_chunk({})};
  write_png(*folder / "zero_chrm.png", image(3, 16), zero_primaries);
  PngOptions gamma_only;
  gamma_only.chunks = {png_gamma_chunk(2.5)};
  write_png(*folder / "gama_grey.png", image(1, 8), gamma_only);
  gamma_only.palette = true;
  write_png(*folder / "gama_palette.png", image(3, 8), gamma_only);
  write_heif(*folder / "two.heic", {image(3, 8), image(3, 8)}, 1);
  write_heif(*folder / "photo.avif", {image(3, 8)}, 0, HeifCoding::kAv1);
  write_file_bytes(*folder / "grid.heic", flat_heif_grid({600, 500, 1, 2}));
  // Single HEIF pictures turned, mirrored and cropped, with EXIF, deeper, PQ, HLG and described.
  const auto described_square = [](uint32_t bits) {
    return make_sample_image(64, 64, 3, bits, false, [=](uint32_t x, uint32_t y, uint32_t c) {
      return (x * 4 + y + c * 40) * (bits == 16 ? 250.0 : 1.0);
    });
  };
  const HeifDescription described[] = {
      {.orientation = 6, .exif_orientation = 6, .crop = HeifCrop{50, 40, -3, 2}},
      {.coding = HeifCoding::kAv1, .bits = 12, .orientation = 7, .exif_orientation = 7},
      {.bits = 10, .colour = HeifColourDescription{9, 16}},
      {.coding = HeifCoding::kAv1, .bits = 12, .colour = HeifColourDescription{9, 18}},
      {.colour = HeifColourDescription{12, 5}},
      {.coding = HeifCoding::kAv1, .claimed_matrix = 16},
  };
  for (size_t i = 0; i < std::size(described); ++i)
    write_file_bytes(
        *folder / ("described" + std::to_string(i) + ".heif"),
        described_heif(described_square(described[i].bits == 8 ? 8 : 16), described[i]));
  // An AVIF grid whose tiles fill their cells; a HEIC grid whose 'ispe' declares cells larger
  // than its 64 x 48 tiles' pictures.
  const auto coded_tile = [&](const SampleImage& tile, HeifCoding coding) {
    write_heif(*folder / "tile.heif", {tile}, 0, coding);
    const std::vector<uint8_t> bytes = read_file_bytes(*folder / "tile.heif");
    std::filesystem::remove(*folder / "tile.heif");
    return bytes;
  };
  write_file_bytes(*folder / "grid.avif",
                   heif_grid({24, 18, 2, 2}, {{coded_tile(image(3, 8), HeifCoding::kAv1), 12, 9}},
                             {0, 0, 0, 0}));
  const SampleImage tile =
      make_sample_image(64, 48, 3, 8, false,
                        [](uint32_t x, uint32_t y, uint32_t c) { return (x * 3 + y + c) % 255; });
  write_file_bytes(
      *folder / "gaps.heic",
      heif_grid({160, 120, 2, 2}, {{coded_tile(tile, HeifCoding::kHevc), 80, 60}}, {0, 0, 0, 0}));
  std::vector<uint8_t> narrow = coded_tile(tile, HeifCoding::kHevc);
  declare_heif_frame_size(narrow, tile, 32, 24);
  write_file_bytes(*folder / "narrow.heic", narrow);
  // A HEIF file of each kind of picture item, made of a 64 x 64 HEVC-coded square.
  const SampleImage square =
      make_sample_image(64, 64, 3, 8, false,
                        [](uint32_t x, uint32_t y, uint32_t c) { return (x * 5 + y + c) % 255; });
  const CodedPicture picture = coded_picture(coded_tile(square, HeifCoding::kHevc));
  write_jpeg(*folder / "square.jpg", square);
  const std::vector<uint8_t> square_jpeg = read_file_bytes(*folder / "square.jpg");
  for (const auto& [kind, name] :
       {std::pair{HeifItemKind::kPredicted, "predicted.heic"},
        std::pair{HeifItemKind::kIdentityOfIdentity, "identity_of_identity.heic"},
        std::pair{HeifItemKind::kGridOfIdentities, "grid_of_identities.heic"},
        std::pair{HeifItemKind::kUnlocatedIdentity, "unlocated_identity.heic"},
        std::pair{HeifItemKind::kUnlocatedBeside, "unlocated_beside.heic"},
        std::pair{HeifItemKind::kSequence, "sequence.heic"},
        std::pair{HeifItemKind::kAvcBaseLayer, "avc_base.heic"},
        std::pair{HeifItemKind::kJpeg, "jpeg_item.heic"},
        std::pair{HeifItemKind::kUncompressed, "uncompressed.heic"},
        std::pair{HeifItemKind::kGridOfAvcTiles, "avc_tiles.heic"}})
    write_file_bytes(*folder / name, heif_of_kind(kind, picture, square_jpeg, square.bytes));
  // Uncompressed items: one whose extent claims more than the file holds, one in media data that
  // run to the file's end, one an EXIF item describes.
  const auto uncompressed = [&] {
    return heif_spec_of_kind(HeifItemKind::kUncompressed, picture, square_jpeg, square.bytes);
  };
  HeifItemsSpec claimed = uncompressed(), to_end = uncompressed(), with_exif = uncompressed();
  claimed.items.front().claimed_length = 0xFFFFFFFF;
  to_end.media_to_end = true;
  std::vector<uint8_t> exif = {0, 0, 0, 0};
  const std::vector<uint8_t> block = exif_orientation_block(6);
  exif.insert(exif.end(), block.begin(), block.end());
  with_exif.items.push_back({9, "Exif", exif, true, {}});
  with_exif.references.push_back({"cdsc", 9, {with_exif.items.front().id}});
  write_file_bytes(*folder / "claimed_extent.heic", heif_items_file(claimed));
  write_file_bytes(*folder / "media_to_end.heic", heif_items_file(to_end));
  write_file_bytes(*folder / "exif_item.heic", heif_items_file(with_exif));
  write_jxl(*folder / "float.jxl", image(3, 32, true));
  write_file_bytes(*folder / "boxed.jxl", jxl_in_container(read_file_bytes(*folder / "float.jxl")));
  write_jxl_form(*folder / "cmyk.jxl", image(5, 8), JxlForm::kCmyk);
  write_jxl_form(*folder / "premultiplied.jxl", image(4, 16), JxlForm::kPremultiplied);
  write_jxl_form(*folder / "srgb_float.jxl", image(3, 32, true), JxlForm::kSrgbFloat);
  const auto scene = [](int x, int y, int c) { return (x + y + c) / 8.0f; };
  write_exr(*folder / "scene.exr", 12, 9, scene);
  ExrOptions tiled_exr;
  tiled_exr.tile_side = 4;
  write_exr(*folder / "tiled.exr", 12, 9, scene, tiled_exr);
  for (const auto& [name, layout] : {std::pair{"mipmap.exr", ExrFileLayout::kMipmap},
                                     std::pair{"ripmap.exr", ExrFileLayout::kRipmap},
                                     std::pair{"parts.exr", ExrFileLayout::kTwoParts},
                                     std::pair{"deep.exr", ExrFileLayout::kDeepScanLines},
                                     std::pair{"deep_tiles.exr", ExrFileLayout::kDeepTiles},
                                     std::pair{"deep_parts.exr", ExrFileLayout::kDeepThenFlat}})
    write_exr_layout(*folder / name, layout, 20, 18);
  write_exr_channels(*folder / "layer.exr", 12, 9, {"Livello 1.B", "Livello 1.G", "Livello 1.R"});
  PsdOptions packed;
  packed.packbits = true;
  packed.dpi = 300;
  write_file_bytes(*folder / "rgb16.psd", psd_bytes(image(3, 16), packed));
  PsdOptions cmyk_psd;
  cmyk_psd.mode = 4;
  write_file_bytes(*folder / "cmyk.psd", psd_bytes(image(4, 8), cmyk_psd));
  PsdOptions indexed_psd;
  indexed_psd.mode = 2;
  indexed_psd.packbits = true;
  indexed_psd.color_mode_data.assign(768, 0x5A);
  indexed_psd.palette_count = 200;
  write_file_bytes(*folder / "indexed.psd", psd_bytes(image(1, 8), indexed_psd));
  PsdOptions bitmap_psd;
  bitmap_psd.mode = 0;
  write_file_bytes(*folder / "bitmap.psd", psd_bytes(image(1, 8), bitmap_psd));
  PsdOptions float_grey_psd;
  float_grey_psd.mode = 1;
  float_grey_psd.icc = grey_profile_bytes(1.0);
  write_file_bytes(*folder / "float_grey.psd", psd_bytes(image(1, 32, true), float_grey_psd));
  PsdOptions many_channels;
  many_channels.packbits = true;
  many_channels.extra_channels = 54;
  write_file_bytes(*folder / "channels57.psd", psd_bytes(image(3, 8), many_channels));
  const auto radiance = [](int x, int y, int c) { return (x + y + c) / 8.0f; };
  write_file_bytes(*folder / "coded.hdr", radiance_bytes(12, 9, radiance));
  RadianceOptions flat;
  flat.run_length = false;
  flat.header_lines.push_back("PRIMARIES= 0.7347 0.2653 0.1596 0.8404 0.0366 0.0001 0.3457 0.3585");
  write_file_bytes(*folder / "flat.hdr", radiance_bytes(12, 9, radiance, flat));
  RadianceOptions columns;
  columns.layout = "-X +Y";
  columns.header_lines.push_back("PRIMARIES=0 0 0 0 0 0 0 0");
  write_file_bytes(*folder / "columns.hdr", radiance_bytes(12, 9, radiance, columns));
  RadianceOptions unspaced;
  unspaced.header_lines.push_back("PRIMARIES=.64 .33 .29 .60 .15 .06 .3333 .3333");
  write_file_bytes(*folder / "unspaced.hdr", radiance_bytes(12, 9, radiance, unspaced));
  TiffOptions palette;
  palette.photometric = 3;
  palette.packed_bits = 4;
  palette.colormap.assign(48, 40000);
  write_tiff(*folder / "palette4.tif", image(1, 8), palette);
  TiffOptions bilevel;
  bilevel.photometric = 0;
  bilevel.packed_bits = 1;
  write_tiff(*folder / "bilevel.tif",
             make_sample_image(12, 9, 1, 8, false,
                               [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2; }),
             bilevel);
  TiffOptions ycbcr;
  ycbcr.photometric = 6;
  ycbcr.compression = 7;
  write_tiff(*folder / "ycbcr.tif", image(3, 8), ycbcr);
  TiffOptions lab;
  lab.photometric = 8;
  lab.big = true;
  write_tiff(*folder / "lab16.tif", image(3, 16), lab);
  // Blocks moved into the header (classic and BigTIFF) and into the first directory.
  std::vector<uint8_t> tile_at_0 = read_file_bytes(*folder / "tiled16.tif");
  std::vector<uint8_t> strip_in_header = read_file_bytes(*folder / "lab16.tif");
  std::vector<uint8_t> strip_in_directory = read_file_bytes(*folder / "rgb8.tif");
  if (!place_tiff_block(tile_at_0, 0, 0) || !place_tiff_block(strip_in_header, 0, 8) ||
      !place_tiff_block(strip_in_directory, 1, tiff_first_directory(strip_in_directory) + 2))
    return 1;
  write_file_bytes(*folder / "tile_at_0.tif", tile_at_0);
  write_file_bytes(*folder / "strip_in_header.btf", strip_in_header);
  write_file_bytes(*folder / "strip_in_directory.tif", strip_in_directory);
  const auto few = make_sample_image(12, 9, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) {
    return ((x / 3 + y / 3) % 4) * 60 + c * 10;
  });
  write_gif(*folder / "frames.gif", few, true, 2);
  write_gif(*folder / "tagged.gif", few, false, 1, srgb_profile_bytes());
  write_webp(*folder / "lossless.webp", few);
  write_webp(*folder / "lossy.webp", few, 80);
  write_file_bytes(*folder / "canvas.webp",
                   webp_in_canvas(read_file_bytes(*folder / "lossy.webp"), few.width, few.height));
  BmpOptions rle;
  rle.bits = 4;
  rle.rle = true;
  write_file_bytes(*folder / "rle4.bmp", bmp_bytes(few, rle));
  BmpOptions fields;
  fields.bits = 32;
  fields.v5 = true;
  fields.icc = srgb_profile_bytes();
  write_file_bytes(*folder / "fields.bmp", bmp_bytes(few, fields));
  // Moves and ends of rows up to the frame's edges, a short palette, an OS/2 header.
  BmpOptions moves;
  moves.bits = 8;
  moves.rle = true;
  moves.colours = 3;
  moves.rle_codes = {4, 1, 0, 2, 8, 1, 0, 0, 0, 4, 1, 2, 0, 0, 8, 2, 0, 1};
  write_file_bytes(*folder / "moves.bmp", bmp_bytes(few, moves));
  BmpOptions os2;
  os2.bits = 8;
  os2.header_bytes = 64;
  os2.colours = 4;
  write_file_bytes(*folder / "os2.bmp", bmp_bytes(few, os2));
  write_file_bytes(*folder / "coded.gif", coded_gif_bytes(4, 2, 2, {0, 1, 1, 0, 1, 0, 0, 1}));
  write_palette_png(*folder / "palette.png", 4, 3, {0, 1, 2, 1, 2, 0, 0, 1});
  write_jpeg2000(*folder / "rgb.jp2", image(3, 8));
  constexpr uint32_t kJpeg2000TileSide = 6;
  write_file_bytes(*folder / "tiles.j2c",
                   tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kCodestream));
  const std::vector<uint8_t> tiles_jp2 =
      tiled_jpeg2000(image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kJp2);
  write_file_bytes(*folder / "tiles.jp2", tiles_jp2);
  const std::vector<uint8_t> listed = tiled_jpeg2000(
      image(3, 8), kJpeg2000TileSide, Jpeg2000Wrapping::kCodestream, Jpeg2000TileLengths::kListed);
  write_file_bytes(*folder / "listed.j2c", listed);
  // Cut before the codestream box, inside the SIZ segment, and in the tile-parts.
  const auto first = [](const std::vector<uint8_t>& bytes, size_t count) {
    return std::span<const uint8_t>(bytes.data(), std::min(count, bytes.size()));
  };
  write_file_bytes(*folder / "no_codestream.jp2",
                   first(tiles_jp2, jp2_box_extent(tiles_jp2, "jp2c").start));
  constexpr size_t kInsideSizeSegment = 40;
  write_file_bytes(*folder / "size_cut.j2c", first(listed, kInsideSizeSegment));
  write_file_bytes(*folder / "tiles_cut.j2c", first(listed, listed.size() * 7 / 10));
  // A palette, YCC, CMYK, CIELab and a profile in JP2 files; components subsampled with an
  // offset area, and signed ones, in bare codestreams.
  const auto wave = [](uint32_t c, uint32_t x, uint32_t y) {
    return static_cast<int32_t>((x * 20 + y * 7 + c * 30) % 200);
  };
  const auto plain = [&](uint32_t count) {
    return Jpeg2000Picture{0, 0, 12, 9, std::vector<Jpeg2000ComponentForm>(count), wave};
  };
  const auto jp2 = [&](const Jpeg2000Picture& coded, const Jp2HeaderBoxes& boxes) {
    return jp2_around(jpeg2000_codestream(coded), 12, 9, static_cast<uint32_t>(coded.forms.size()),
                      8, boxes);
  };
  const std::vector<std::vector<uint8_t>> entries = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  write_file_bytes(*folder / "palette.jp2",
                   jp2(Jpeg2000Picture{0,
                                       0,
                                       12,
                                       9,
                                       {{}},
                                       [](uint32_t, uint32_t x, uint32_t y) {
                                         return static_cast<int32_t>((x + y) % 3);
                                       }},
                       {jp2_enumerated_colour(16), jp2_palette(entries), jp2_palette_mapping(3)}));
  write_file_bytes(*folder / "sycc.jp2", jp2(plain(3), {jp2_enumerated_colour(18), {}, {}}));
  write_file_bytes(*folder / "cmyk.jp2", jp2(plain(4), {jp2_enumerated_colour(12), {}, {}}));
  write_file_bytes(
      *folder / "lab.jp2",
      jp2(plain(3), {jp2_enumerated_colour(14, {100, 0, 255, 128, 255, 128}), {}, {}}));
  write_file_bytes(*folder / "icc.jp2",
                   jp2(plain(3), {jp2_profile_colour(srgb_profile_bytes(), 2), {}, {}}));
  const std::vector<uint8_t> broken = srgb_profile_with(ProfileFault::kBroken);
  write_file_bytes(*folder / "broken_icc.jp2",
                   jp2(plain(3), {jp2_profile_colour(broken, 2), {}, {}}));
  write_file_bytes(*folder / "one_byte_icc.jp2",
                   jp2(plain(3), {jp2_profile_colour(truncated_profile(1), 2), {}, {}}));
  write_file_bytes(*folder / "any_icc.jp2",
                   jp2(plain(3), {jp2_profile_colour(srgb_profile_bytes(), 3), {}, {}}));
  write_file_bytes(
      *folder / "palette_definitions.jp2",
      jp2_with_channel_definitions(
          jp2(Jpeg2000Picture{0,
                              0,
                              12,
                              9,
                              {{}},
                              [](uint32_t, uint32_t x, uint32_t y) {
                                return static_cast<int32_t>((x + y) % 3);
                              }},
              {jp2_enumerated_colour(16),
               jp2_palette({{0, 0, 0, 9}, {255, 0, 0, 99}, {0, 9, 9, 0}}), jp2_palette_mapping(4)}),
          {{0, 0, 3}, {1, 0, 1}, {2, 1, 0}, {3, 0, 2}}));
  // Channel definitions placing some of six components, a component transform over five, a grey
  // profile over RGB and an image area past OpenJPEG's coordinates.
  write_file_bytes(*folder / "definitions.jp2",
                   jp2_with_channel_definitions(
                       jp2(plain(6), {jp2_enumerated_colour(16), {}, {}}),
                       {{3, 0, 1}, {4, 0, 2}, {5, 0, 3}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}}));
  Jpeg2000Picture transformed = plain(5);
  transformed.component_transform = true;
  write_file_bytes(*folder / "transform.j2c", jpeg2000_codestream(transformed));
  write_file_bytes(*folder / "grey_icc_rgb.jp2",
                   jp2(plain(3), {jp2_profile_colour(grey_profile_bytes(2.2), 2), {}, {}}));
  Jpeg2000EmptyLayout far_area;
  far_area.width = far_area.height = 16;
  far_area.x0 = far_area.y0 = 0xFFFFFF00;
  far_area.forms.resize(1);
  write_file_bytes(*folder / "far_area.j2c", jpeg2000_empty_codestream(far_area));
  JpegOptions broken_jpeg;
  broken_jpeg.icc = broken;
  write_jpeg(*folder / "broken_icc.jpg", image(3, 8), broken_jpeg);
  write_file_bytes(
      *folder / "subsampled.j2c",
      jpeg2000_codestream(
          {3, 1, 15, 10, {{1, 1, 8, false}, {2, 2, 8, false}, {5, 3, 8, false}}, wave}));
  write_file_bytes(*folder / "signed.j2c",
                   jpeg2000_codestream({0, 0, 12, 9, {{1, 1, 12, true}, {1, 1, 5, true}}, wave}));
  // Layouts OpenJPEG takes much memory for, in small: many tiles of many components, a
  // code-block a pixel, components never placed, and a palette with columns too wide unplaced.
  write_file_bytes(*folder / "tiles_by_components.j2c",
                   jpeg2000_empty_codestream(jpeg2000_lone_samples_in_tiles(63, 8, 64)));
  write_file_bytes(*folder / "block_a_pixel.j2c",
                   jpeg2000_empty_codestream(jpeg2000_code_block_a_pixel(24, 20)));
  Jpeg2000EmptyLayout unplaced;
  unplaced.width = 8;
  unplaced.height = 6;
  unplaced.forms.resize(257);
  write_file_bytes(*folder / "unplaced_components.j2c", jpeg2000_empty_codestream(unplaced));
  // Styles a tile-part header sets: a code-block a pixel for every component, or for two of
  // three; quality layers walked by a progression change, their packets there or left out.
  Jpeg2000EmptyLayout tile_styled = unplaced;
  tile_styled.forms.resize(3);
  tile_styled.tile_style = Jpeg2000TileCodingStyle{2, 2, 1, 0, 40};
  write_file_bytes(*folder / "tile_part_coding.j2c", jpeg2000_empty_codestream(tile_styled));
  tile_styled.tile_style->components = 2;
  write_file_bytes(*folder / "tile_part_component_coding.j2c",
                   jpeg2000_empty_codestream(tile_styled));
  Jpeg2000EmptyLayout layered = unplaced;
  layered.forms.resize(4);
  layered.levels = 1;
  layered.precinct_exponent = 1;
  layered.layers = 30;
  layered.progression_change = true;
  write_file_bytes(*folder / "layers.j2c", jpeg2000_empty_codestream(layered));
  layered.most_packets = 2;
  write_file_bytes(*folder / "layers_left_out.j2c", jpeg2000_empty_codestream(layered));
  const std::vector<std::vector<uint8_t>> wide_entries = {{0, 0, 0, 1, 2}, {255, 0, 0, 3, 4}};
  write_file_bytes(
      *folder / "wide_palette.jp2",
      jp2_around(jpeg2000_empty_codestream({12, 9, 0, 0, {{1, 1, 1, false}}, 1, 6, 0, {}}), 12, 9,
                 1, 1,
                 {jp2_enumerated_colour(16), jp2_palette(wide_entries, {8, 8, 8, 38, 38}),
                  jp2_palette_mapping(5)}));
  PsdOptions lab_psd;
  lab_psd.mode = 9;
  write_file_bytes(*folder / "lab.psd", psd_bytes(image(3, 8), lab_psd));
  write_file_bytes(*folder / "fax.tif", fax_document_tiff({}));
  write_file_bytes(*folder / "fax_bad_code.tif", fax_document_tiff({.bad_code_row = 3}));
  // Coded strips damaged so that their decoders warn (fax, JPEG) or stop (LZW).
  std::vector<uint8_t> g4_cut =
      coded_tiff_bytes(coded_tiff_options(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1), 1);
  std::vector<uint8_t> g3_ones =
      coded_tiff_bytes(coded_tiff_options(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 1), 1);
  std::vector<uint8_t> jpeg_cut =
      coded_tiff_bytes(coded_tiff_options(PHOTOMETRIC_YCBCR, COMPRESSION_JPEG), 3);
  std::vector<uint8_t> lzw_ones =
      coded_tiff_bytes(coded_tiff_options(PHOTOMETRIC_RGB, COMPRESSION_LZW), 3);
  if (!cut_tiff_block(g4_cut, 3, 1, 2) || !fill_tiff_block(g3_ones, 2, 5, 8, 0xFF) ||
      !cut_tiff_block(jpeg_cut, 1, 1, 3) || !fill_tiff_block(lzw_ones, 1, 500, 8, 0xFF))
    return 1;
  write_file_bytes(*folder / "g4_cut.tif", g4_cut);
  write_file_bytes(*folder / "g3_ones.tif", g3_ones);
  write_file_bytes(*folder / "jpeg_cut.tif", jpeg_cut);
  write_file_bytes(*folder / "lzw_ones.tif", lzw_ones);
  const std::pair<JpegTiffForm, const char*> jpeg_forms[] = {
      {JpegTiffForm::kTabledTiles, "jpeg_tiles.tif"},
      {JpegTiffForm::kRgbStrips, "jpeg_rgb.tif"},
      {JpegTiffForm::kRestartStrips1x1, "jpeg_restarts.tif"},
      {JpegTiffForm::kRestartTiles, "jpeg_restart_tiles.tif"}};
  for (const auto& [form, name] : jpeg_forms) write_file_bytes(*folder / name, jpeg_tiff_bytes(form));
  constexpr uint8_t kStartOfImage = 0xD8, kEndOfImage = 0xD9;
  std::vector<uint8_t> stray = jpeg_tiff_bytes(JpegTiffForm::kRestartStrips);
  std::vector<uint8_t> padded_tables = jpeg_tiff_bytes(JpegTiffForm::kTabledStrips);
  auto strip = tiff_block_bytes(stray, 1);
  auto tables = tiff_entry_bytes(padded_tables, TIFFTAG_JPEGTABLES);
  if (!strip || !insert_at_jpeg_marker(*strip, kStartOfImage, 0, true, {0x12, 0x34}) ||
      !replace_tiff_block(stray, 1, *strip) || !tables ||
      !insert_at_jpeg_marker(*tables, kEndOfImage, 0, false, std::vector<uint8_t>(20, 0)) ||
      !replace_tiff_entry_bytes(padded_tables, TIFFTAG_JPEGTABLES, *tables))
    return 1;
  write_file_bytes(*folder / "jpeg_stray.tif", stray);
  write_file_bytes(*folder / "jpeg_padded_tables.tif", padded_tables);
  return 0;
}
