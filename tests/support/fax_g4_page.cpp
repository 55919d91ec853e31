#include "tests/support/fax_g4_page.h"

#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

namespace test_support {
namespace {

// Two-dimensional mode codes: vertical with no offset, and horizontal (two runs follow).
constexpr uint32_t kVertical0 = 0b1;
constexpr int kVertical0Bits = 1;
constexpr uint32_t kHorizontal = 0b001;
constexpr int kHorizontalBits = 3;
// The terminating run codes of the bar's white run before it and of its black run.
constexpr uint32_t kWhiteRun8 = 0b10011;
constexpr int kWhiteRun8Bits = 5;
constexpr uint32_t kBlackRun16 = 0b0000010111;
constexpr int kBlackRun16Bits = 10;
static_assert(kFaxBarStart == 8 && kFaxBarWidth == 16, "the run codes are those of the bar");
// Seven zeros and a one, then zeros: no mode code, extension or end of line begins so.
constexpr uint32_t kBadCode = 0b0000000100000000;
constexpr int kBadCodeBits = 16;
// End of facsimile block: two end-of-line codes.
constexpr uint32_t kEndOfLine = 0b000000000001;
constexpr int kEndOfLineBits = 12;

constexpr int64_t kCompressionNone = 1;
constexpr int64_t kCompressionFax4 = 4;
constexpr int64_t kCompressionJpeg = 7;
constexpr int64_t kWhiteIsZero = 0;
constexpr int64_t kRgb = 2;
constexpr int64_t kYCbCr = 6;
constexpr int64_t kLastPageWidth = 16;
constexpr int64_t kLastPageHeight = 8;

void describe_page(TiffIfd& page, int64_t width, int64_t height, std::vector<int64_t> bits,
                   int64_t compression, int64_t photometric, int64_t rows_per_strip) {
  page.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  page.set(TiffTag::kImageWidth, TiffType::u32, {width});
  page.set(TiffTag::kImageLength, TiffType::u32, {height});
  page.set(TiffTag::kSamplesPerPixel, TiffType::u16, {static_cast<int64_t>(bits.size())});
  page.set(TiffTag::kBitsPerSample, TiffType::u16, bits);
  page.set(TiffTag::kCompression, TiffType::u16, {compression});
  page.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {photometric});
  page.set(TiffTag::kRowsPerStrip, TiffType::u32, {rows_per_strip});
}

// The fax page's strips, each coded from a white line above it; the bad code in its strip.
std::vector<std::vector<uint8_t>> fax_strips(const FaxDocument& document) {
  const uint32_t rows = kFaxPageHeight / document.strips;
  std::vector<std::vector<uint8_t>> strips;
  for (uint32_t first = 0; first < kFaxPageHeight; first += rows) {
    std::optional<uint32_t> bad;
    if (document.bad_code_row && *document.bad_code_row >= first &&
        *document.bad_code_row < first + rows)
      bad = *document.bad_code_row - first;
    strips.push_back(fax_g4_bar_page(rows, bad));
  }
  return strips;
}

}  // namespace

std::vector<uint8_t> fax_g4_bar_page(uint32_t height, std::optional<uint32_t> bad_code_row) {
  BitWriter bits;
  for (uint32_t row = 0; row < height; ++row) {
    if (row == bad_code_row) {
      bits.put(kBadCode, kBadCodeBits);
    } else if (row == 0) {
      // Against the white line above the page: the bar's two runs, then the row's end.
      bits.put(kHorizontal, kHorizontalBits);
      bits.put(kWhiteRun8, kWhiteRun8Bits);
      bits.put(kBlackRun16, kBlackRun16Bits);
      bits.put(kVertical0, kVertical0Bits);
    } else {
      // The bar's two edges and the row's end, each where the row above has it.
      for (int change = 0; change < 3; ++change) bits.put(kVertical0, kVertical0Bits);
    }
  }
  bits.put(kEndOfLine, kEndOfLineBits);
  bits.put(kEndOfLine, kEndOfLineBits);
  return bits.take();
}

std::vector<uint8_t> fax_document_tiff(const FaxDocument& document) {
  TiffBuilder tiff(ByteOrder::little);
  TiffIfd& fax = tiff.add_ifd();
  describe_page(fax, kFaxPageWidth, kFaxPageHeight, {1}, kCompressionFax4, kWhiteIsZero,
                kFaxPageHeight / document.strips);
  if (!document.make.empty()) fax.set_ascii(TiffTag::kMake, document.make);
  if (!document.model.empty()) fax.set_ascii(TiffTag::kModel, document.model);
  fax.set_strips(fax_strips(document));
  switch (document.last_page) {
    case DocumentLastPage::kNone:
      break;
    case DocumentLastPage::kJpegYCbCr: {
      TiffIfd& photo = fax.add_next();
      describe_page(photo, kLastPageWidth, kLastPageHeight, {8, 8, 8}, kCompressionJpeg, kYCbCr,
                    kLastPageHeight);
      // Start and end of image alone: no test decodes this page.
      photo.set_strips({{0xFF, 0xD8, 0xFF, 0xD9}});
      break;
    }
    case DocumentLastPage::kUncompressedRgb: {
      TiffIfd& photo = fax.add_next();
      describe_page(photo, kLastPageWidth, kLastPageHeight, {8, 8, 8}, kCompressionNone, kRgb,
                    kLastPageHeight);
      photo.set_strips({std::vector<uint8_t>(kLastPageWidth * kLastPageHeight * 3, 0x80)});
      break;
    }
  }
  return tiff.bytes();
}

}  // namespace test_support
