#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/support/tiff_builder.h"

// Kit-made Canon CR3 files: ISO base-media boxes with the file type, the movie (Canon's metadata
// uuid with the CMT1 to CMT4 TIFF blocks, and tracks 1, 3 and 4 with their chunk offsets, the raw
// track's sample size and the timed-metadata description), the media data and the preview uuid.
namespace canon_fixtures {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
inline void put_be64(Bytes& out, uint64_t v) {
  put_be32(out, v >> 32);
  put_be32(out, v & 0xFFFFFFFF);
}
inline void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}
inline Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

enum class BoxSize { kPlain, kLarge, kToEnd };

inline Bytes box(const char* type, const Bytes& content, BoxSize size = BoxSize::kPlain) {
  Bytes out;
  if (size == BoxSize::kLarge) {
    put_be32(out, 1);
    append(out, text(type));
    put_be64(out, content.size() + 16);
  } else {
    put_be32(out, size == BoxSize::kToEnd ? 0 : content.size() + 8);
    append(out, text(type));
  }
  append(out, content);
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) append(out, part);
  return out;
}

inline Bytes track_header(uint32_t track) {
  Bytes content(12, 0);
  put_be32(content, track);
  content.resize(content.size() + 66, 0);
  return box("tkhd", content);
}

// The sample size table of a track of one sample, as Canon writes it: no common size, one entry.
inline Bytes sample_sizes(uint32_t size) {
  Bytes content = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  put_be32(content, size);
  return box("stsz", content);
}

inline Bytes chunk_offsets(uint64_t offset) {
  Bytes content = {0, 0, 0, 0, 0, 0, 0, 1};
  put_be64(content, offset);
  return box("co64", content);
}

inline Bytes sample_description(const char* format, uint32_t records) {
  Bytes content = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  append(content, text(format));
  content.resize(content.size() + 8, 0);
  put_be32(content, records);
  return box("stsd", content);
}

inline Bytes track(uint32_t id, const Bytes& table_boxes) {
  return box("trak",
             concat({track_header(id), box("mdia", box("minf", box("stbl", table_boxes)))}));
}

// A little-endian IFD of inline LONG values, for maker notes whose offsets count from the IFD.
inline Bytes inline_ifd(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
  Bytes out = {uint8_t(entries.size()), 0};
  for (const auto& [tag, value] : entries) {
    const uint8_t entry[12] = {uint8_t(tag),
                               uint8_t(tag >> 8),
                               4,
                               0,
                               1,
                               0,
                               0,
                               0,
                               uint8_t(value),
                               uint8_t(value >> 8),
                               uint8_t(value >> 16),
                               uint8_t(value >> 24)};
    out.insert(out.end(), entry, entry + 12);
  }
  out.resize(out.size() + 4, 0);
  return out;
}

inline Bytes le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A timed-metadata record: size, type, six bytes, then entries of size, tag and data.
inline Bytes ctmd_record(uint16_t type, const std::vector<std::pair<uint32_t, Bytes>>& entries) {
  Bytes body;
  for (const auto& [tag, data] : entries) {
    append(body, le32(uint32_t(data.size() + 8)));
    append(body, le32(tag));
    append(body, data);
  }
  Bytes out = le32(uint32_t(body.size() + 12));
  out.push_back(uint8_t(type));
  out.push_back(uint8_t(type >> 8));
  out.resize(12, 0);
  append(out, body);
  return out;
}

// A Canon maker note inside a timed-metadata record: a TIFF header, then the IFD.
inline Bytes ctmd_maker_note(uint32_t model_id) {
  return concat({{'I', 'I', 42, 0, 8, 0, 0, 0}, inline_ifd({{0x0010, model_id}})});
}

constexpr uint8_t kMetadataUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                       0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
constexpr uint8_t kPreviewUuid[16] = {0xEA, 0xF4, 0x2B, 0x5E, 0x1C, 0x98, 0x4B, 0x88,
                                      0xB9, 0xFB, 0xB7, 0xDC, 0x40, 0x6E, 0x4D, 0x16};
inline const Bytes kCr3PreviewJpeg = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};

struct Cr3Spec {
  std::vector<const char*> brands = {"crx ", "isom"};
  uint32_t model_id = 0x80000453;
  uint16_t iso = 800;
  // The maker note's sensor information: the sensor's size and the image area's first column
  // and row (the area runs to the sensor's last column and row).
  uint16_t sensor_width = 8352;
  uint16_t sensor_height = 5586;
  uint16_t image_left = 156;
  uint16_t image_top = 108;
  ByteOrder note_order = ByteOrder::little;
  BoxSize movie_size = BoxSize::kPlain;
  // Timed-metadata records read for track 4, and their count in its sample description.
  std::vector<Bytes> ctmd_records;
  // Track 3's one sample, the raw frame's coded data (stand-in bytes unless a test codes
  // headers into them), at the start of the media data.
  Bytes raw_data = Bytes(64, 0x77);
};

// The headers a coded raw frame starts with: per tile a tile record with the tile's size, then
// per plane a plane record and one subband record, each with the plane's size (12 bytes each:
// marker, 8, size, flags); the tiles' data, `planes` equal parts a tile, follow them.
inline Bytes crx_frame_headers(const std::vector<uint32_t>& tile_sizes, uint32_t planes = 4) {
  Bytes out;
  const auto record = [&out](uint16_t marker, uint32_t size, uint32_t flags) {
    out.push_back(uint8_t(marker >> 8));
    out.push_back(uint8_t(marker));
    out.push_back(0);
    out.push_back(8);
    put_be32(out, size);
    put_be32(out, flags);
  };
  for (size_t t = 0; t < tile_sizes.size(); ++t) {
    record(0xFF01, tile_sizes[t], uint32_t(t) << 16);
    for (uint32_t p = 0; p < planes; ++p) {
      record(0xFF02, tile_sizes[t] / planes, (p << 28) | 0x08000000);
      record(0xFF03, tile_sizes[t] / planes, 0x00200000);
    }
  }
  return out;
}

inline Bytes tiff_box(const char* type, const TiffBuilder& tiff) { return box(type, tiff.bytes()); }

inline Bytes metadata_boxes(const Cr3Spec& spec) {
  TiffBuilder ifd0_file(ByteOrder::little);
  TiffIfd& ifd0 = ifd0_file.add_ifd();
  ifd0.set_ascii(TiffTag::kMake, "Canon");
  ifd0.set_ascii(TiffTag::kModel, "Canon EOS R5");
  ifd0.set_ascii(TiffTag::kDateTime, "2021:05:12 12:21:21");

  TiffBuilder exif_file(ByteOrder::big);
  TiffIfd& exif = exif_file.add_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 200}});
  exif.set_rationals(TiffTag::kFNumber, {{40, 10}});
  exif.set(TiffTag::kPhotographicSensitivity, TiffType::u16, {spec.iso});
  exif.set_rationals(TiffTag::kFocalLength, {{85, 1}});

  TiffBuilder note_file(spec.note_order);
  TiffIfd& note = note_file.add_ifd();
  note.set(0x0010, TiffType::u32, {spec.model_id});
  std::vector<int64_t> sensor(17, 0);
  sensor[0] = 34;
  sensor[1] = spec.sensor_width;
  sensor[2] = spec.sensor_height;
  sensor[5] = spec.image_left;
  sensor[6] = spec.image_top;
  sensor[7] = spec.sensor_width - 1;
  sensor[8] = spec.sensor_height - 1;
  note.set(0x00E0, TiffType::u16, sensor);
  note.set_ascii(0x0006, "Canon EOS R5");

  TiffBuilder gps_file(ByteOrder::little);
  TiffIfd& gps = gps_file.add_ifd();
  gps.set_ascii(1, "N");
  gps.set_rationals(2, {{48, 1}, {51, 1}, {30, 1}});

  Bytes content(kMetadataUuid, kMetadataUuid + 16);
  append(content, concat({tiff_box("CMT1", ifd0_file), tiff_box("CMT2", exif_file),
                          tiff_box("CMT3", note_file), tiff_box("CMT4", gps_file)}));
  return box("uuid", content);
}

inline Bytes preview_box(BoxSize size) {
  Bytes content(kPreviewUuid, kPreviewUuid + 16);
  content.resize(content.size() + 8, 0);
  Bytes prvw(12, 0);
  put_be32(prvw, kCr3PreviewJpeg.size());
  append(prvw, kCr3PreviewJpeg);
  append(content, box("PRVW", prvw));
  return box("uuid", content, size);
}

struct Cr3File {
  Bytes bytes;
  uint64_t raw_offset = 0;
};

// ftyp, the movie (metadata uuid and tracks 1, 3 and 4), the media data (raw data, then the
// timed metadata) and the preview uuid, which runs to the end of the file.
inline Cr3File write_cr3(const Cr3Spec& spec) {
  Bytes ftyp_content = text("crx ");
  put_be32(ftyp_content, 1);
  for (const char* brand : spec.brands) append(ftyp_content, text(brand));
  Bytes media = spec.raw_data;
  for (const Bytes& record : spec.ctmd_records) append(media, record);

  const auto build = [&](uint64_t raw_offset) {
    const Bytes movie =
        box("moov",
            concat({metadata_boxes(spec), track(1, chunk_offsets(raw_offset + 3)),
                    track(3, concat({sample_description("CRAW", 0),
                                     sample_sizes(uint32_t(spec.raw_data.size())),
                                     chunk_offsets(raw_offset)})),
                    track(4, concat({sample_description("CTMD", uint32_t(spec.ctmd_records.size())),
                                     chunk_offsets(raw_offset + spec.raw_data.size())}))}),
            spec.movie_size);
    return concat(
        {box("ftyp", ftyp_content), movie, box("mdat", media), preview_box(BoxSize::kToEnd)});
  };
  const Bytes sizing = build(0);
  const uint64_t raw_offset = sizing.size() - media.size() - preview_box(BoxSize::kToEnd).size();
  return {build(raw_offset), raw_offset};
}

}  // namespace canon_fixtures
