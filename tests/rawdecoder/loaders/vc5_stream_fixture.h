#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "rawdecoder/loaders/vc5_codebook.h"
#include "tests/support/bit_writer.h"

// Hand-built VC-5 streams: a Bayer image header, then for each of the four channels its ten
// subbands as codeblocks. The coarsest lowpass band is one constant; highpass bands are zero
// but for the coefficients listed. Tags and words are written as the format lays them out.
namespace vc5_fixtures {

using test_support::BitWriter;

struct Coefficient {
  int channel;
  int subband;  // 1 to 9
  uint32_t index;  // in the band, row after row
  int16_t value;
};

struct StreamSpec {
  uint16_t width = 48;  // the image; each channel is half of it each way
  uint16_t height = 48;
  uint16_t prescale = 0x2800;  // levels 2 and 1 doubled (2), level 0 halved (0)
  std::array<uint16_t, 4> lowpass = {8000, 8400, 7600, 8312};
  uint16_t quantisation = 8;
  std::vector<Coefficient> coefficients;
};

inline uint16_t level_size(uint16_t channel, int level) {
  const uint32_t divisor = 2u << level;
  return uint16_t((channel + divisor - 1) / divisor);
}

// Level of each subband number: 0 is the coarsest lowpass band, 1-3 level 2, 4-6 level 1,
// 7-9 level 0.
inline int subband_level(int subband) { return subband <= 3 ? 2 : subband <= 6 ? 1 : 0; }

class StreamWriter {
 public:
  void segment(int16_t tag, uint16_t value) {
    bits_.put(uint16_t(tag), 16);
    bits_.put(value, 16);
  }
  void word(uint32_t value) { bits_.put(value, 32); }
  // A codeblock holding `payload` (whole words).
  void codeblock(const std::vector<uint8_t>& payload) {
    const uint32_t words = uint32_t(payload.size() / 4);
    segment(int16_t(0x6000 | ((words >> 16) & 0xFF)), uint16_t(words));
    for (uint8_t byte : payload) bits_.put(byte, 8);
  }
  std::vector<uint8_t> take() { return bits_.take(); }

 private:
  BitWriter bits_;
};

inline Vc5Codeword codeword_for(uint16_t run, uint16_t magnitude) {
  for (const Vc5Codeword& word : vc5_codebook()) {
    if (word.run == run && word.magnitude == magnitude) return word;
  }
  throw std::logic_error("no such codeword");
}

inline std::vector<uint8_t> padded_to_words(BitWriter& bits) {
  const uint64_t spare = (32 - bits.bit_count() % 32) % 32;
  bits.put(0, int(spare));
  return bits.take();
}

// Runs of zeros between the listed values, longest runs first, then the band end.
inline std::vector<uint8_t> highpass_payload(uint32_t count,
                                             std::vector<std::pair<uint32_t, int16_t>> values) {
  std::sort(values.begin(), values.end());
  BitWriter bits;
  uint32_t at = 0;
  const auto zeros = [&](uint32_t until) {
    for (uint16_t run : {320, 180, 100, 60, 32, 20, 12, 1}) {
      while (until - at >= run) {
        const Vc5Codeword word = codeword_for(run, 0);
        bits.put(word.code, word.length);
        at += run;
      }
    }
  };
  for (const auto& [index, value] : values) {
    zeros(index);
    const Vc5Codeword word = codeword_for(1, uint16_t(std::abs(value)));
    bits.put(word.code, word.length);
    if (value != 0) bits.put(value < 0 ? 1 : 0, 1);  // zero has no sign bit
    ++at;
  }
  zeros(count);
  const Vc5Codeword end = codeword_for(0, 1);
  bits.put(end.code, end.length);
  return padded_to_words(bits);
}

inline std::vector<uint8_t> lowpass_payload(uint32_t count, uint16_t value) {
  BitWriter bits;
  for (uint32_t i = 0; i < count; ++i) bits.put(value, 16);
  return padded_to_words(bits);
}

inline void write_header(StreamWriter& out, const StreamSpec& spec) {
  out.word(0x56432D35);  // "VC-5"
  out.segment(20, spec.width);
  out.segment(21, spec.height);
  out.segment(12, 4);    // channels
  out.segment(84, 4);    // Bayer image format
  out.segment(106, 2);   // pattern 2 x 2
  out.segment(107, 2);
  out.segment(108, 1);   // components per sample
  out.segment(102, 12);  // bits per component
  out.segment(109, spec.prescale);
  out.segment(101, 12);  // precision: the first tag after the header
}

inline std::vector<uint8_t> write_stream(const StreamSpec& spec) {
  StreamWriter out;
  write_header(out, spec);
  const uint16_t channel_width = spec.width / 2, channel_height = spec.height / 2;
  for (int c = 0; c < 4; ++c) {
    out.segment(62, uint16_t(c));
    for (int s = 0; s < 10; ++s) {
      const int level = subband_level(s);
      const uint32_t count = uint32_t(level_size(channel_width, level)) *
                             level_size(channel_height, level);
      out.segment(48, uint16_t(s));
      if (s == 0) {
        out.codeblock(lowpass_payload(count, spec.lowpass[size_t(c)]));
        continue;
      }
      out.segment(53, spec.quantisation);
      std::vector<std::pair<uint32_t, int16_t>> values;
      for (const Coefficient& k : spec.coefficients) {
        if (k.channel == c && k.subband == s) values.emplace_back(k.index, k.value);
      }
      out.codeblock(highpass_payload(count, values));
    }
  }
  return out.take();
}

}  // namespace vc5_fixtures
