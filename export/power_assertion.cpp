/*
 * Answers requests for an idle-sleep assertion with none, leaving release nothing to do.
 */
#include "export/power_assertion.h"

std::optional<PowerAssertionId> createNoIdleSleepAssertion(std::string_view) {
  return std::nullopt;
}

void releasePowerAssertion(PowerAssertionId) {}
