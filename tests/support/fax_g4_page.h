#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The first column of the black bar on every row of a fax page, and its width.
inline constexpr uint32_t kFaxBarStart = 8;
inline constexpr uint32_t kFaxBarWidth = 16;

// A bilevel page of `height` rows coded as CCITT Group 4 fax data (fill order 1), for any width
// past the bar's end: white but for the black bar on every row, closed by the
// end-of-facsimile-block code. With `bad_code_row`, that row holds a code no fax coding has in
// place of its own.
std::vector<uint8_t> fax_g4_bar_page(uint32_t height,
                                     std::optional<uint32_t> bad_code_row = std::nullopt);

// The size of a fax document's first page.
inline constexpr uint32_t kFaxPageWidth = 40;
inline constexpr uint32_t kFaxPageHeight = 12;

// The page a scanner's document ends with after its fax page, if any.
enum class DocumentLastPage {
  kNone,
  kJpegYCbCr,        // JPEG-coded YCbCr, as a scanner stores a photograph
  kUncompressedRgb,  // 8-bit RGB samples
};

struct FaxDocument {
  std::string make = {};  // no Make or Model entry when empty
  std::string model = {};
  DocumentLastPage last_page = DocumentLastPage::kNone;
  // A row of the fax page (counted over the whole page) holding a bad code, as fax_g4_bar_page
  // takes it for its strip.
  std::optional<uint32_t> bad_code_row = std::nullopt;
  uint32_t strips = 1;  // the fax page's strips, of equal rows (a divisor of kFaxPageHeight)
};

// A scanner's multi-page TIFF (little-endian): a fax_g4_bar_page of kFaxPageWidth by
// kFaxPageHeight, white is zero, each strip coded on its own, then the last page. Each page is a
// full-size main image.
std::vector<uint8_t> fax_document_tiff(const FaxDocument& document);

}  // namespace test_support
