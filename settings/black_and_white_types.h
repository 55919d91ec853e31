#pragma once

#include <cstdint>

// The black-and-white types of the develop settings (bwType), named for the settings files
// and the engine alike.

inline constexpr int32_t kBwColour = 0;
inline constexpr int32_t kBwGreyProfile = 1;  // a grey abstract profile in the colour chain
inline constexpr int32_t kBwLightnessMixer = 2;
inline constexpr int32_t kBwGreyLightness = 3;
inline constexpr int32_t kBwLightnessMixerAlternate = 4;
inline constexpr int32_t kBwTonedGreyProfile = 5;  // the grey profile with a hue and chroma
inline constexpr int32_t kBwChannelMixer = 6;
inline constexpr int32_t kBwLinearMixer = 7;
inline constexpr int32_t kBwGammaMixer = 9;
inline constexpr int32_t kBwGammaRatioMixer = 10;

// Types that change the pixels rather than only the colour chain.
constexpr bool bwConvertsPixels(int32_t type) {
  return type != kBwColour && type != kBwGreyProfile && type != kBwTonedGreyProfile;
}
// Types that run a mixer stage on the pixels.
constexpr bool bwRunsMixer(int32_t type) {
  return type == kBwLightnessMixer || type == kBwLightnessMixerAlternate ||
         type == kBwChannelMixer || type == kBwLinearMixer || type == kBwGammaMixer ||
         type == kBwGammaRatioMixer;
}
// Types whose mixer takes the channel weights and constant of the settings.
constexpr bool bwTakesMixerWeights(int32_t type) {
  return type == kBwChannelMixer || type == kBwLinearMixer || type == kBwGammaMixer ||
         type == kBwGammaRatioMixer;
}
// Types that mix the raw camera channels, so the tone curves stay linear.
constexpr bool bwMixesRawChannels(int32_t type) {
  return type == kBwLinearMixer || type == kBwGammaMixer || type == kBwGammaRatioMixer;
}
