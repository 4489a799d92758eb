#pragma once
// Sole ownership of a system handle or socket: closed when the owner goes
// away.

#include <utility>

#include "src/common/native_handle.hpp"

namespace quenlar {

// Close what the system gave; one definition per platform. Errors are
// ignored: there is nothing left to do with the object.
void close_native_handle(NativeHandle handle);
void close_native_socket(NativeSocket socket);

template <class Native, Native kNone, bool (*IsOpen)(Native), void (*Close)(Native)>
class UniqueNative {
 public:
  UniqueNative() = default;
  explicit UniqueNative(Native value) : value_(value) {}
  UniqueNative(UniqueNative&& other) noexcept : value_(other.release()) {}
  UniqueNative& operator=(UniqueNative&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueNative(const UniqueNative&) = delete;
  UniqueNative& operator=(const UniqueNative&) = delete;
  ~UniqueNative() { reset(); }

  Native get() const { return value_; }
  bool valid() const { return IsOpen(value_); }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  Native release() { return std::exchange(value_, kNone); }
  void reset(Native value = kNone) {
    if (IsOpen(value_)) Close(value_);
    value_ = value;
  }

 private:
  Native value_ = kNone;
};

using UniqueHandle = UniqueNative<NativeHandle, kNoHandle, is_open_handle, close_native_handle>;
using UniqueSocket = UniqueNative<NativeSocket, kNoSocket, is_open_socket, close_native_socket>;

}  // namespace quenlar
