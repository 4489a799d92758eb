/*
 * Starts a detached std::thread for the body and turns the std::system_error of a failed start
 * into false.
 */
#include "src/detach/plain_thread.hpp"

#include <system_error>
#include <thread>

namespace quenlar {

bool start_plain_thread(std::move_only_function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace quenlar
