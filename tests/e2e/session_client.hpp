#pragma once
// A test client for the running server over loopback UDP. It seals and opens
// datagrams with OpenSSL directly (AES-128-OCB, 12-byte nonce of four zero
// bytes and the nonce tail, 16-byte tag), keeps the server's states by
// number as Screens of our own emulator, acknowledges what it holds, and
// sends its own states (keystrokes, sizes) until the server acknowledges
// them. It checks what the server sends as it goes (server_wire_check.hpp),
// and can lose a share of the datagrams of both directions, as a lossy
// network would. Every wait has a deadline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "src/common/unique_fd.hpp"
#include "tests/e2e/server_wire_check.hpp"
#include "vivo-core/src/base64.hpp"
#include "vivo-core/src/compression.hpp"
#include "vivo-core/src/fragments.hpp"
#include "vivo-core/src/wire/instruction.hpp"
#include "vivo-core/src/wire/protobuf_reader.hpp"
#include "vivo-core/src/wire/protobuf_writer.hpp"
#include "vt/src/screen/screen.hpp"

namespace quenlar::e2e {

// The key's 16 bytes from the announced text (unpadded base64).
inline std::string key_bytes(std::string_view text) {
  return base64_decode_strict_unpadded(text).value_or(std::string());
}

// One direction-tagged datagram sealed with the key.
inline std::string seal(const std::string& key, bool from_server, std::uint64_t seq,
                        std::string_view plaintext) {
  const std::uint64_t tail = (from_server ? (std::uint64_t{1} << 63) : 0) | seq;
  unsigned char nonce[12] = {};
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<unsigned char>(tail >> (56 - 8 * i));
  std::string out(reinterpret_cast<const char*>(nonce + 4), 8);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                     EVP_CIPHER_CTX_free);
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ocb(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, nullptr);
  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()), nonce);
  std::string body(plaintext.size() + 16, '\0');
  int length = 0;
  EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &length,
                    reinterpret_cast<const unsigned char*>(plaintext.data()),
                    static_cast<int>(plaintext.size()));
  int final_length = 0;
  EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(body.data()) + length,
                      &final_length);
  const std::size_t sealed = static_cast<std::size_t>(length + final_length);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, body.data() + sealed);
  body.resize(sealed + 16);
  return out + body;
}

struct Opened {
  bool from_server = false;
  std::uint64_t seq = 0;
  std::string plaintext;
};

inline std::optional<Opened> open_sealed(const std::string& key, std::string_view datagram) {
  if (datagram.size() < 8 + 16) return std::nullopt;
  unsigned char nonce[12] = {};
  std::uint64_t tail = 0;
  for (int i = 0; i < 8; ++i) {
    nonce[4 + i] = static_cast<unsigned char>(datagram[static_cast<std::size_t>(i)]);
    tail = (tail << 8) | nonce[4 + i];
  }
  const std::string_view body = datagram.substr(8, datagram.size() - 8 - 16);
  std::string tag(datagram.substr(datagram.size() - 16));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                     EVP_CIPHER_CTX_free);
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ocb(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data());
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()), nonce);
  Opened opened;
  opened.plaintext.resize(body.size() + 16);
  int length = 0;
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(opened.plaintext.data()),
                        &length, reinterpret_cast<const unsigned char*>(body.data()),
                        static_cast<int>(body.size())) != 1) {
    return std::nullopt;
  }
  int final_length = 0;
  if (EVP_DecryptFinal_ex(ctx.get(),
                          reinterpret_cast<unsigned char*>(opened.plaintext.data()) + length,
                          &final_length) != 1) {
    return std::nullopt;
  }
  opened.plaintext.resize(static_cast<std::size_t>(length + final_length));
  opened.from_server = (tail >> 63) != 0;
  opened.seq = tail & ~(std::uint64_t{1} << 63);
  return opened;
}

// UserMessage pieces as the client writes them.
inline std::string user_instruction(std::uint32_t field, const std::string& body) {
  std::string inner;
  protobuf::append_bytes_field(inner, field, body);
  std::string out;
  protobuf::append_bytes_field(out, 1, inner);
  return out;
}
inline std::string keystroke(const std::string& keys) {
  std::string body;
  protobuf::append_bytes_field(body, 4, keys);
  return user_instruction(2, body);
}
inline std::string resize_to(std::uint64_t width, std::uint64_t height) {
  std::string body;
  protobuf::append_varint_field(body, 5, width);
  protobuf::append_varint_field(body, 6, height);
  return user_instruction(3, body);
}

// What one ServerMessage carried.
struct ServerMessageParts {
  bool well_formed = true;  // every field and embedded message read whole
  std::string screen;  // every ScreenUpdate's bytes, in order
  std::optional<std::uint64_t> echoed;
  std::vector<std::string> capabilities;  // name, version, then the words
};

inline ServerMessageParts decode_server_message(std::string_view bytes) {
  ServerMessageParts parts;
  // The next field of the reader; none, and the message marked malformed,
  // when it cannot be read.
  const auto next = [&](protobuf::Reader& reader) -> std::optional<protobuf::Field> {
    auto field = reader.next();
    if (!field) {
      parts.well_formed = false;
      return std::nullopt;
    }
    return *field;
  };
  protobuf::Reader reader(bytes);
  while (!reader.at_end()) {
    const auto field = next(reader);
    if (!field) break;
    if (field->number != 1) continue;
    protobuf::Reader inner(field->bytes);
    while (!inner.at_end()) {
      const auto item = next(inner);
      if (!item) break;
      if (item->number == 2) {
        protobuf::Reader update(item->bytes);
        while (!update.at_end()) {
          const auto data = next(update);
          if (!data) break;
          if (data->number == 4) parts.screen.append(data->bytes);
        }
      } else if (item->number == 7) {
        protobuf::Reader echo(item->bytes);
        while (!echo.at_end()) {
          const auto num = next(echo);
          if (!num) break;
          if (num->number == 8) parts.echoed = num->varint;
        }
      } else if (item->number == 108) {
        protobuf::Reader caps(item->bytes);
        while (!caps.at_end()) {
          const auto word = next(caps);
          if (!word) break;
          parts.capabilities.emplace_back(word->bytes);
        }
      }
    }
  }
  return parts;
}

// A row of the screen as text, trailing blanks dropped.
inline std::string row_text(const Screen& screen, std::int32_t row) {
  std::string text;
  for (std::int32_t col = 0; col < screen.cols(); ++col) {
    const std::uint32_t ch = screen.base_char(screen.cell(row, col));
    if (ch == kWideTail) continue;
    if (ch < 0x80) {
      text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    } else {
      text += "?";
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline std::string screen_text(const Screen& screen) {
  std::string text;
  for (std::int32_t row = 0; row < screen.rows(); ++row) text += row_text(screen, row) + "\n";
  return text;
}

class SessionClient {
 public:
  using Clock = std::chrono::steady_clock;

  // The client's own terminal has the given size, the one it tells the
  // server.
  SessionClient(std::string key_text, std::uint16_t server_port, std::int32_t cols = 80,
                std::int32_t rows = 24)
      : key_(key_bytes(key_text)), start_(Clock::now()) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(server_port);
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rebind();
    screens_.emplace(0, Screen(cols, rows));
  }

  // A new socket on a new port: the client roams.
  void rebind() {
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local));
    if (receive_buffer_ > 0) {
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof(receive_buffer_));
    }
  }

  // The socket (and every later one) asks the kernel for a receive buffer of
  // this many bytes (it grants up to net.core.rmem_max), so a whole-screen
  // update of hundreds of datagrams at a wide window waits there while the
  // client applies the one before, instead of overflowing it.
  void set_receive_buffer(int bytes) {
    receive_buffer_ = bytes;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof(receive_buffer_));
  }

  // Screens from now on keep at most this many history rows. A benchmark's
  // client keeps none, so applying a state of a wide window costs a copy of
  // its grid alone and the client keeps up with the server.
  void limit_history(std::uint64_t rows) {
    for (auto& [num, screen] : screens_) screen.content.history_limit = rows;
  }

  // From now on the screen updates are applied but not kept for updates():
  // a long run at a wide window would keep gigabytes of them.
  void forget_updates() { keep_updates_ = false; }

  // From now on this share of the datagrams the client receives is dropped
  // unread, and the same share of those it would send is never sent, each
  // drawn from a generator of this seed.
  void lose_datagrams(double share, std::uint64_t seed) { loss_.emplace(share, seed); }

  // The client's own terminal takes a new size, as when the user's window
  // changes, and tells the server. The screens it holds start blank at that
  // size: the server draws its first state of the new size anew.
  void resize_window(std::int32_t cols, std::int32_t rows) {
    for (auto& [num, screen] : screens_) {
      const std::uint64_t history_limit = screen.content.history_limit;
      screen = Screen(cols, rows);
      screen.content.history_limit = history_limit;
    }
    send_input(resize_to(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows)));
  }

  // The next own state jumps this far ahead, as the numbering of a client
  // that attached anew.
  void jump_own_numbers(std::uint64_t by) { own_num_ += by; }

  // A new own state carrying the input (empty: the state number alone rises).
  void send_input(std::string user_message) {
    inputs_.emplace(++own_num_, std::move(user_message));
    send_now();
  }
  void begin_shutdown() {
    shutting_down_ = true;
    send_now();
  }

  // Receives, applies and acknowledges until the condition holds or the
  // deadline passes. Unacknowledged own states are sent again every 50 ms.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      if (ack_due_ || (own_pending() && now - last_send_ >= std::chrono::milliseconds(50)) ||
          now - last_send_ >= std::chrono::milliseconds(1000)) {
        send_now();
      }
      pollfd entry{socket_.get(), POLLIN, 0};
      ::poll(&entry, 1, 10);
      receive_all();
    }
    return true;
  }

  // Keeps answering the server (so its final exchange is acknowledged) until
  // `exited` gives the process's exit status, or the deadline passes.
  std::optional<int> answer_until_exit(const std::function<std::optional<int>()>& exited,
                                       std::chrono::milliseconds timeout) {
    std::optional<int> status;
    pump_until(
        [&] {
          status = exited();
          return status.has_value();
        },
        timeout);
    return status;
  }

  // Raw bytes to the server from this client's socket.
  void send_raw(std::string_view datagram) {
    ::sendto(socket_.get(), datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&server_), sizeof(server_));
  }
  // A datagram of this session under the client's direction, already sent
  // once, for replays.
  const std::vector<std::string>& sent_datagrams() const { return sent_; }

  const Screen& screen() const { return screens_.rbegin()->second; }
  std::uint64_t server_num() const { return screens_.rbegin()->first; }
  std::uint64_t own_num() const { return own_num_; }
  std::uint64_t own_acked() const { return own_acked_; }
  bool saw_shutdown() const { return saw_shutdown_; }
  // The screen of the shutdown state, the last one the server shows, once
  // it came.
  const std::optional<Screen>& shutdown_screen() const { return shutdown_screen_; }
  std::uint64_t datagrams_received() const { return received_; }
  // Datagrams lost on purpose (lose_datagrams), received and to be sent.
  std::uint64_t datagrams_dropped_in() const { return loss_ ? loss_->dropped_in : 0; }
  std::uint64_t datagrams_dropped_out() const { return loss_ ? loss_->dropped_out : 0; }
  // What the client found wrong in what the server sent.
  const ServerWireCheck& wire_check() const { return wire_check_; }
  std::optional<std::uint64_t> last_echo() const { return last_echo_; }
  // Capabilities of every message, in arrival order.
  const std::vector<std::vector<std::string>>& capabilities() const { return capabilities_; }
  // Every ScreenUpdate applied, in order.
  const std::vector<std::string>& updates() const { return updates_; }

 private:
  struct DatagramLoss {
    DatagramLoss(double share, std::uint64_t seed) : random(seed), lose(share) {}
    std::mt19937_64 random;
    std::bernoulli_distribution lose;
    std::uint64_t dropped_in = 0;
    std::uint64_t dropped_out = 0;
  };

  bool own_pending() const { return shutting_down_ ? !shutdown_acked_ : own_num_ > own_acked_; }

  void send_now() {
    Instruction instruction;
    instruction.protocol_version = kProtocolVersion;
    instruction.old_num = own_acked_;
    instruction.throwaway_num = own_acked_;
    instruction.new_num = shutting_down_ ? kShutdownNum : own_num_;
    instruction.ack_num = saw_shutdown_ ? kShutdownNum : server_num();
    acknowledged_ = std::max(acknowledged_, server_num());
    std::string diff;
    for (const auto& [num, input] : inputs_) {
      if (num > own_acked_) diff += input;
    }
    if (!diff.empty()) instruction.diff = diff;
    const auto ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    for (const Fragment& fragment :
         split_into_fragments(++fragment_id_, kFragmentSize,
                              compress_once(instruction.encode_to_vec()))) {
      std::string plaintext;
      plaintext.push_back(static_cast<char>((ms >> 8) & 0xFF));
      plaintext.push_back(static_cast<char>(ms & 0xFF));
      plaintext.push_back(static_cast<char>(0xFF));  // no timestamp reply
      plaintext.push_back(static_cast<char>(0xFF));
      fragment.append_wire_form(plaintext);
      sent_.push_back(seal(key_, false, next_seq_++, plaintext));
      if (loss_ && loss_->lose(loss_->random)) {
        ++loss_->dropped_out;
      } else {
        send_raw(sent_.back());
      }
    }
    ack_due_ = false;
    last_send_ = Clock::now();
  }

  void receive_all() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(socket_.get(), buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      if (loss_ && loss_->lose(loss_->random)) {
        ++loss_->dropped_in;
        continue;
      }
      ++received_;
      const auto opened =
          open_sealed(key_, std::string_view(buffer, static_cast<std::size_t>(got)));
      if (!opened) {
        wire_check_.unopened(static_cast<std::size_t>(got));
        continue;
      }
      if (!wire_check_.opened(opened->from_server, opened->seq, opened->plaintext.size())) continue;
      const std::string_view payload = std::string_view(opened->plaintext).substr(4);
      const bool completes = wire_check_.fragment(payload);
      // A later copy of a fragment of the instruction taken in last is that
      // same instruction again: only its acknowledgement is due. Assembling
      // it anew would inflate and decode the whole of it once per copy,
      // which at a large window keeps the client from ever catching up.
      const std::optional<std::uint64_t> id = fragment_id_of(payload);
      if (id && id == applied_id_) {
        ack_due_ = true;
        continue;
      }
      const auto instruction = reassembly_.add(payload);
      if (!instruction) {
        if (completes) wire_check_.undecodable();
        continue;
      }
      applied_id_ = id;
      wire_check_.instruction(*instruction, own_num_, acknowledged_);
      apply(*instruction);
    }
  }

  void apply(const Instruction& instruction) {
    if (instruction.ack_num) {
      if (*instruction.ack_num == kShutdownNum) {
        if (shutting_down_) shutdown_acked_ = true;
      } else if (*instruction.ack_num > own_acked_) {
        own_acked_ = *instruction.ack_num;
        inputs_.erase(inputs_.begin(), inputs_.upper_bound(own_acked_));
      }
    }
    if (!instruction.new_num || !instruction.old_num) return;
    ack_due_ = true;
    const std::uint64_t new_num = *instruction.new_num;
    const auto base = screens_.find(*instruction.old_num);
    if (new_num == kShutdownNum) {
      saw_shutdown_ = true;
      if (!shutdown_screen_ && base != screens_.end()) {
        shutdown_screen_ = base->second;
        shutdown_screen_->feed(decode_server_message(instruction.diff.value_or("")).screen);
      }
      return;
    }
    if (screens_.count(new_num) != 0 || new_num < server_num()) return;
    if (base == screens_.end()) {
      // The server diffs only from states the client acknowledged, and the
      // client keeps each of those until the server has moved past it.
      wire_check_.fault("state " + std::to_string(new_num) + " starts from state " +
                        std::to_string(*instruction.old_num) + ", which the client does not hold");
      return;
    }
    Screen next = base->second;
    const ServerMessageParts parts = decode_server_message(instruction.diff.value_or(""));
    if (!parts.well_formed) {
      wire_check_.fault("the message of state " + std::to_string(new_num) + " does not decode");
    }
    next.feed(parts.screen);
    if (!parts.screen.empty() && keep_updates_) updates_.push_back(parts.screen);
    if (!parts.capabilities.empty()) capabilities_.push_back(parts.capabilities);
    if (parts.echoed) last_echo_ = parts.echoed;
    screens_.emplace(new_num, std::move(next));
    // States below the one the server diffs from are never needed again.
    screens_.erase(screens_.begin(), screens_.lower_bound(*instruction.old_num));
  }

  std::string key_;
  Clock::time_point start_;
  sockaddr_in server_{};
  UniqueFd socket_;
  std::map<std::uint64_t, Screen> screens_;
  std::map<std::uint64_t, std::string> inputs_;
  FragmentReassembly reassembly_;
  std::vector<std::string> sent_;
  std::vector<std::vector<std::string>> capabilities_;
  std::vector<std::string> updates_;
  std::optional<std::uint64_t> last_echo_;
  std::uint64_t own_num_ = 0;
  std::uint64_t own_acked_ = 0;
  std::uint64_t next_seq_ = 0;
  std::uint64_t fragment_id_ = 0;
  std::optional<std::uint64_t> applied_id_;  // of the instruction taken in last
  std::uint64_t acknowledged_ = 0;           // the newest server state acknowledged
  std::optional<DatagramLoss> loss_;
  ServerWireCheck wire_check_;
  bool keep_updates_ = true;
  int receive_buffer_ = 0;  // 0: the kernel's default
  std::uint64_t received_ = 0;
  Clock::time_point last_send_{};
  bool ack_due_ = false;
  bool shutting_down_ = false;
  bool shutdown_acked_ = false;
  bool saw_shutdown_ = false;
  std::optional<Screen> shutdown_screen_;
};

}  // namespace quenlar::e2e
