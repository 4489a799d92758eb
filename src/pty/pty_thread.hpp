#pragma once
// Starting one of a Pty's threads, with the system's refusal as an error.

#include <system_error>
#include <thread>
#include <utility>

#include "src/common/error.hpp"

namespace quenlar {

template <class Body>
Result<std::thread> start_pty_thread(Body body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return fail(Error::from_errno(error.code().value()));
  }
}

}  // namespace quenlar
