#pragma once
// The style ids of the pens printed with last, so that a pen that comes back
// (a colour and the reset after it, a few colours taking turns) is not looked
// up in the style table again. Direct-mapped by a hash of the pen; the ids it
// holds count as held in a collection.

#include <array>
#include <cstddef>
#include <cstdint>

#include "vt/src/screen/grid/style_table.hpp"

namespace quenlar {

class PenCache {
 public:
  // Slots: more than the styles a colourful program takes turns with.
  static constexpr std::size_t kSlots = 32;

  // The id cached for the pen of these fields, or kNoId. The pen comes field
  // by field: a record built from its fields for the comparison would have
  // to wait for its stores.
  static constexpr StyleId kNoId = 0xFFFFFFFF;
  StyleId find(CellColor fg, CellColor bg, CellColor ul_color, std::uint32_t link, CellFlags flags,
               UnderlineStyle ul_style) const {
    const Slot& slot = slots_[slot_of(fg, bg, ul_color, link, flags, ul_style)];
    const Style& p = slot.pen;
    return slot.id != kNoId && p.fg == fg && p.bg == bg && p.ul_color == ul_color && p.link == link &&
                   p.flags == flags && p.ul_style == ul_style
               ? slot.id
               : kNoId;
  }
  void insert(const Style& pen, StyleId id) {
    slots_[slot_of(pen.fg, pen.bg, pen.ul_color, pen.link, pen.flags, pen.ul_style)] = Slot{pen, id};
  }
  void clear() { slots_.fill(Slot{}); }
  void mark(StyleMarks& marks) const {
    for (const Slot& slot : slots_) {
      if (slot.id != kNoId) marks.mark(slot.id);
    }
  }

 private:
  struct Slot {
    Style pen{};
    StyleId id = kNoId;
  };
  static std::size_t slot_of(CellColor fg, CellColor bg, CellColor ul_color, std::uint32_t link, CellFlags flags,
                             UnderlineStyle ul_style) {
    std::uint32_t h = static_cast<std::uint32_t>(fg) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(bg) * 0x85EBCA77u;
    h ^= (static_cast<std::uint32_t>(ul_color) ^ link) * 0xC2B2AE3Du;
    h ^= (std::uint32_t{flags} << 3 | static_cast<std::uint32_t>(ul_style)) * 0x27D4EB2Fu;
    return (h >> 27) % kSlots;
  }

  std::array<Slot, kSlots> slots_{};
};

}  // namespace quenlar
