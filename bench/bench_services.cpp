/*
 * Fills the preference store with the registered defaults and builds the internal profile during
 * construction, before either can be requested.
 */
#include "bench/bench_services.h"

#include "app/launch/app_startup.h"
#include "color/icc_builders.h"

namespace bench {

BenchServices::BenchServices(const std::filesystem::path& preferences) : defaults_(preferences) {
  defaults_.register_defaults(registeredPreferenceDefaults());
  create_internal_rgb_profile_gamma(&internal_, 0, 1.0f);
}

}  // namespace bench
