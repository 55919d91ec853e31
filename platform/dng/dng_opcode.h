#pragma once

#include <cstdint>
#include <span>

#include "platform/dng/dng_rect.h"

class dng_host;
class dng_image;
class dng_negative;
class dng_pixel_buffer;
class dng_stream;

// Opcode identifiers of the DNG opcode lists.
inline constexpr uint32_t dngOpcode_WarpRectilinear = 1;
inline constexpr uint32_t dngOpcode_WarpFisheye = 2;
inline constexpr uint32_t dngOpcode_FixVignetteRadial = 3;
inline constexpr uint32_t dngOpcode_FixBadPixelsConstant = 4;
inline constexpr uint32_t dngOpcode_FixBadPixelsList = 5;
inline constexpr uint32_t dngOpcode_TrimBounds = 6;
inline constexpr uint32_t dngOpcode_MapTable = 7;
inline constexpr uint32_t dngOpcode_MapPolynomial = 8;
inline constexpr uint32_t dngOpcode_GainMap = 9;
inline constexpr uint32_t dngOpcode_DeltaPerRow = 10;
inline constexpr uint32_t dngOpcode_DeltaPerColumn = 11;
inline constexpr uint32_t dngOpcode_ScalePerRow = 12;
inline constexpr uint32_t dngOpcode_ScalePerColumn = 13;

// One step of an opcode list. Parameters are read, big-endian, when the opcode is made.
class dng_opcode {
 public:
  static constexpr uint32_t kFlag_Optional = 1;
  // Also parsed: the opcode may be skipped for previews (this toolkit has no preview hosts).
  static constexpr uint32_t kFlag_SkipIfPreview = 2;

  virtual ~dng_opcode() = default;
  dng_opcode(const dng_opcode&) = delete;
  dng_opcode& operator=(const dng_opcode&) = delete;

  uint32_t OpcodeID() const { return fOpcodeID; }
  uint32_t MinVersion() const { return fMinVersion; }
  uint32_t Flags() const { return fFlags; }
  bool Optional() const { return (fFlags & kFlag_Optional) != 0; }

  // True when applying the opcode would change nothing.
  virtual bool IsNOP() const { return false; }

  // Whether to apply the opcode to an image of these bounds and planes: false for an
  // optional opcode this toolkit cannot apply (newer than the toolkit, or unknown); the
  // bad-format error for such an opcode that is not optional, and for one that does not fit
  // the image.
  bool AboutToApply(dng_host& host, dng_negative& negative, const dng_rect& imageBounds,
                    uint32_t imagePlanes);

  // Changes the image in place.
  virtual void Apply(dng_host& host, dng_negative& negative, dng_image& image) = 0;

 protected:
  dng_opcode(uint32_t opcodeID, uint32_t minVersion, uint32_t flags)
      : fOpcodeID(opcodeID), fMinVersion(minVersion), fFlags(flags) {}

  virtual bool IsKnown() const { return true; }
  virtual bool FitsImage(uint32_t /*imagePlanes*/) const { return true; }

 private:
  uint32_t fOpcodeID;
  uint32_t fMinVersion;
  uint32_t fFlags;
};

// An opcode this toolkit does not know; its parameters are skipped.
class dng_opcode_Unknown : public dng_opcode {
 public:
  dng_opcode_Unknown(uint32_t opcodeID, uint32_t minVersion, uint32_t flags)
      : dng_opcode(opcodeID, minVersion, flags) {}
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

 protected:
  bool IsKnown() const override { return false; }
};

// Which pixels an opcode touches: rows top, top + row pitch, ... below bottom, the same for
// columns, in planes plane .. plane + planes - 1.
class dng_area_spec {
 public:
  dng_area_spec() = default;
  // Reads top, left, bottom, right, plane, planes, row pitch and column pitch; an empty or
  // inverted area, or pitches or a plane count of 0, fail with the bad-format error.
  explicit dng_area_spec(dng_stream& stream);

  const dng_rect& Area() const { return fArea; }
  uint32_t Plane() const { return fPlane; }
  uint32_t Planes() const { return fPlanes; }
  uint32_t RowPitch() const { return fRowPitch; }
  uint32_t ColPitch() const { return fColPitch; }

  // The area clipped to `bounds`, its top and left moved forward onto the pitch grid; the
  // zero rectangle when nothing is left.
  dng_rect Overlap(const dng_rect& bounds) const;
  // Rows (or columns) of the area that the pitch selects.
  uint32_t PitchedRows() const;
  uint32_t PitchedCols() const;

 private:
  dng_rect fArea;
  uint32_t fPlane = 0;
  uint32_t fPlanes = 1;
  uint32_t fRowPitch = 1;
  uint32_t fColPitch = 1;
};

// An opcode that changes 16-bit samples where they are, over the area its parameters start
// with, area tile by area tile on the host.
class dng_inplace_opcode : public dng_opcode {
 public:
  void Apply(dng_host& host, dng_negative& negative, dng_image& image) override;

  // Changes the samples of `buffer` over `area` (a part of the opcode's area inside the
  // image); `imageBounds` are the whole image's. Tiles may be processed at once on several
  // threads.
  virtual void ProcessArea(dng_pixel_buffer& buffer, const dng_rect& area,
                           const dng_rect& imageBounds) = 0;

  // For an opcode that sets each selected sample from that sample's value alone: maps every
  // entry of `values` as it would map a sample of that value, and returns true. Any other
  // opcode returns false and leaves `values` as they are.
  virtual bool MapValues(std::span<uint16_t> /*values*/) const { return false; }

  const dng_area_spec& AreaSpec() const { return fAreaSpec; }

 protected:
  // Reads the area spec at the start of the parameters.
  dng_inplace_opcode(uint32_t opcodeID, uint32_t minVersion, uint32_t flags, dng_stream& stream)
      : dng_opcode(opcodeID, minVersion, flags), fAreaSpec(stream) {}

  dng_area_spec fAreaSpec;
};

// 16-bit sample values and the 0..1 scale the DNG opcodes compute in.
inline float NormalizedSample(uint16_t v) { return static_cast<float>(v) * (1.0f / 65535.0f); }
uint16_t SampleFromNormalized(float x);  // clipped to 0..1, rounded to nearest
