#include "src/detach/forward_lines.hpp"

#include <array>
#include <string_view>

#include "src/common/handle_io.hpp"

namespace quenlar {
namespace {

// Size of one read from the pipe; a longer line is collected across reads.
constexpr std::size_t kReadBufferBytes = 8192;

}  // namespace

void forward_child_lines(const ChildOutputQueue::Sender& sender, UniqueHandle pipe,
                         WrapLine wrap) {
  std::array<char, kReadBufferBytes> buffer{};
  std::string line;
  bool receiver_here = true;
  bool end_of_file = false;
  while (receiver_here) {
    const auto got = read_some(pipe.get(), buffer);
    end_of_file = got && *got == 0;
    if (!got || *got == 0) break;
    std::string_view chunk(buffer.data(), *got);
    while (receiver_here && !chunk.empty()) {
      const auto feed = chunk.find('\n');
      if (feed == std::string_view::npos) {
        line.append(chunk);
        break;
      }
      line.append(chunk.substr(0, feed + 1));
      chunk.remove_prefix(feed + 1);
      receiver_here = sender.send(wrap(std::move(line)));
      line.clear();
    }
  }
  // The last bytes before end of file are a line of their own; after a read
  // error the partial line is dropped.
  if (receiver_here && end_of_file && !line.empty()) receiver_here = sender.send(wrap(std::move(line)));
  sender.send(ChildOutput::finished());
}

}  // namespace quenlar
