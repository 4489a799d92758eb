#pragma once
// The end-to-end differential entry: the session an input describes
// (fuzz/src/e2e_session.hpp gives the input's layout), with each server
// message read and applied to client Screens that must then show what the
// host shows. A divergence goes through check(), so it ends the process as a
// fuzzer expects of a crash.

#include <string_view>

namespace quenlar::fuzz {

void fuzz_one_e2e(std::string_view bytes);

}  // namespace quenlar::fuzz
