#pragma once
// The rows whose soft wrap the client may lack, numbered as the client's rows
// stand at the point the stream has reached. Autowrap carries a wrap to the
// client only where the cursor can continue on the row below: never on the
// bottom row of the scroll region (there it scrolls instead) nor on the last
// row, so the client lacks the wraps the host had on those two rows. Line
// feeds move them up with the rest of the client's screen; a row written
// again there gets its wrap back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlar::diff {

class MissingWraps {
 public:
  void add(std::int32_t row) {
    if (row < 0 || contains(static_cast<std::size_t>(row)) || count_ == rows_.size()) return;
    rows_[count_++] = row;
  }
  // n line feeds at the bottom of a full-screen region: each row moves up n,
  // and rows that leave the top are gone from the screen.
  void scroll_up(std::uint64_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      if (static_cast<std::uint64_t>(rows_[i]) >= n) rows_[kept++] = rows_[i] - static_cast<std::int32_t>(n);
    }
    count_ = kept;
  }
  bool contains(std::size_t row) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (static_cast<std::size_t>(rows_[i]) == row) return true;
    }
    return false;
  }
  std::span<const std::int32_t> rows() const { return {rows_.data(), count_}; }

 private:
  // The region's bottom row and the last row of the screen.
  std::array<std::int32_t, 2> rows_{};
  std::size_t count_ = 0;
};

}  // namespace quenlar::diff
