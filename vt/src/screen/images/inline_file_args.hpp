#pragma once
// The arguments of an inline file transfer ("File=" and "MultipartFile="):
// "key=value" items separated by ";".

#include <string_view>

#include "vt/src/screen/images/image_types.hpp"

namespace quenlar {

// Reads width, height, inline and preserveAspectRatio (keys exact, case
// included; later items win); other keys are passed over.
FileArgs parse_file_args(std::string_view text);

// "auto", "<n>px", "<n>%" or "<n>" cells, where n is a signed 32-bit decimal
// with an optional sign; pixels and cells below 0 become 0, percentages are
// limited to 0 to 1000. Any other text is Auto.
ImageDimension parse_image_dimension(std::string_view text);

}  // namespace quenlar
