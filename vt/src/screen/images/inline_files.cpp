// OSC 1337 inline files: a whole file in one File=, or a transfer in parts
// (MultipartFile=, FilePart=..., FileEnd). Only inline images are shown;
// downloads are passed over.

#include "vt/src/screen/images/inline_files.hpp"

#include "vt/src/screen/images/inline_file_args.hpp"
#include "vt/src/screen/screen.hpp"
#include "vt/src/text/base64_lenient.hpp"

namespace quenlar {
namespace {

// The most a transfer in parts collects; parts past it are dropped.
constexpr std::size_t kMultipartLimit = 8 * 1024 * 1024;

constexpr std::string_view kFile = "File=";
constexpr std::string_view kFileEnd = "FileEnd";
constexpr std::string_view kMultipartFile = "MultipartFile=";
constexpr std::string_view kFilePart = "FilePart=";

// Empties the collected parts and gives their memory back: nothing reads
// them once the transfer is over or abandoned.
void drop_parts(Images& images) { std::string().swap(images.multipart_data); }

void show_file(Screen& screen, std::string_view base64, const FileArgs& args) {
  const auto bytes = base64_decode(base64);
  if (bytes) screen.place_inline_file_image(*bytes, args);
}

}  // namespace

void osc_inline_file(Screen& screen, std::string_view payload) {
  Images& images = screen.images;
  if (payload.starts_with(kFile)) {
    const std::string_view rest = payload.substr(kFile.size());
    const std::size_t colon = rest.find(':');
    const std::string_view arg_text = rest.substr(0, colon);
    const std::string_view data = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    const FileArgs args = parse_file_args(arg_text);
    if (images.multipart_active) drop_parts(images);
    images.multipart_active = false;
    if (args.inline_image) show_file(screen, data, args);
  } else if (payload == kFileEnd) {
    if (!images.multipart_active) return;
    const std::string data = std::move(images.multipart_data);
    drop_parts(images);
    images.multipart_active = false;
    show_file(screen, data, images.multipart_args);
  } else if (payload.starts_with(kMultipartFile)) {
    images.multipart_args = parse_file_args(payload.substr(kMultipartFile.size()));
    drop_parts(images);
    images.multipart_active = images.multipart_args.inline_image;
  } else if (payload.starts_with(kFilePart)) {
    const std::string_view part = payload.substr(kFilePart.size());
    if (images.multipart_active && images.multipart_data.size() + part.size() <= kMultipartLimit) {
      images.multipart_data.append(part);
    }
  }
}

}  // namespace quenlar
