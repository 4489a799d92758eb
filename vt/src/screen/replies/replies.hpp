#pragma once
// The answers to the DCS requests, built whole so the caller appends each at
// once.

#include <string>
#include <string_view>

#include "vt/src/screen/screen.hpp"

namespace quenlar {

// DECRQSS (DCS $ q Pt ST): the one answer for the setting Pt.
std::string decrqss_answer(const Screen& screen, std::string_view request);

// XTGETTCAP (DCS + q Pt ST): one answer per non-empty ";"-separated segment,
// in order, concatenated.
std::string xtgettcap_answer(std::string_view request);

}  // namespace quenlar
