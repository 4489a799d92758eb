#pragma once
// JPEG through libjpeg-turbo, with no message ever printed. Every warning of
// the library (a truncated file, corrupt entropy data, a bad marker) counts
// as a failure, so only data the library reads cleanly gives a result.

#include <optional>
#include <string_view>

#include "vt/src/imgfmt/image_size.hpp"

namespace quenlar {

// The size from the frame header (every marker up to the first scan is read
// and checked); none for data the library cannot read.
std::optional<ImageSize> jpeg_read_size(std::string_view bytes);

// Decodes the whole image as 8-bit grey or 24-bit RGB, within a memory limit
// and a bound on the number of scans, and gives the size. Other colour spaces
// (CMYK and YCCK among them) and sides outside 1 to 4096 fail. The pixels are
// not kept.
std::optional<ImageSize> jpeg_decode(std::string_view bytes);

}  // namespace quenlar
