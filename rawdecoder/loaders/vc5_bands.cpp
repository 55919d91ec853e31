#include <algorithm>

#include "rawdecoder/loaders/vc5_bitstream.h"
#include "rawdecoder/loaders/vc5_codebook.h"
#include "rawdecoder/loaders/vc5_wavelets.h"

namespace {

// The bitstream's reader with a 64-bit cache for the bands' many short reads. Words are
// loaded ahead (zero past the block); finish() gives back the whole words not reached and
// drops the rest of the current one, leaving the bitstream on the next word boundary as the
// word reader would, with its end-of-data error when the band ran past the block.
class BandReader {
 public:
  explicit BandReader(vc5_bitstream* bits)
      : bits_(bits),
        cache_(bits->count > 0 ? uint64_t{bits->buffer} << kVc5WordBits : 0),
        cached_(bits->count),
        next_(bits->stream != nullptr ? bits->stream->position : 0) {}

  uint32_t peek32() {
    refill();
    return static_cast<uint32_t>(cache_ >> kVc5WordBits);
  }

  // n from 1 to 32.
  uint32_t read(int n) {
    refill();
    const uint32_t value = static_cast<uint32_t>(cache_ >> (2 * kVc5WordBits - n));
    consume(n);
    return value;
  }

  void consume(int n) {
    cache_ = n == 2 * kVc5WordBits ? 0 : cache_ << n;
    cached_ -= n;
  }

  // Whether a bit taken so far came from past the block: the rest of the band is zeros and
  // the decode ends with the end of the data whatever they give.
  bool ran_past_block() const {
    const uint64_t reached = next_ - kVc5WordBytes * uint64_t(cached_ / kVc5WordBits);
    return bits_->stream == nullptr || reached > bits_->stream->size;
  }

  void finish() {
    consume(cached_ % kVc5WordBits);
    next_ -= kVc5WordBytes * uint64_t(cached_ / kVc5WordBits);
    bits_->buffer = 0;
    bits_->count = 0;
    vc5_stream* stream = bits_->stream;
    if (stream == nullptr) return;
    stream->position = next_;
    if (next_ > stream->size) bits_->error = kVc5EndOfData;
  }

 private:
  void refill() {
    while (cached_ <= kVc5WordBits) {
      cache_ |= uint64_t{next_word()} << (kVc5WordBits - cached_);
      cached_ += kVc5WordBits;
      next_ += kVc5WordBytes;
    }
  }

  uint32_t next_word() const {
    const vc5_stream* stream = bits_->stream;
    if (stream == nullptr || next_ > stream->size || stream->size - next_ < kVc5WordBytes) return 0;
    const uint8_t* at = stream->block + next_;
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
  }

  vc5_bitstream* bits_;
  uint64_t cache_;  // valid bits at the top
  int cached_;
  uint64_t next_;  // position of the next word to load
};

}  // namespace

vc5_wavelet* vc5_allocate_wavelet(const vc5_allocator& allocator, uint16_t width,
                                  uint16_t height) {
  if (allocator.allocate == nullptr) return nullptr;
  const size_t band = size_t{width} * height;
  auto* wavelet = static_cast<vc5_wavelet*>(allocator.allocate(sizeof(vc5_wavelet)));
  if (wavelet == nullptr) return nullptr;
  auto* block = static_cast<int16_t*>(allocator.allocate(kVc5Bands * band * sizeof(int16_t)));
  if (block == nullptr) {
    allocator.release(wavelet);
    return nullptr;
  }
  // The bands are not cleared: a band is read only once its valid bit says it was written
  // whole (decoded without error, or transformed from a complete coarser level).
  *wavelet = vc5_wavelet{};
  wavelet->width = width;
  wavelet->height = height;
  wavelet->pitch = static_cast<uint16_t>(2 * width);
  wavelet->band_count = kVc5Bands;
  for (int k = 0; k < kVc5Bands; ++k) wavelet->bands[k] = block + size_t(k) * band;
  return wavelet;
}

void vc5_release_wavelet(const vc5_allocator& allocator, vc5_wavelet*& wavelet) {
  if (wavelet == nullptr) return;
  allocator.release(wavelet->bands[0]);
  allocator.release(wavelet);
  wavelet = nullptr;
}

void vc5_decode_lowpass_band(vc5_bitstream* bits, int16_t* band, uint64_t count,
                             int bits_each) {
  vc5_realign(bits);
  BandReader in(bits);
  for (uint64_t i = 0; i < count && !in.ran_past_block(); ++i) {
    band[i] = static_cast<int16_t>(static_cast<uint16_t>(in.read(bits_each)));
  }
  in.finish();
}

int32_t vc5_decode_highpass_band(vc5_bitstream* bits, int16_t* band, uint64_t count) {
  vc5_realign(bits);
  BandReader in(bits);
  int32_t result = status_code(kVc5Ok);
  uint64_t at = 0;
  while (at < count && !in.ran_past_block()) {
    const Vc5Codeword word = vc5_find_codeword(in.peek32());
    if (word.length == 0) {
      result = status_code(kVc5UnknownCodeword);
      break;
    }
    in.consume(word.length);
    int32_t value = word.magnitude;
    if (value != 0 && in.read(1) != 0) value = -value;
    if (word.run == 0) continue;
    if (word.run > count - at) {
      result = status_code(kVc5RunPastBand);
      break;
    }
    if (word.run == 1) {  // most codewords: one coefficient
      band[at++] = static_cast<int16_t>(value);
      continue;
    }
    std::fill_n(band + at, word.run, static_cast<int16_t>(value));
    at += word.run;
  }
  if (result == kVc5Ok && at == count) {
    const Vc5Codeword end = vc5_find_codeword(in.peek32());
    in.consume(end.length);
    if (end.length == 0) {
      result = status_code(kVc5UnknownCodeword);
    } else if (end.run != 0 && end.magnitude != 1) {
      result = status_code(kVc5MissingBandEnd);
    }
  }
  in.finish();
  return result;
}
