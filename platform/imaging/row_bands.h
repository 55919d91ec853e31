#pragma once

#include <cstdint>
#include <functional>

// Runs work(begin, end) over bands of rows [0, rows) on the shared pool, the last band on the
// calling thread. Callers compute every row from inputs no band writes, so the result is the
// same whatever the number of bands. Rethrows the first exception of a band.
void for_each_row_band(int64_t rows, const std::function<void(int64_t begin, int64_t end)>& work);
