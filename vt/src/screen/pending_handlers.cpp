// Handlers whose families are not written yet. Each consumes its sequence
// (the parser has already collected and will clear the buffers) and does
// nothing else. A family's block leaves this file when its own file lands.

#include "vt/src/screen/screen.hpp"

namespace quenlar {


}  // namespace quenlar
