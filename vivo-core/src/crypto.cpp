/*
 * Seals and opens session datagrams with AES-128-OCB through OpenSSL's EVP interface. Each Session
 * holds its key and two cipher contexts, one for sealing and one for opening, which make_context
 * keys once. Each encrypt or decrypt call then sets only the nonce, built from the datagram's
 * 8-byte tail. encrypt writes the tail and hands the context to ocb_seal, which appends ciphertext
 * and tag after it. decrypt splits the datagram into tail, ciphertext and tag, lets ocb_open
 * verify it, and only then reads the direction, the sequence number and the two timestamps.
 */
#include "vivo-core/src/crypto.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

#include "base/src/check.hpp"
#include "base/src/white_space.hpp"
#include "vivo-core/src/base64.hpp"

namespace quenlar {
namespace {

// The top bit of the nonce tail carries the direction, so sequence numbers keep only their low 63
// bits.
constexpr std::uint64_t kDirectionBit = std::uint64_t{1} << 63;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// OpenSSL takes lengths as int, so every length passes through here before it is narrowed.
int int_length(std::size_t length) {
  // Datagrams are at most a few kilobytes; anything near INT_MAX is our bug.
  check(length <= static_cast<std::size_t>(INT_MAX), "cipher input too long");
  return static_cast<int>(length);
}

// Two init calls: the first picks the cipher so the nonce and tag lengths can be set, and the
// second loads the key. The tag length is set only for sealing; opening sets the expected tag
// itself in ocb_open. The nonce is left unset here and given on every seal and open.
EVP_CIPHER_CTX* make_context(const SessionKey& key, bool encrypting) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  check(context != nullptr, "EVP_CIPHER_CTX_new");
  const int enc = encrypting ? 1 : 0;
  check(EVP_CipherInit_ex(context, EVP_aes_128_ocb(), nullptr, nullptr, nullptr, enc) == 1,
        "OCB cipher init");
  check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(kNonceBytes),
                            nullptr) == 1,
        "OCB nonce length");
  if (encrypting) {
    check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes),
                              nullptr) == 1,
          "OCB tag length");
  }
  check(EVP_CipherInit_ex(context, nullptr, nullptr, key.data(), nullptr, enc) == 1,
        "OCB key setup");
  return context;
}

// Builds the 12-byte nonce as four zero bytes and then the 8 tail bytes, copied in at offset 4.
OcbNonce nonce_from_tail(std::string_view tail) {
  OcbNonce nonce{};
  std::copy(tail.begin(), tail.end(), nonce.begin() + (kNonceBytes - kNonceTailBytes));
  return nonce;
}

void append_be64(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

std::uint64_t read_be64(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::uint16_t read_be16(std::string_view bytes) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                    static_cast<unsigned char>(bytes[1]));
}

// Seals plaintext under the nonce, appending ciphertext and tag to out.
void ocb_seal(EVP_CIPHER_CTX* context, const OcbNonce& nonce, std::string_view associated_data,
              std::string_view plaintext, std::string& out) {
  check(EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nonce.data()) == 1, "OCB nonce");
  int length = 0;
  if (!associated_data.empty()) {
    check(EVP_EncryptUpdate(context, nullptr, &length, bytes_of(associated_data),
                            int_length(associated_data.size())) == 1,
          "OCB associated data");
  }
  // Writing starts at out's current end, so encrypt can put the nonce tail in front of the
  // ciphertext.
  const std::size_t start = out.size();
  // One block of slack: the cipher may hold back a partial block until the end.
  out.resize(start + plaintext.size() + 16);
  std::size_t written = 0;
  if (!plaintext.empty()) {
    check(EVP_EncryptUpdate(context, bytes_of(out) + start, &length, bytes_of(plaintext),
                            int_length(plaintext.size())) == 1,
          "OCB encrypt");
    written = static_cast<std::size_t>(length);
  }
  check(EVP_EncryptFinal_ex(context, bytes_of(out) + start + written, &length) == 1, "OCB final");
  written += static_cast<std::size_t>(length);
  check(written == plaintext.size(), "OCB ciphertext length");
  // The slack is trimmed away, and exactly kTagBytes are added after the ciphertext for the tag to
  // be written into.
  out.resize(start + written + kTagBytes);
  check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes),
                            bytes_of(out) + start + written) == 1,
        "OCB tag");
}

// Opens ciphertext under the nonce into plaintext; false when the tag fails.
bool ocb_open(EVP_CIPHER_CTX* context, const OcbNonce& nonce, std::string_view ciphertext,
              std::string_view tag, std::string& plaintext) {
  check(EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce.data()) == 1, "OCB nonce");
  // A writable copy of the tag, since the ctrl call takes a non-const pointer.
  std::array<unsigned char, kTagBytes> expected_tag{};
  std::copy(tag.begin(), tag.end(), expected_tag.begin());
  check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes),
                            expected_tag.data()) == 1,
        "OCB expected tag");
  plaintext.resize(ciphertext.size() + 16);
  int length = 0;
  std::size_t written = 0;
  if (!ciphertext.empty()) {
    check(EVP_DecryptUpdate(context, bytes_of(plaintext), &length, bytes_of(ciphertext),
                            int_length(ciphertext.size())) == 1,
          "OCB decrypt");
    written = static_cast<std::size_t>(length);
  }
  // The cipher compares the tags in constant time.
  const bool verified = EVP_DecryptFinal_ex(context, bytes_of(plaintext) + written, &length) == 1;
  // On a failed tag, plaintext may hold unverified bytes; decrypt only ever passes a local string,
  // which it drops along with them.
  if (!verified) return false;
  written += static_cast<std::size_t>(length);
  check(written == ciphertext.size(), "OCB plaintext length");
  plaintext.resize(written);
  return true;
}

}  // namespace

std::string_view variant_name(DecryptError error) {
  switch (error) {
    case DecryptError::Truncated:
      return "Truncated";
    case DecryptError::BadTag:
      return "BadTag";
    case DecryptError::BadKey:
      return "BadKey";
  }
  return "BadKey";
}

void Session::ContextDeleter::operator()(evp_cipher_ctx_st* context) const {
  EVP_CIPHER_CTX_free(context);
}

std::expected<Session, DecryptError> Session::from_base64_key(std::string_view key_text) {
  std::string_view text = trim_white_space(key_text);
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  const std::optional<std::string> decoded = base64_decode_strict_unpadded(text);
  if (!decoded || decoded->size() != kKeyBytes) return std::unexpected(DecryptError::BadKey);
  SessionKey key{};
  std::copy(decoded->begin(), decoded->end(), key.begin());
  return Session(key);
}

// Both contexts are made up front; sealer() and opener() remake them only after a move has left
// them empty.
Session::Session(const SessionKey& key) : key_(key) {
  sealer_.reset(make_context(key_, true));
  opener_.reset(make_context(key_, false));
}

// A copy gets fresh contexts keyed from the same key, not copies of the other's OpenSSL state.
Session::Session(const Session& other) : Session(other.key_) {}

Session& Session::operator=(const Session& other) {
  if (this != &other) {
    // The new contexts are built in a temporary before the move, so *this is replaced only once
    // they exist.
    Session copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

evp_cipher_ctx_st* Session::sealer() {
  if (!sealer_) sealer_.reset(make_context(key_, true));
  return sealer_.get();
}

evp_cipher_ctx_st* Session::opener() {
  if (!opener_) opener_.reset(make_context(key_, false));
  return opener_.get();
}

std::string Session::encrypt(Direction direction, std::uint64_t seq, std::string_view plaintext) {
  // Example: FromServer with seq 5 gives tail 0x8000000000000005, while FromClient with seq 2^63 +
  // 5 gives 5, because the sequence number loses its top bit.
  const std::uint64_t tail =
      (direction == Direction::FromServer ? kDirectionBit : 0) | (seq & ~kDirectionBit);
  std::string datagram;
  // The extra 16 bytes match the block of slack that ocb_seal adds, so the seal reallocates
  // nothing.
  datagram.reserve(kNonceTailBytes + plaintext.size() + kTagBytes + 16);
  append_be64(datagram, tail);
  const OcbNonce nonce = nonce_from_tail(std::string_view(datagram).substr(0, kNonceTailBytes));
  // No associated data: the nonce tail is authenticated only through the nonce it forms.
  ocb_seal(sealer(), nonce, {}, plaintext, datagram);
  return datagram;
}

std::expected<Packet, DecryptError> Session::decrypt(std::string_view datagram) {
  // Since the datagram holds at least kMinDatagramBytes, the ciphertext below is at least the 4
  // timestamp bytes; a 28-byte datagram opens to an empty payload.
  if (datagram.size() < kMinDatagramBytes) return std::unexpected(DecryptError::Truncated);
  const std::string_view tail = datagram.substr(0, kNonceTailBytes);
  const std::string_view ciphertext =
      datagram.substr(kNonceTailBytes, datagram.size() - kNonceTailBytes - kTagBytes);
  const std::string_view tag = datagram.substr(datagram.size() - kTagBytes);
  std::string plaintext;
  if (!ocb_open(opener(), nonce_from_tail(tail), ciphertext, tag, plaintext)) {
    return std::unexpected(DecryptError::BadTag);
  }
  // The tail is trusted only after the tag verifies, as the nonce built from it was part of the
  // check.
  const std::uint64_t tail_value = read_be64(tail);
  Packet packet;
  packet.seq = tail_value & ~kDirectionBit;
  packet.direction = (tail_value & kDirectionBit) != 0 ? Direction::FromServer : Direction::FromClient;
  packet.timestamp = read_be16(plaintext);
  packet.timestamp_reply = read_be16(std::string_view(plaintext).substr(2));
  plaintext.erase(0, kTimestampBytes);
  packet.payload = std::move(plaintext);
  return packet;
}

std::string Session::seal_with_nonce(const OcbNonce& nonce, std::string_view associated_data,
                                     std::string_view plaintext) {
  std::string out;
  ocb_seal(sealer(), nonce, associated_data, plaintext, out);
  return out;
}

}  // namespace quenlar
