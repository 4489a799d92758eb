#include "vt/src/imgfmt/fuzz.hpp"

#include "vt/src/imgfmt/gif.hpp"
#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/imgfmt/jpeg.hpp"
#include "vt/src/imgfmt/png.hpp"
#include "vt/src/imgfmt/zlib_inflate.hpp"

namespace quenlar::imgfmt {

void fuzz_one(std::string_view bytes) {
  (void)probe_image_size(bytes);
  (void)decode_image_file(bytes);
  // The format decoders directly too, whatever the first bytes say.
  (void)png_read_size(bytes);
  (void)png_decode(bytes);
  (void)jpeg_read_size(bytes);
  (void)jpeg_decode(bytes);
  (void)gif_decode(bytes);
  (void)inflate_zlib(bytes);
}

}  // namespace quenlar::imgfmt
