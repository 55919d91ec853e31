#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"

// The error a deconvolution reports when the source is empty or memory or a thread cannot be
// had.
inline constexpr int64_t kRlMemoryAllocationError = status_code(kResampleMemoryError);

// Richardson-Lucy deconvolution of a plane of floats by a `kernel_height` x `kernel_width`
// point-spread kernel (odd sizes, row after row) for `iterations` steps, the plane's edges
// extended by repeating their pixels. The plane is cut into overlapping tiles of about
// 240 x 240 pixels that worker threads take in turn; each tile's margin covers everything
// its interior depends on, so the result is the same for any tiling and thread count.
// `destination` receives as many rows and columns as `source` has; the two must not overlap.
// Returns 0, or kRlMemoryAllocationError with the destination untouched or, when memory ran
// out while tiles ran, holding only the tiles that finished.
int64_t rl_deconvolve_tiled(const ImageBuffer& source, const ImageBuffer& destination,
                            const float* kernel, uint32_t kernel_height, uint32_t kernel_width,
                            uint32_t iterations);

// The margin of the tiles for a kernel and iteration count: each step reaches twice the
// kernel's radius further (blur, then its adjoint), and never less than the kernel's size
// plus the iterations plus one.
uint32_t rl_tile_margin(uint32_t kernel_height, uint32_t kernel_width, uint32_t iterations);

// A tile's interior: its top-left corner in the plane and its size.
struct RlTile {
  int64_t x, y, w, h;
};

// The tiles of a width x height plane whose tiles carry `margin` on every side: sides near
// 240 pixels (margins included) shaped by the plane's aspect, shrunk where that leaves a thin
// last column or row of tiles; column by column, each column top to bottom.
std::vector<RlTile> rl_plan_tiles(int64_t width, int64_t height, int64_t margin);
