#pragma once
// A queue of plain rows in one ring of slots: appending and dropping the
// oldest move a row handle and nothing else, and clearing keeps the slots,
// so a history that takes and drops a row on every scrolled line allocates
// nothing for its bookkeeping once it has grown.

#include <cstddef>
#include <utility>
#include <vector>

#include "vt/src/screen/grid/row.hpp"

namespace quenlar {

class RowRing {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  Row& operator[](std::size_t i) { return slots_[(head_ + i) & mask_]; }
  const Row& operator[](std::size_t i) const { return slots_[(head_ + i) & mask_]; }
  Row& front() { return slots_[head_]; }
  Row& back() { return (*this)[count_ - 1]; }
  const Row& back() const { return (*this)[count_ - 1]; }

  void push_back(Row&& row) {
    if (count_ == slots_.size()) grow();
    (*this)[count_] = std::move(row);
    ++count_;
  }
  // The oldest row leaves; its slot keeps no storage.
  void pop_front() {
    release(slots_[head_]);
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  void clear() {
    for (std::size_t i = 0; i < count_; ++i) release((*this)[i]);
    head_ = 0;
    count_ = 0;
  }
  // Gives back the slots beyond what the rows need, once most of them are
  // unused (after the rows were packed).
  void shrink() {
    if (slots_.size() <= kFirstSlots || count_ * 8 > slots_.size()) return;
    std::size_t n = kFirstSlots;
    while (n < count_ * 2) n *= 2;
    resize_slots(n);
  }

  template <typename F>
  void for_each(F&& f) {
    for (std::size_t i = 0; i < count_; ++i) f((*this)[i]);
  }
  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < count_; ++i) f((*this)[i]);
  }

  std::size_t slots() const { return slots_.size(); }

 private:
  static constexpr std::size_t kFirstSlots = 16;

  // A slot that holds no storage (a row moved out of it, a blank row) has
  // nothing to let go of.
  static void release(Row& slot) {
    if (slot.data() != nullptr) slot.release_storage();
  }

  void grow() { resize_slots(slots_.empty() ? kFirstSlots : 2 * slots_.size()); }
  void resize_slots(std::size_t n) {
    std::vector<Row> fresh(n);
    for (std::size_t i = 0; i < count_; ++i) fresh[i] = std::move((*this)[i]);
    slots_ = std::move(fresh);
    head_ = 0;
    mask_ = n - 1;
  }

  std::vector<Row> slots_;  // a power of two of them
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace quenlar
