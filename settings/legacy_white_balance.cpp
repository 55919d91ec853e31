/*
 * Turns integer white-balance steps into channel multipliers by two separate formulas: a linear
 * one for a single channel, and a power one in which each channel's step scales all three
 * multipliers in turn, starting from 1.
 */
#include "settings/legacy_white_balance.h"

#include <cmath>
#include <cstdlib>

namespace {

// How one channel's step scales red, green and blue, for positive and for negative steps.
struct StepFactors {
  double up[3];
  double down[3];
};

constexpr StepFactors kRedStep = {{1.025, 0.985, 0.985}, {0.9756, 1.0152, 1.0152}};
constexpr StepFactors kGreenStep = {{0.98, 1.02, 0.98}, {1.0204, 0.9804, 1.0204}};
constexpr StepFactors kBlueStep = {{0.995, 0.995, 1.035}, {1.005, 1.005, 0.9662}};

void applyStep(std::array<float, 3>& multipliers, const StepFactors& factors, int32_t step) {
  if (step == 0) return;
  const double* base = step > 0 ? factors.up : factors.down;
  // Four steps apply the table factor once: a red step of 4 gives 1.025, 0.985, 0.985, and a red
  // step of 2 gives the square roots of these.
  const double exponent = std::fabs(static_cast<double>(step)) / 4.0;
  for (size_t i = 0; i < 3; ++i) {
    multipliers[i] = static_cast<float>(multipliers[i] * std::pow(base[i], exponent));
  }
}

}  // namespace

float legacyStepMultiplier(int32_t step) {
  // Widened to 64 bits first, because the magnitude of the lowest int32_t does not fit in 32 bits.
  const float magnitude = static_cast<float>(std::llabs(static_cast<long long>(step)));
  const float grown = 1.0f + 0.025f * magnitude;
  return step > 0 ? grown : 1.0f / grown;
}

std::array<float, 3> legacyStepsPreservingLuminosity(int32_t red_step, int32_t green_step,
                                                        int32_t blue_step) {
  std::array<float, 3> multipliers = {1.0f, 1.0f, 1.0f};
  applyStep(multipliers, kRedStep, red_step);
  applyStep(multipliers, kGreenStep, green_step);
  applyStep(multipliers, kBlueStep, blue_step);
  return multipliers;
}
