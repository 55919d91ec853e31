/*
 * Reads one TIFF directory into plain fields and decides whether the toolkit accepts the image it
 * describes. Parse walks the 12-byte entries and passes those whose values lie inside the stream
 * to ParseTag, which stores the integer tags it knows. IsValidDNG then judges the collected fields
 * together. The tile methods divide by the tile size and the number of tiles across, so they
 * depend on the checks made there. Strips are handled as image-wide tiles and share the tile
 * vectors.
 */
#include "platform/dng/dng_ifd.h"

#include <algorithm>
#include <limits>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"

namespace {

// Stage-1 images beyond this many samples (or bytes) are refused: no camera comes near, and
// a hostile header must not make the toolkit reserve gigabytes.
constexpr uint64_t kMaxImageSamples = uint64_t{1} << 29;
// Equals the sample limit at 4 bytes each, the widest size IsValidDNG counts, so the two limits
// belong together when either is changed.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

constexpr uint32_t kTagNewSubFileType = 254;
constexpr uint32_t kTagImageWidth = 256;
constexpr uint32_t kTagImageLength = 257;
constexpr uint32_t kTagBitsPerSample = 258;
constexpr uint32_t kTagCompression = 259;
constexpr uint32_t kTagPhotometricInterpretation = 262;
constexpr uint32_t kTagStripOffsets = 273;
constexpr uint32_t kTagSamplesPerPixel = 277;
constexpr uint32_t kTagRowsPerStrip = 278;
constexpr uint32_t kTagStripByteCounts = 279;
constexpr uint32_t kTagPlanarConfiguration = 284;
constexpr uint32_t kTagPredictor = 317;
constexpr uint32_t kTagTileWidth = 322;
constexpr uint32_t kTagTileLength = 323;
constexpr uint32_t kTagTileOffsets = 324;
constexpr uint32_t kTagTileByteCounts = 325;
constexpr uint32_t kTagSubIFDs = 330;
constexpr uint32_t kTagSampleFormat = 339;
constexpr uint32_t kTagDNGVersion = 50706;
constexpr uint32_t kTagDNGBackwardVersion = 50707;
constexpr uint32_t kTagWhiteLevel = 50717;

// ParseTag uses this as its gate, so get_integer does not meet text, rational or floating-point
// entries.
bool is_integer_type(uint32_t type) {
  switch (type) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttSByte:
    case ttSShort:
    case ttSLong:
    case ttIFD:
    case ttUndefined:
      return true;
    default:
      return false;
  }
}

// One integer value of an integer-typed entry, read at the stream's position.
uint32_t get_integer(dng_stream& stream, uint32_t type) {
  // Signed types are read as unsigned ones of the same width, so a signed byte of -1 arrives as
  // 255.
  switch (TagTypeSize(type)) {
    case 1:
      return stream.Get_uint8();
    case 2:
      return stream.Get_uint16();
    default:
      return stream.Get_uint32();
  }
}

// The vector is sized from count before anything is read, so the caller must first know that the
// values fit in the stream, as Parse checks.
std::vector<uint64_t> get_integers(dng_stream& stream, uint32_t type, uint32_t count) {
  std::vector<uint64_t> values(count);
  for (uint64_t& v : values) v = get_integer(stream, type);
  return values;
}

// Rounds up, so a partly filled last tile counts: 4000 columns in tiles of 256 give 4255 / 256 =
// 16. The sum is 64-bit so that a large extent cannot wrap it, and b must not be 0.
uint32_t ceil_div(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((uint64_t{a} + b - 1) / b);
}

// Accepts only the pairings of compression, predictor and sample depth listed here. The caller has
// already established that all planes share the depth in bits.
bool valid_compression(const dng_ifd& ifd, uint32_t bits) {
  const bool is_float = ifd.fSampleFormat == sfFloatingPoint;
  // Integer predictors need samples that fill whole bytes, so a 12-bit Deflate image passes only
  // with the null predictor.
  const bool whole_integer = !is_float && (bits == 8 || bits == 16 || bits == 32);
  const uint32_t spp = ifd.fSamplesPerPixel;
  switch (ifd.fCompression) {
    case ccUncompressed:
      return ifd.fPredictor == cpNullPredictor;
    case ccDeflate:
      switch (ifd.fPredictor) {
        case cpNullPredictor:
          return true;
        case cpHorizontalDifference:
        case cpHorizontalDifferenceX2:
        case cpHorizontalDifferenceX4:
          return whole_integer;
        case cpFloatingPoint:
        case cpFloatingPointX2:
        case cpFloatingPointX4:
          return is_float;
        default:
          return false;
      }
    case ccJPEG:
      return !is_float && bits >= 2 && bits <= 16 && ifd.fPredictor == cpNullPredictor;
    case ccLossyJPEG:
      return !is_float && bits == 8 && (spp == 1 || spp == 3) && ifd.fPredictor == cpNullPredictor;
    case ccJXL:
      return (is_float || bits <= 16) && (spp == 1 || spp == 3) &&
             ifd.fPredictor == cpNullPredictor;
    default:
      return false;
  }
}

}  // namespace

uint64_t dng_ifd::Parse(dng_stream& stream) {
  stream.SetReadPosition(fOffset);
  const uint32_t entries = stream.Get_uint16();
  const uint64_t first_entry = fOffset + 2;
  for (uint32_t i = 0; i < entries; ++i) {
    // Computed from the index rather than the stream's position, because reading a value may have
    // moved the stream elsewhere.
    const uint64_t entry = first_entry + uint64_t{i} * 12;
    if (entry + 12 > stream.Length()) return 0;  // the table is cut short: keep what was read
    stream.SetReadPosition(entry);
    const uint32_t tag = stream.Get_uint16();
    const uint32_t type = stream.Get_uint16();
    const uint32_t count = stream.Get_uint32();
    const uint64_t bytes = uint64_t{count} * TagTypeSize(type);
    // Nothing to read: the count is 0 or the type has no size.
    if (bytes == 0) continue;
    // Values of up to 4 bytes sit in the entry itself, at byte 8, and longer ones at the offset
    // stored there. Two 16-bit values are inline, while three take 6 bytes and need the offset.
    // The stream already stands at byte 8 here.
    const uint64_t value_at = bytes <= 4 ? entry + 8 : stream.Get_uint32();
    // Testing value_at first keeps the unsigned subtraction from wrapping.
    if (value_at > stream.Length() || bytes > stream.Length() - value_at) continue;
    stream.SetReadPosition(value_at);
    ParseTag(stream, tag, type, count);
  }
  const uint64_t next_at = first_entry + uint64_t{entries} * 12;
  // A table that ends without room for the link counts as the last of the chain.
  if (next_at + 4 > stream.Length()) return 0;
  stream.SetReadPosition(next_at);
  return stream.Get_uint32();
}

void dng_ifd::ParseTag(dng_stream& stream, uint32_t tag, uint32_t type, uint32_t count) {
  // A known tag with an unexpected type is passed over, which leaves its field as it was.
  if (!is_integer_type(type)) return;
  switch (tag) {
    case kTagNewSubFileType:
      fNewSubFileType = get_integer(stream, type);
      break;
    case kTagImageWidth:
      fImageWidth = get_integer(stream, type);
      break;
    case kTagImageLength:
      fImageLength = get_integer(stream, type);
      break;
    case kTagBitsPerSample:
      // Values beyond the array are ignored, and samples without a value keep the default of 1.
      // IsValidDNG compares the depths of all samples in use.
      for (uint32_t i = 0; i < std::min(count, kMaxSamplesPerPixel); ++i) {
        fBitsPerSample[i] = get_integer(stream, type);
      }
      break;
    case kTagCompression:
      fCompression = get_integer(stream, type);
      break;
    case kTagPhotometricInterpretation:
      fPhotometricInterpretation = get_integer(stream, type);
      break;
    case kTagSamplesPerPixel:
      fSamplesPerPixel = get_integer(stream, type);
      break;
    case kTagRowsPerStrip:
      fRowsPerStrip = get_integer(stream, type);
      break;
    case kTagPlanarConfiguration:
      fPlanarConfiguration = get_integer(stream, type);
      break;
    case kTagPredictor:
      fPredictor = get_integer(stream, type);
      break;
    case kTagTileWidth:
      fTileWidth = get_integer(stream, type);
      break;
    case kTagTileLength:
      fTileLength = get_integer(stream, type);
      break;
    case kTagStripOffsets:
      if (fUsesTiles) break;  // tiles win when a file names both
      fUsesStrips = true;
      fTileOffsets = get_integers(stream, type, count);
      break;
    case kTagStripByteCounts:
      if (!fUsesTiles) fTileByteCounts = get_integers(stream, type, count);
      break;
    case kTagTileOffsets:
      // Replaces strip offsets read earlier, and the flag makes later ones be skipped, so the tile
      // offsets win in either order.
      fUsesTiles = true;
      fUsesStrips = false;
      fTileOffsets = get_integers(stream, type, count);
      break;
    case kTagTileByteCounts:
      fTileByteCounts = get_integers(stream, type, count);
      break;
    case kTagSubIFDs:
      fSubIFDs = get_integers(stream, type, count);
      break;
    case kTagSampleFormat:
      fSampleFormat = get_integer(stream, type);
      break;
    case kTagDNGVersion:
    case kTagDNGBackwardVersion: {
      if (count != 4 || TagTypeSize(type) != 1) break;
      uint32_t version = 0;
      // Bytes 1, 4, 0, 0 become 0x01040000, so versions can be compared as plain integers.
      for (int i = 0; i < 4; ++i) version = version << 8 | stream.Get_uint8();
      (tag == kTagDNGVersion ? fDNGVersion : fDNGBackwardVersion) = version;
      break;
    }
    case kTagWhiteLevel:
      fWhiteLevelCount = std::min(count, kMaxSamplesPerPixel);
      for (uint32_t i = 0; i < fWhiteLevelCount; ++i) fWhiteLevel[i] = get_integer(stream, type);
      break;
    default:
      break;
  }
}

uint32_t dng_ifd::TileLength() const {
  if (fUsesTiles) return fTileLength;
  // An absent RowsPerStrip holds the largest value and is cut to the image length, making one
  // strip. A 0 gets the same result, which keeps TilesDown from dividing by it.
  return fRowsPerStrip == 0 ? fImageLength : std::min(fRowsPerStrip, fImageLength);
}

uint32_t dng_ifd::TilesAcross() const { return ceil_div(fImageWidth, TileWidth()); }

uint32_t dng_ifd::TilesDown() const { return ceil_div(fImageLength, TileLength()); }

dng_rect dng_ifd::TileArea(uint32_t index) const {
  const uint32_t across = TilesAcross();
  // With 16 tiles of 256 by 256 across, index 17 lies in row 1, column 1 and starts at (256, 256).
  const int64_t top = int64_t{index / across} * TileLength();
  const int64_t left = int64_t{index % across} * TileWidth();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // A last tile may reach past the image, so its far edges can exceed 32 bits even when the
  // image's own do not.
  if (top + TileLength() > kMax || left + TileWidth() > kMax) ThrowOverflow("Tile area");
  return dng_rect(static_cast<int32_t>(top), static_cast<int32_t>(left),
                  static_cast<int32_t>(top + TileLength()),
                  static_cast<int32_t>(left + TileWidth()));
}

uint32_t dng_ifd::TileRowsStored(uint32_t index) const {
  if (fUsesTiles) return fTileLength;
  // An image of 1000 rows in strips of 300 stores 1000 - 900 = 100 rows for index 3. The index
  // must name an existing strip, because the subtraction is unsigned.
  const uint64_t top = uint64_t{index / TilesAcross()} * TileLength();
  return static_cast<uint32_t>(std::min<uint64_t>(TileLength(), fImageLength - top));
}

bool dng_ifd::IsValidDNG() const {
  constexpr uint32_t kMaxExtent = std::numeric_limits<int32_t>::max();
  if (fImageWidth < 1 || fImageLength < 1 || fImageWidth > kMaxExtent ||
      fImageLength > kMaxExtent) {
    return false;
  }
  if (fPhotometricInterpretation != piCFA && fPhotometricInterpretation != piLinearRaw) {
    return false;
  }
  // The sample count is bounded before the loop below uses it to index fBitsPerSample.
  if (fSamplesPerPixel < 1 || fSamplesPerPixel > kMaxSamplesPerPixel || fPlanarConfiguration != 1) {
    return false;
  }
  const uint32_t bits = fBitsPerSample[0];
  for (uint32_t i = 1; i < fSamplesPerPixel; ++i) {
    if (fBitsPerSample[i] != bits) return false;
  }
  if (fSampleFormat == sfFloatingPoint) {
    if (bits != 16 && bits != 24 && bits != 32) return false;
  } else if (fSampleFormat != sfUnsignedInteger || bits < 1 || bits > 32) {
    return false;
  }
  if (!valid_compression(*this, bits)) return false;

  if (!fUsesStrips && !fUsesTiles) return false;
  // Tile sizes must be nonzero before TilesAcross and TilesDown divide by them. Strips need no
  // such test, since their size comes from the image extents checked above.
  if (fUsesTiles &&
      (fTileWidth < 1 || fTileLength < 1 || fTileWidth > kMaxExtent || fTileLength > kMaxExtent)) {
    return false;
  }
  const uint64_t tiles = uint64_t{TilesAcross()} * TilesDown();
  // An exact match gives every tile index both an offset and a byte count.
  if (fTileOffsets.size() != tiles || fTileByteCounts.size() != tiles) return false;

  // Both extents are below 2^31 and there are at most 4 samples per pixel, so neither product can
  // overflow 64 bits.
  const uint64_t samples = uint64_t{fImageWidth} * fImageLength * fSamplesPerPixel;
  const uint64_t tile_samples = uint64_t{TileWidth()} * TileLength() * fSamplesPerPixel;
  // Counts whole storage units: 10-bit samples take 2 bytes and 24-bit floats take 4.
  const uint64_t sample_bytes = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
  // Tiles have their own limit because a small image may declare a huge tile.
  return samples <= kMaxImageSamples && samples * sample_bytes <= kMaxImageBytes &&
         tile_samples <= kMaxImageSamples;
}
