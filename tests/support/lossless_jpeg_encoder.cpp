/*
 * Turns samples in coded order into a lossless JPEG byte stream. One of three prediction walks
 * flattens the sample grid into a list of table identifiers and differences, one entry per sample.
 * The encoder counts the categories in that list, builds Huffman tables for identifiers that lack
 * one, writes the header segments and then codes the same list bit by bit. List order is scan
 * order, so restart positions follow from the list index alone. Headers and scan data stay
 * separate in the stream object until bytes() joins them, so a caller can alter a segment in
 * between.
 */
#include "tests/support/lossless_jpeg_encoder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/bit_writer.h"

namespace test_support {

namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSof3 = 0xC3;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kDri = 0xDD;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kRst0 = 0xD0;
// The only difference of category 16; the others lie in -32767 to 32767 and fall in categories 0
// to 15.
constexpr int32_t kCategory16 = 32768;

// The category is the bit count of the magnitude: 0 gives 0, 1 and -1 give 1, 5 and -5 give 3,
// 32767 gives 15.
int category_of(int32_t difference) {
  if (difference == kCategory16) return 16;
  return std::bit_width(static_cast<uint32_t>(difference < 0 ? -difference : difference));
}

// Callers pass the left neighbour as a, the one above as b and the one above left as c. The shifts
// round down for negative values: selector 5 with a 10, b 4, c 7 gives 10 + (-3 >> 1) = 8.
int32_t predict(int selector, int32_t a, int32_t b, int32_t c) {
  switch (selector) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return c;
    case 4:
      return a + b - c;
    case 5:
      return a + ((b - c) >> 1);
    case 6:
      return b + ((a - c) >> 1);
    case 7:
      return (a + b) >> 1;
    default:
      return 0;
  }
}

// The difference a 16-bit decoder adds, modulo 65536, to its prediction.
int32_t wrapped_difference(int32_t sample, int32_t prediction) {
  // Sample 10 with prediction 65530 gives -65520, which masks to 16; the reverse case gives 65520
  // and comes out as -16. Half the range, 0x8000, fits both signs and is always reported as
  // +32768.
  const int32_t d = (sample - prediction) & 0xFFFF;
  if (d == 0x8000) return kCategory16;
  return d > 0x8000 ? d - 0x10000 : d;
}

// High byte first, as JPEG segments store 16-bit numbers; higher bits of v are dropped.
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Sample grid in coded order, with the slot layout every prediction rule walks.
class CodedSamples {
 public:
  // Keeps only a view of the samples, so the caller's storage must outlive this object.
  CodedSamples(const LosslessJpegOptions& o, std::span<const int32_t> samples)
      : samples_(samples), mcus_(o.mcus_per_line) {
    // One slot per sample a component has in an MCU: 2x1 luma on table 0 and two 1x1 chroma on
    // table 1 give 0, 0, 1, 1.
    for (const JpegComponent& c : o.components) {
      for (int i = 0; i < c.h * c.v; ++i) slot_tables_.push_back(c.table);
    }
    // Negative counts must be refused before the unsigned casts below, which would turn them into
    // huge values.
    if (o.lines < 1 || o.mcus_per_line < 1 || slot_tables_.empty()) {
      throw std::invalid_argument("a lossless JPEG needs lines, MCUs and components");
    }
    const uint64_t expected =
        uint64_t(o.lines) * uint64_t(o.mcus_per_line) * uint64_t(slot_tables_.size());
    if (samples.size() != expected) {
      throw std::invalid_argument("expected " + std::to_string(expected) + " samples, got " +
                                  std::to_string(samples.size()));
    }
  }

  int slots() const { return static_cast<int>(slot_tables_.size()); }
  uint8_t table(int slot) const { return slot_tables_[static_cast<size_t>(slot)]; }
  int32_t at(int line, int mcu, int slot) const {
    return samples_[(uint64_t(line) * uint64_t(mcus_) + uint64_t(mcu)) * uint64_t(slots()) +
                    uint64_t(slot)];
  }

 private:
  std::span<const int32_t> samples_;
  int mcus_;
  std::vector<uint8_t> slot_tables_;
};

bool starts_interval(const LosslessJpegOptions& o, int line) {
  return line == 0 || (o.restart_lines > 0 && line % o.restart_lines == 0);
}

void standard_differences(const LosslessJpegOptions& o, const CodedSamples& s,
                          std::vector<CodedDifference>& out) {
  // Mid-range start value: precision 14 without a point transform gives 1 << 13 = 8192.
  const int32_t first = o.first_prediction.value_or(1 << (o.precision - o.point_transform - 1));
  for (int line = 0; line < o.lines; ++line) {
    const bool fresh = starts_interval(o, line);
    for (int m = 0; m < o.mcus_per_line; ++m) {
      for (int k = 0; k < s.slots(); ++k) {
        int32_t p;
        // Column 0 has no left neighbour, so it takes the sample above whatever the selected
        // predictor is.
        if (m == 0) {
          p = fresh ? first : s.at(line - 1, 0, k);
        } else if (fresh) {
          // On the first line of an interval the line above belongs to the previous interval, so
          // only the left neighbour may be used.
          p = s.at(line, m - 1, k);
        } else {
          p = predict(o.predictor, s.at(line, m - 1, k), s.at(line - 1, m, k),
                      s.at(line - 1, m - 1, k));
        }
        out.push_back({s.table(k), wrapped_difference(s.at(line, m, k), p)});
      }
    }
  }
}

void running_column_differences(const LosslessJpegOptions& o, const CodedSamples& s,
                                std::vector<CodedDifference>& out) {
  const int32_t first = o.first_prediction.value_or(1 << (o.precision - 1));
  // Per slot, the prediction for column 0 of the next line; it holds the last column 0 sample, or
  // the start value after a restart.
  std::vector<int32_t> column0(static_cast<size_t>(s.slots()));
  for (int line = 0; line < o.lines; ++line) {
    if (starts_interval(o, line)) std::fill(column0.begin(), column0.end(), first);
    // Its zero is never used as a prediction: the first slot of a line takes the column 0 path and
    // then sets this if it is chained.
    int32_t last_chained = 0;
    for (int m = 0; m < o.mcus_per_line; ++m) {
      for (int k = 0; k < s.slots(); ++k) {
        const bool chained = k < o.chained_slots;
        int32_t p;
        // The chain runs across MCUs: with two chained slots, slot 0 predicts from slot 1 of the
        // previous MCU and slot 1 from slot 0 of its own.
        if (chained && (m > 0 || k > 0)) {
          p = last_chained;
        } else if (m == 0) {
          p = column0[static_cast<size_t>(k)];
          column0[static_cast<size_t>(k)] = s.at(line, 0, k);
        } else {
          p = s.at(line, m - 1, k);
        }
        // Here p takes the place of the left neighbour, which for a chained slot is the sample
        // coded before it, while the other two inputs come from the same slot one line up. Only
        // the line number is tested, so this also reads the line above right after a restart.
        if (line > 0 && m > 0) {
          p = predict(o.predictor, p, s.at(line - 1, m, k), s.at(line - 1, m - 1, k));
        }
        const int32_t sample = s.at(line, m, k);
        if (chained) last_chained = sample;
        out.push_back({s.table(k), wrapped_difference(sample, p)});
      }
    }
  }
}

// Neither the selected predictor nor restart_lines changes the predictions made here. Slots 0 to
// luma - 1 are the luma samples in raster order, followed by Cb and Cr.
void ycbcr_block_differences(const LosslessJpegOptions& o, const CodedSamples& s,
                             std::vector<CodedDifference>& out) {
  const auto& c = o.components;
  const bool subsampled = c.size() == 3 && c[0].h == 2 && (c[0].v == 1 || c[0].v == 2) &&
                          c[1].h * c[1].v == 1 && c[2].h * c[2].v == 1;
  if (!subsampled) throw std::invalid_argument("ycbcr_blocks needs Y 2x1 or 2x2, Cb and Cr 1x1");
  const int luma = 2 * c[0].v;
  const int32_t p0 = o.first_prediction.value_or(1 << (o.precision - o.point_transform - 1));
  // Chroma of the very first block starts at half the luma value: 32768 and 16384 for 16-bit
  // precision.
  const int32_t c0 = p0 / 2;
  for (int line = 0; line < o.lines; ++line) {
    for (int m = 0; m < o.mcus_per_line; ++m) {
      for (int k = 0; k < s.slots(); ++k) {
        int32_t p;
        if (k < luma && k % 2 == 1) {
          p = s.at(line, m, k - 1);  // right luma from its left neighbour
        } else if (k < luma && k == 2) {
          // The lower left luma of a 2x2 block continues from the lower right luma of the previous
          // block; in the first block of a line it uses the luma above it.
          p = m > 0 ? s.at(line, m - 1, 3) : s.at(line, m, 0);
        } else if (m > 0) {
          // Slot 0 continues from slot 1, the upper right luma of the previous block; chroma stays
          // in its own slot.
          p = s.at(line, m - 1, k == 0 ? 1 : k);
        } else {
          p = line > 0 ? s.at(line - 1, 0, k) : (k == 0 ? p0 : c0);
        }
        const int32_t d = s.at(line, m, k) - p;
        // The range is lopsided because category 16 stands for +32768 alone, and nothing wraps
        // here to bring other values into range.
        if (d < -32767 || d > kCategory16) {
          throw std::invalid_argument("difference " + std::to_string(d) + " cannot be coded");
        }
        out.push_back({s.table(k), d});
      }
    }
  }
}

// The default size is in samples of the component with the largest factors: 100 MCUs per line with
// 2x1 luma give a width of 200.
JpegSegment frame_header(const LosslessJpegOptions& o) {
  int hmax = 1, vmax = 1;
  for (const JpegComponent& c : o.components) {
    hmax = std::max<int>(hmax, c.h);
    vmax = std::max<int>(vmax, c.v);
  }
  JpegSegment sof{kSof3, {}};
  sof.payload.push_back(static_cast<uint8_t>(o.precision));
  put_u16(sof.payload, o.frame_height.value_or(static_cast<uint16_t>(o.lines * vmax)));
  put_u16(sof.payload, o.frame_width.value_or(static_cast<uint16_t>(o.mcus_per_line * hmax)));
  sof.payload.push_back(static_cast<uint8_t>(o.components.size()));
  for (const JpegComponent& c : o.components) {
    sof.payload.push_back(c.id);
    // Horizontal factor in the high four bits: 2x1 becomes 0x21.
    sof.payload.push_back(static_cast<uint8_t>(c.h << 4 | c.v));
    // Quantisation table selector, which the lossless process does not use.
    sof.payload.push_back(0);
  }
  return sof;
}

JpegSegment scan_header(const LosslessJpegOptions& o) {
  JpegSegment sos{kSos, {}};
  sos.payload.push_back(static_cast<uint8_t>(o.components.size()));
  for (const JpegComponent& c : o.components) {
    sos.payload.push_back(c.id);
    // The high four bits select the DC table, the kind lossless coding uses; the AC half stays 0.
    sos.payload.push_back(static_cast<uint8_t>(c.table << 4));
  }
  sos.payload.push_back(static_cast<uint8_t>(o.predictor));
  sos.payload.push_back(0);
  sos.payload.push_back(static_cast<uint8_t>(o.point_transform & 0x0F));
  return sos;
}

// Identifiers 0 to 3 leave the high four bits at 0, which marks a DC table.
std::vector<uint8_t> table_bytes(uint8_t id, const HuffmanTable& table) {
  std::vector<uint8_t> out{id};
  out.insert(out.end(), table.counts.begin(), table.counts.end());
  out.insert(out.end(), table.symbols.begin(), table.symbols.end());
  return out;
}

}  // namespace

HuffmanTable HuffmanTable::optimal(const std::array<uint64_t, 17>& frequencies) {
  // Code lengths by repeatedly merging the two rarest symbols; symbol 17 is reserved so
  // that no real code is all ones.
  constexpr int kReserved = 17;
  std::array<uint64_t, 18> freq{};
  std::copy(frequencies.begin(), frequencies.end(), freq.begin());
  // The smallest possible count, and the tie rule favours the larger index, so the reserved symbol
  // is in the first merge and ends up with a longest code.
  freq[kReserved] = 1;
  std::array<int, 18> size{};
  // Links the symbols of a merged group into a chain; -1 ends it.
  std::array<int, 18> others;
  others.fill(-1);
  const auto rarest = [&freq](int skip) {
    int best = -1;
    for (int i = 0; i < 18; ++i) {  // ties go to the larger symbol
      if (i != skip && freq[i] > 0 && (best < 0 || freq[i] <= freq[best])) best = i;
    }
    return best;
  };
  // Each merge makes the codes of both groups one bit longer and appends the chain of c2 to that
  // of c1. With counts of 3 for symbol 0 and 1 for symbol 1, the reserved symbol merges with 1
  // first, then the pair with 0, giving lengths 1, 2 and 2 for symbols 0, 1 and reserved.
  for (;;) {
    int c1 = rarest(-1);
    int c2 = rarest(c1);
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    for (++size[c1]; others[c1] >= 0; ++size[c1]) c1 = others[c1];
    others[c1] = c2;
    for (++size[c2]; others[c2] >= 0; ++size[c2]) c2 = others[c2];
  }
  std::array<int, 40> bits{};
  for (int s : size) {
    if (s > 0) ++bits[static_cast<size_t>(s)];
  }
  for (int i = 39; i > 16; --i) {  // move over-long codes up the tree
    while (bits[static_cast<size_t>(i)] > 0) {
      // Two codes of length i are removed: one is replaced by their shared prefix at i - 1, the
      // other joins a shorter code of length j, which splits into two of length j + 1. The code
      // space used stays the same.
      int j = i - 2;
      while (bits[static_cast<size_t>(j)] == 0) --j;
      bits[static_cast<size_t>(i)] -= 2;
      ++bits[static_cast<size_t>(i - 1)];
      bits[static_cast<size_t>(j + 1)] += 2;
      --bits[static_cast<size_t>(j)];
    }
  }
  HuffmanTable table;
  int longest = 16;
  while (longest > 0 && bits[static_cast<size_t>(longest)] == 0) --longest;
  if (longest == 0) {  // nothing to code: one symbol with a one-bit code
    table.counts[0] = 1;
    table.symbols = {0};
    return table;
  }
  --bits[static_cast<size_t>(longest)];  // the reserved symbol has the longest code
  for (int l = 1; l <= 16; ++l)
    table.counts[static_cast<size_t>(l - 1)] = static_cast<uint8_t>(bits[static_cast<size_t>(l)]);
  // Symbols are sorted by their length before the limit was applied, so the loop must run past 16.
  // That order still suits the adjusted counts, since codes are handed out by position.
  for (int l = 1; l < 40; ++l) {
    for (int sym = 0; sym < 17; ++sym) {
      if (size[static_cast<size_t>(sym)] == l) table.symbols.push_back(static_cast<uint8_t>(sym));
    }
  }
  return table;
}

std::array<HuffmanCode, 256> huffman_codes(const HuffmanTable& table) {
  std::array<HuffmanCode, 256> codes{};
  uint32_t code = 0;
  size_t next = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.counts[static_cast<size_t>(length - 1)]; ++i) {
      // Rejects more codes than a length can hold: with three codes of length 1, the third has
      // value 2 and does not fit in one bit.
      if (next >= table.symbols.size() || code >= (1u << length)) {
        throw std::invalid_argument("Huffman table counts do not fit its symbols");
      }
      codes[table.symbols[next++]] = {static_cast<uint16_t>(code), static_cast<uint8_t>(length)};
      ++code;
    }
    // The next length continues below the last code: after the one-bit code 0, the first two-bit
    // code is 10.
    code <<= 1;
  }
  return codes;
}

// Returns the first match, so with separate DHT segments the later ones are not reached. The
// pointer is valid only until headers is resized.
JpegSegment* LosslessJpegStream::find(uint8_t marker) {
  for (JpegSegment& s : headers) {
    if (s.marker == marker) return &s;
  }
  return nullptr;
}

std::vector<uint8_t> LosslessJpegStream::bytes() const {
  std::vector<uint8_t> out{0xFF, kSoi};
  for (const JpegSegment& s : headers) {
    if (s.marker != 0) {
      out.push_back(0xFF);
      out.push_back(s.marker);
      // The length field counts its own two bytes: a payload of 3 is written as 5.
      put_u16(out, static_cast<uint32_t>(s.payload.size() + 2));
    }
    out.insert(out.end(), s.payload.begin(), s.payload.end());
  }
  out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(kEoi);
  return out;
}

std::vector<CodedDifference> ljpeg_differences(const LosslessJpegOptions& options,
                                               std::span<const int32_t> samples) {
  if (options.precision < 2 || options.precision > 16) {
    throw std::invalid_argument("precision must be 2 to 16");
  }
  // Checks the sample count before any walk reads the grid.
  const CodedSamples grid(options, samples);
  std::vector<CodedDifference> out;
  out.reserve(samples.size());
  switch (options.prediction) {
    case LjpegPrediction::standard:
      standard_differences(options, grid, out);
      break;
    case LjpegPrediction::running_columns:
      running_column_differences(options, grid, out);
      break;
    case LjpegPrediction::ycbcr_blocks:
      ycbcr_block_differences(options, grid, out);
      break;
  }
  return out;
}

LosslessJpegStream encode_lossless_jpeg(const LosslessJpegOptions& o,
                                        std::span<const int32_t> samples) {
  // The block mode takes samples of any range, since it checks each difference instead.
  if (o.prediction != LjpegPrediction::ycbcr_blocks) {
    for (int32_t v : samples) {
      if (v < 0 || v > 0xFFFF) throw std::invalid_argument("samples are 16-bit");
    }
  }
  const std::vector<CodedDifference> diffs = ljpeg_differences(o, samples);

  std::map<uint8_t, HuffmanTable> tables = o.tables;
  std::map<uint8_t, std::array<uint64_t, 17>> frequencies;
  // Creates a zeroed entry for every table a component names, even if no difference uses it.
  for (const JpegComponent& c : o.components) frequencies[c.table];
  for (const CodedDifference& d : diffs)
    ++frequencies[d.table][static_cast<size_t>(category_of(d.difference))];
  for (const auto& [id, freq] : frequencies) {
    // Tables given by the caller are kept as they are, and are written even if no component uses
    // them.
    if (!tables.contains(id)) tables[id] = HuffmanTable::optimal(freq);
  }
  std::map<uint8_t, std::array<HuffmanCode, 256>> codes;
  for (const auto& [id, table] : tables) codes[id] = huffman_codes(table);

  LosslessJpegStream stream;
  JpegSegment dht{kDht, {}};
  for (const auto& [id, table] : tables) {
    const auto part = table_bytes(id, table);
    dht.payload.insert(dht.payload.end(), part.begin(), part.end());
    // The exchange leaves an empty DHT segment behind for the next table.
    if (o.separate_dht_segments) stream.headers.push_back(std::exchange(dht, {kDht, {}}));
  }
  if (!o.separate_dht_segments) stream.headers.push_back(dht);
  stream.headers.push_back(frame_header(o));
  if (o.camera_frame_filler && o.components.size() == 1) stream.headers.push_back({0, {0x00}});
  // A restart_interval alone writes the DRI segment but no markers, which depend on restart_lines.
  if (o.restart_lines > 0 || o.restart_interval) {
    JpegSegment dri{kDri, {}};
    put_u16(dri.payload,
            o.restart_interval.value_or(static_cast<uint16_t>(o.restart_lines * o.mcus_per_line)));
    stream.headers.push_back(dri);
  }
  stream.headers.push_back(scan_header(o));

  BitWriter writer(BitOrder::msb_first, true);
  const uint64_t per_line = diffs.size() / uint64_t(o.lines);
  int markers = 0;
  for (uint64_t i = 0; i < diffs.size(); ++i) {
    const CodedDifference& d = diffs[i];
    const int s = category_of(d.difference);
    const HuffmanCode code = codes[d.table][static_cast<size_t>(s)];
    // A table given by the caller may lack a category that the samples need.
    if (code.length == 0) {
      throw std::invalid_argument("category " + std::to_string(s) + " has no code in table " +
                                  std::to_string(d.table));
    }
    writer.put(code.bits, code.length);
    if (s == 16) {
      if (o.category16_extra_bits) writer.put(0x8000, 16);
    } else if (s > 0) {
      // Negative values are coded as d + 2^s - 1, so their first bit is 0: in category 3, 5 is 101
      // and -5 becomes 2, or 010.
      writer.put(
          static_cast<uint32_t>(d.difference < 0 ? d.difference + (1 << s) - 1 : d.difference), s);
    }
    const uint64_t done = i + 1;
    const uint64_t line = done / per_line;
    // The line count is exact only when a line has just been completed. No marker follows the last
    // line: with restart_lines 2, four lines get one marker and five lines get two.
    if (o.restart_lines > 0 && done % per_line == 0 && line % uint64_t(o.restart_lines) == 0 &&
        line < uint64_t(o.lines)) {
      auto bytes = writer.take(true);
      stream.scan.insert(stream.scan.end(), bytes.begin(), bytes.end());
      // Marker numbers cycle through 0 to 7, while the running count goes on so that wrong_marker
      // can name any marker.
      uint8_t number = static_cast<uint8_t>(markers & 7);
      if (o.wrong_marker && o.wrong_marker->index == markers) number = o.wrong_marker->number;
      stream.scan.push_back(0xFF);
      stream.scan.push_back(static_cast<uint8_t>(kRst0 + number));
      ++markers;
    }
  }
  auto bytes = writer.take(true);
  stream.scan.insert(stream.scan.end(), bytes.begin(), bytes.end());
  return stream;
}

std::vector<uint8_t> encode_lossless_jpeg(const LosslessJpegOptions& options,
                                          std::span<const uint16_t> samples) {
  // The wider copy and the explicit span type select the other overload, which does the encoding.
  const std::vector<int32_t> wide(samples.begin(), samples.end());
  return encode_lossless_jpeg(options, std::span<const int32_t>(wide)).bytes();
}

std::vector<uint16_t> canon_slice_order(std::span<const uint16_t> image, int width, int height,
                                        const CanonSlices& slices) {
  // For example, two slices of 4 and a last one of 3 need an image 11 wide.
  if (int64_t(slices.count) * slices.width + slices.last_width != width ||
      image.size() != uint64_t(width) * uint64_t(height)) {
    throw std::invalid_argument("slices must cover the image width exactly");
  }
  std::vector<uint16_t> out;
  out.reserve(image.size());
  for (int s = 0; s <= slices.count; ++s) {
    const int w = s < slices.count ? slices.width : slices.last_width;
    for (int row = 0; row < height; ++row) {
      // Slices before this one are all full width, so in that image slice 1 starts row 2 at 2 * 11
      // + 4 = 26.
      const auto begin = image.begin() + int64_t(row) * width + int64_t(s) * slices.width;
      out.insert(out.end(), begin, begin + w);
    }
  }
  return out;
}

}  // namespace test_support
