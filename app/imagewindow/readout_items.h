#pragma once

// Which pixel readouts the window's toolbar carries; only those are computed and filled.
struct ReadoutItems {
  bool rgb = false;
  bool lab = false;
  bool xyz = false;
  bool position = false;
  bool operator==(const ReadoutItems&) const = default;
};
