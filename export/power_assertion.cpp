#include "export/power_assertion.h"

std::optional<PowerAssertionId> create_no_idle_sleep_assertion(std::string_view) {
  return std::nullopt;
}

void release_power_assertion(PowerAssertionId) {}
