#pragma once
// Runs of cells with the same attributes: what a packed history row stores
// once per run.

#include "vt/src/screen/grid/cell.hpp"

namespace quenlar {

// Whether two cells have the same style and the same WidePad and Wrapped
// (whatever their characters and clusters).
inline bool same_attributes(const Cell& a, const Cell& b) {
  return a.style() == b.style() && a.layout_flags() == b.layout_flags();
}

}  // namespace quenlar
