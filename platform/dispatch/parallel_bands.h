#pragma once

#include <cstdint>
#include <functional>

namespace dispatch {

// Runs band(0) .. band(count - 1) and returns when all have ended. Bands 0 to count - 2 go
// to the shared pool, the last runs on the calling thread, which then also takes any band
// the pool has not started yet; so a band may itself call parallel_bands without
// deadlock, however busy the pool is. After a band throws, bands not yet started are
// skipped, and once every started band has ended the first exception is rethrown.
void parallel_bands(int64_t count, const std::function<void(int64_t band)>& band);

}  // namespace dispatch
