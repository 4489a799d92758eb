// Kitty graphics commands (APC G): chunked transmissions, transmit and
// display, display of a stored image, deletion and queries. Only the pixel
// size of an image matters here, to reserve its cells on the grid; no pixel
// is kept and no command is ever answered.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vt/src/imgfmt/image_file.hpp"
#include "vt/src/kitty/kitty_command.hpp"
#include "vt/src/kitty/kitty_pixels.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar {
namespace {

// The most a chunked transmission collects; later chunks are dropped.
constexpr std::size_t kKittyChunkLimit = 8 * 1024 * 1024;
// A buffer that grew past this is given back once its transmission is done,
// so one large image does not hold memory for the rest of the session.
constexpr std::size_t kKeptChunkCapacity = 64 * 1024;

constexpr char kDirectMedium = 'd';

bool transmits(const KittyCommand& c) { return c.action == 't' || c.action == 'T'; }

// Only a transmission of direct data reads its payload; for every other
// command the collected chunks would be data that nothing reads.
bool reads_payload(const KittyCommand& c) { return transmits(c) && c.medium == kDirectMedium; }

void release(std::string& buffer) {
  if (buffer.capacity() > kKeptChunkCapacity) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

std::int32_t as_i32(std::uint32_t v) { return static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX)); }

// An encoded file decoded in full, so that data the decoders cannot read
// fails; its pixels count against the chunk's decoding work.
std::optional<ImageSize> decoded_file_size(Screen& screen, std::string_view file) {
  const auto header = probe_image_size(file);
  if (!header) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t(header->width) * std::uint64_t(header->height);
  if (!screen.images.chunk_work.spend_pixels(pixels)) return std::nullopt;
  return decode_image_file(file);
}

void transmit(Screen& screen, const KittyCommand& c, std::string_view text) {
  // Files, temporary files and shared memory name something outside the
  // shell's output: never read.
  if (c.medium != kDirectMedium) return;
  const bool display = c.action == 'T' && !c.placeholder;
  // Neither stored nor shown: nothing would change.
  if (!display && c.image_id == 0) return;
  const bool move_cursor = !c.cursor_policy;
  std::optional<ImageSize> size;
  if (c.format == kKittyFormatFile) {
    auto file = decode_kitty_payload(c, text);
    if (!file) return;
    // A file shown once is placed by its header size alone.
    if (display && c.image_id == 0) {
      if (const auto header = probe_image_size(*file)) {
        const std::uint32_t g = screen.place_image({}, header->width, header->height, 0, as_i32(c.columns),
                                                   as_i32(c.rows), move_cursor);
        if (g != 0) screen.images.image_files.push_back(ImageFile{std::move(*file), g, ImageFile::Kind::EncodedFile});
        return;
      }
    }
    size = decoded_file_size(screen, *file);
  } else {
    // Raw pixels: only their number is read.
    const auto length = kitty_payload_length(c, text);
    if (!length) return;
    size = kitty_raw_image_size(c, *length);
  }
  if (!size) return;
  if (c.image_id != 0) {
    screen.images.kitty_images.put(c.image_id, KittyImage{static_cast<std::uint32_t>(size->width),
                                                          static_cast<std::uint32_t>(size->height), c.columns,
                                                          c.rows});
  }
  if (display) {
    screen.place_image({}, size->width, size->height, c.image_id, as_i32(c.columns), as_i32(c.rows), move_cursor);
  }
}

void display_stored(Screen& screen, const KittyCommand& c) {
  const KittyImage* image = screen.images.kitty_images.find(c.image_id);
  if (image == nullptr) return;
  screen.place_image({}, as_i32(image->pixel_width), as_i32(image->pixel_height), c.image_id, as_i32(c.columns),
                     as_i32(c.rows), !c.cursor_policy);
}

template <typename Pred>
void remove_placements(Screen& screen, Pred pred) {
  auto& list = screen.images.placements;
  list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

void delete_images(Screen& screen, const KittyCommand& c) {
  switch (c.delete_target) {
    case 'a':
    case 'A':
      screen.images.placements.clear();
      if (c.delete_target == 'A') screen.images.kitty_images.clear();
      break;
    case 'c':
    case 'C': {
      const std::int64_t row = screen.cursor.cursor_row;
      remove_placements(screen, [row](const ImagePlacement& p) {
        return p.row <= row && row < std::int64_t{p.row} + p.rows;
      });
      break;
    }
    case 'i':
    case 'I':
      remove_placements(screen, [&c](const ImagePlacement& p) { return p.image_number == c.image_id; });
      if (c.delete_target == 'I') screen.images.kitty_images.erase(c.image_id);
      break;
    default:
      break;
  }
}

void execute(Screen& screen, const KittyCommand& c, std::string_view payload) {
  switch (c.action) {
    case 't':
    case 'T': transmit(screen, c, payload); break;
    case 'p': display_stored(screen, c); break;
    case 'd': delete_images(screen, c); break;
    default: break;  // "q" and unknown actions: nothing, and no answer
  }
}

void collect(Images& images, std::string_view payload) {
  if (!reads_payload(images.kitty_command)) return;
  if (images.kitty_chunks.size() + payload.size() > kKittyChunkLimit) return;
  images.kitty_chunks.append(payload);
}

}  // namespace

void Screen::handle_kitty_graphics() {
  const KittyCommandText text = split_kitty_command(parser.string_buffer);
  const KittyCommand command = parse_kitty_keys(text.keys);
  if (images.kitty_chunking) {
    // A continuation: only its payload and its "m" count.
    collect(images, text.payload);
    if (command.more) return;
    const std::string data = std::move(images.kitty_chunks);
    release(images.kitty_chunks);
    images.kitty_chunking = false;
    execute(*this, images.kitty_command, data);
    return;
  }
  images.kitty_command = command;
  release(images.kitty_chunks);
  if (command.more) {
    images.kitty_chunking = true;
    collect(images, text.payload);
    return;
  }
  // A single command runs on its own payload; nothing needs collecting.
  if (text.payload.size() <= kKittyChunkLimit) {
    execute(*this, command, text.payload);
  } else {
    execute(*this, command, {});
  }
}

// The screen here always carries an identity, and with one no command is
// answered, whatever its quiet setting.
void Screen::kitty_graphics_reply(const KittyCommand&, bool, std::string_view) {}

}  // namespace quenlar
