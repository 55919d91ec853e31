#pragma once

#include <optional>
#include <string_view>

// The assertion that keeps the computer from idle sleep while an export job runs. A desktop
// session on Linux offers nothing of the kind to a plain process without its session bus, so
// this layer holds no assertion: creating one always fails, and the job runs all the same, as
// it does wherever the assertion cannot be had. This is the one place that says so.

using PowerAssertionId = unsigned;

// No assertion is created here: the answer is always none.
std::optional<PowerAssertionId> createNoIdleSleepAssertion(std::string_view name);
void releasePowerAssertion(PowerAssertionId id);
