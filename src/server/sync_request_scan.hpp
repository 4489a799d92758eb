#pragma once
// Whether shell output sets private mode 2026 (synchronized output), asked
// before the output is fed so that pending changes can go out as a frame
// first. The bytes are read the way the emulator reads a control sequence:
// CSI ? Pm h sets every mode of its list. Inside the sequence C0 controls
// are passed over, CAN and SUB cancel it and ESC starts a new one; in the
// list every byte other than a digit or ";" is passed over without ending
// the number. ESC [ opens a control sequence from any state, also inside a
// string, so plain text and the payloads of other sequences need no more
// than a search for ESC. The scanner keeps its place across chunks, so a
// sequence split anywhere counts in the chunk that completes it.

#include <cstdint>
#include <string_view>

namespace quenlar {

class SyncRequestScanner {
 public:
  // Whether a set of mode 2026 completes within these bytes, which follow
  // every byte scanned before.
  bool sets_sync_output(std::string_view bytes);

 private:
  enum class Phase : std::uint8_t {
    Text,         // outside a control sequence
    Escape,       // after ESC
    CsiStart,     // after ESC [, no parameter byte yet
    PrivateList,  // in CSI ? ...
    OtherCsi,     // in a control sequence that is not private
  };

  // One byte inside an escape or control sequence; true when it completes a
  // set of mode 2026.
  bool step(unsigned char byte);

  Phase phase_ = Phase::Text;
  std::uint32_t value_ = 0;     // the list's number being read
  bool list_has_mode_ = false;  // a finished number of the list was 2026
};

}  // namespace quenlar
