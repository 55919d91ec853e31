#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/subset_groups.h"

// The panes of the copy-subset dialog, in its order.
enum class SubsetPane : uint8_t { Exp, Color, Mono, Curves, Detail, Lens, Out };
inline constexpr size_t kSubsetPaneCount = 7;

// An item box of the copy-subset dialog: its outlet name (without the sheet's "SP" suffix),
// pane, the groups it copies, and the box it comes after on its pane (none for the pane's
// first). A box with no outlet is no box.
struct SubsetBox {
  std::string_view outlet;
  SubsetPane pane = SubsetPane::Exp;
  SubsetBits groups;
  std::string_view follows;
};
