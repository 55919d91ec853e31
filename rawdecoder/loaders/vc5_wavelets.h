#pragma once

#include <cstdint>

#include "rawdecoder/loaders/vc5_decoder.h"

// Wavelets of the VC-5 decoder: their allocation, the decoding of their bands and the inverse
// transform that turns one into the lowpass band of the next finer level or into a plane.

inline constexpr uint32_t kVc5CompleteWavelet = 0xF;  // all four bands valid

// A wavelet of four width x height bands in one block, none valid yet; null when the
// allocation fails.
vc5_wavelet* vc5_allocate_wavelet(const vc5_allocator& allocator, uint16_t width,
                                  uint16_t height);
void vc5_release_wavelet(const vc5_allocator& allocator, vc5_wavelet*& wavelet);

// The lowpass band: `bits` bits per coefficient, unsigned, low 16 bits kept; realigned before
// and after.
void vc5_decode_lowpass_band(vc5_bitstream* bits, int16_t* band, uint64_t count, int bits_each);
// A highpass band: run lengths through the codebook, then the band-end codeword; realigned
// before and after.
int32_t vc5_decode_highpass_band(vc5_bitstream* bits, int16_t* band, uint64_t count);

// Where an inverse step writes: width x height 16-bit samples, rows `pitch` samples apart.
struct Vc5Output {
  uint16_t* samples;
  uint32_t width;
  uint32_t height;
  uint64_t pitch;
};

// One inverse step of the 2/6 wavelet, the highpass bands dequantised on the way, finished by
// the prescale shift of the wavelet's level. The output is 2n or 2n - 1 samples of a band n
// wide each way. Rows run in parallel bands.
int32_t vc5_inverse_transform(const vc5_allocator& allocator, const vc5_wavelet& wavelet,
                              const Vc5Output& output, uint16_t prescale);
