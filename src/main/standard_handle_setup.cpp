/*
 * Gives the error a run reports when it finds standard output closed.
 */
#include "src/main/standard_handle_setup.hpp"

namespace quenlar {

Error closed_output_error() {
  return Error("standard output is closed").context("writing VIVO CONNECT");
}

}  // namespace quenlar
