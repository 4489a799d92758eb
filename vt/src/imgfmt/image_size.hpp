#pragma once
// The pixel size of an image, as a decoder reports it.

#include <cstdint>

namespace quenlar {

struct ImageSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

}  // namespace quenlar
