#pragma once
// OSC 1337 inline files: File=, MultipartFile=, FilePart= and FileEnd.

#include <string_view>

namespace quenlar {

class Screen;

// Handles the payload of one OSC 1337 (everything after "1337;").
void osc_inline_file(Screen& screen, std::string_view payload);

}  // namespace quenlar
