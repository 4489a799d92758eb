#pragma once
// The session cipher: AES-128 in OCB mode (RFC 7253) under one 16-byte key, and
// the datagram format it seals and opens.
//
// Datagram: 8-byte nonce tail (bit 63 direction, bits 62..0 sequence number),
// then the OCB ciphertext of (timestamp u16, timestamp_reply u16, payload), then
// the 16-byte tag. The 96-bit nonce is four zero bytes and the nonce tail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

namespace quenlar {

enum class DecryptError : std::uint8_t {
  Truncated = 0,  // shorter than the least datagram that can open
  BadTag = 1,     // the authentication tag does not verify
  BadKey = 2,     // the key text does not decode to exactly 16 bytes
};

// "Truncated", "BadTag" or "BadKey": the variant's name is also its display text.
std::string_view variant_name(DecryptError error);

// The top bit of every nonce tail.
enum class Direction : std::uint8_t {
  FromClient = 0,
  FromServer = 1,
};

// An opened datagram.
struct Packet {
  std::string payload;  // one fragment, possibly empty
  std::uint64_t seq = 0;  // low 63 bits of the nonce tail
  std::uint16_t timestamp = 0;
  std::uint16_t timestamp_reply = 0;  // kNoTimestamp for none
  Direction direction = Direction::FromClient;

  friend bool operator==(const Packet&, const Packet&) = default;
};

inline constexpr std::uint16_t kNoTimestamp = 0xFFFF;
inline constexpr std::size_t kKeyBytes = 16;
inline constexpr std::size_t kNonceTailBytes = 8;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kTimestampBytes = 4;
// Nonce tail, both timestamps and the tag: the least datagram that can open.
inline constexpr std::size_t kMinDatagramBytes = kNonceTailBytes + kTimestampBytes + kTagBytes;

using SessionKey = std::array<unsigned char, kKeyBytes>;
using OcbNonce = std::array<unsigned char, kNonceBytes>;

// The cipher state of one session. Each copy owns its own cipher contexts, set
// up with the key once; sealing and opening a datagram set only the nonce.
class Session {
 public:
  // Key text: white space around it and trailing "=" are ignored; the rest must
  // be strict unpadded base64 of exactly 16 bytes, else BadKey.
  static std::expected<Session, DecryptError> from_base64_key(std::string_view key_text);

  explicit Session(const SessionKey& key);
  Session(const Session& other);
  Session& operator=(const Session& other);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  // The whole datagram: nonce tail, ciphertext, tag. Sealing cannot fail.
  std::string encrypt(Direction direction, std::uint64_t seq, std::string_view plaintext);

  // Opens one datagram; direction and sequence number are not judged here.
  std::expected<Packet, DecryptError> decrypt(std::string_view datagram);

  // OCB with a full nonce and associated data, for checking the cipher itself
  // against published sample results: ciphertext followed by the tag.
  std::string seal_with_nonce(const OcbNonce& nonce, std::string_view associated_data,
                              std::string_view plaintext);

  friend bool operator==(const Session& a, const Session& b) { return a.key_ == b.key_; }

 private:
  struct ContextDeleter {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  using ContextPtr = std::unique_ptr<evp_cipher_ctx_st, ContextDeleter>;

  evp_cipher_ctx_st* sealer();
  evp_cipher_ctx_st* opener();

  SessionKey key_;
  ContextPtr sealer_;  // made on first use, so a moved-from Session still works
  ContextPtr opener_;
};

}  // namespace quenlar
