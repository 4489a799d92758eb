#pragma once
// History rows read for drawing: views of the rows that are plain, where they
// are, and of the packed ones, decoded into cells that this object holds. The
// views stay valid while this object lives (moving it keeps them valid) and
// the history is not changed.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

class DecodedRows {
 public:
  DecodedRows() = default;
  // Rows that are viewed where they are, nothing decoded.
  explicit DecodedRows(std::vector<RowView> views) : views_(std::move(views)) {}
  DecodedRows(DecodedRows&&) noexcept = default;
  DecodedRows& operator=(DecodedRows&&) noexcept = default;
  DecodedRows(const DecodedRows&) = delete;
  DecodedRows& operator=(const DecodedRows&) = delete;

  std::size_t size() const { return views_.size(); }
  bool empty() const { return views_.empty(); }
  const RowView& operator[](std::size_t i) const { return views_[i]; }
  const RowView& front() const { return views_.front(); }
  const RowView& back() const { return views_.back(); }
  std::span<const RowView> views() const { return views_; }
  operator std::span<const RowView>() const { return views_; }  // NOLINT: as a vector is a span

 private:
  friend class History;
  std::vector<RowView> views_;
  std::vector<Cell> cells_;  // the decoded rows' stored cells, one after another
  std::vector<Cell> fills_;  // one per decoded row
};

}  // namespace quenlar
