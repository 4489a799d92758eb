/*
 * Gives argv's words unchanged, program name included.
 */
#include "src/main/process_arguments.hpp"

namespace quenlar {

std::vector<std::string> process_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quenlar
