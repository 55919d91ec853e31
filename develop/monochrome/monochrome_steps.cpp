/*
 * Queues the black-and-white conversion of a render: first a status message, then a per-pixel
 * stage or a whole-image stage, depending on the type in the facts. Types that match neither still
 * get the message.
 */
#include "develop/monochrome/monochrome_steps.h"

#include <algorithm>
#include <cstdint>

#include "develop/monochrome/monochrome_mixer.h"
#include "settings/black_and_white_types.h"

namespace {

// Going on through Lab, the conversion comes earlier in the render.
constexpr double kMonochromeProgress = 42;
constexpr double kBlackAndWhiteProgress = 56;

// Each pixel becomes the mean of its largest and smallest sample, rounded down.
void grey_lightness(const uint16_t* in, uint16_t* out, uint64_t pixels) {
  // A pixel of 4, 21 and 10 gives (4 + 21) / 2 = 12. The middle sample has no influence.
  for (uint64_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    const auto [low, high] = std::minmax({in[0], in[1], in[2]});
    out[0] = out[1] = out[2] = static_cast<uint16_t>((uint32_t{low} + high) / 2);
  }
}

}  // namespace

void black_and_white_steps(const BlackAndWhiteStage& bw, const RenderFacts& facts,
                           RenderSteps& steps) {
  // The stage below copies the settings, type, scale and order into its closure, so it holds no
  // reference to the arguments of this call.
  const int32_t type = facts.bwType;
  if (type == kBwColour) return;
  if (facts.monochromeOrder)
    steps.status("Converting to monochrome...", kMonochromeProgress);
  else
    steps.status("Converting to B&W...", kBlackAndWhiteProgress);
  if (type == kBwGreyLightness)
    steps.pixels(grey_lightness);
  else if (bwRunsMixer(type))
    steps.inPlace("Converting to monochrome failed",
                  [bw, type, scale = static_cast<float>(facts.detailScale),
                   order = facts.monochromeOrder](const ImageBuffer& image) {
                    return run_monochrome_mixer(image, type, bw, scale, order);
                  });
}
