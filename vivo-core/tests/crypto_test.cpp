/*
 * Tests the session cipher and its datagram format. Session reproduces the RFC 7253 AES-128
 * samples when given an explicit nonce, and decodes its key from leniently spaced base64. Its
 * datagrams begin with eight bytes carrying direction and sequence number. The plaintext handed to
 * encrypt starts with two 16-bit timestamps, which decrypt returns beside the payload. Further
 * cases cover short input, tampering, a wrong key, and copying or moving a Session.
 */
#include <gtest/gtest.h>

#include <string>

#include "vivo-core/src/base64.hpp"
#include "vivo-core/src/crypto.hpp"
#include "vivo-core/tests/test_bytes.hpp"

namespace quenlar {
namespace {

using testing::escape_bytes;
using testing::hex_bytes;

// The key bytes are 0, 1, 2 and so on, each equal to its position.
SessionKey sample_key() {
  SessionKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
  return key;
}

// Copies the decoded bytes to the front of the nonce; each hex string used here is 24 digits,
// twelve bytes.
OcbNonce nonce_from_hex(std::string_view hex) {
  const std::string bytes = hex_bytes(hex);
  OcbNonce nonce{};
  std::copy(bytes.begin(), bytes.end(), nonce.begin());
  return nonce;
}

// Sample results of RFC 7253 (AES-128, 96-bit nonce, 128-bit tag): ciphertext
// followed by the tag.
TEST(Cipher, ReproducesPublishedSampleResults) {
  struct Case {
    const char* nonce;
    const char* associated;
    const char* plaintext;
    const char* sealed;
  };
  const Case cases[] = {
      {"BBAA99887766554433221100", "", "", "785407BFFFC8AD9EDCC5520AC9111EE6"},
      {"BBAA99887766554433221101", "0001020304050607", "0001020304050607",
       "6820B3657B6F615A5725BDA0D3B4EB3A257C9AF1F8F03009"},
      {"BBAA99887766554433221102", "0001020304050607", "", "81017F8203F081277152FADE694A0A00"},
      {"BBAA99887766554433221103", "", "0001020304050607",
       "45DD69F8F5AAE72414054CD1F35D82760B2CD00D2F99BFA9"},
      {"BBAA99887766554433221104", "000102030405060708090A0B0C0D0E0F",
       "000102030405060708090A0B0C0D0E0F",
       "571D535B60B277188BE5147170A9A22C3AD7A4FF3835B8C5701C1CCEC8FC3358"},
      {"BBAA99887766554433221105", "000102030405060708090A0B0C0D0E0F", "",
       "8CF761B6902EF764462AD86498CA6B97"},
      {"BBAA99887766554433221106", "", "000102030405060708090A0B0C0D0E0F",
       "5CE88EC2E0692706A915C00AEB8B2396F40E1C743F52436BDF06D8FA1ECA343D"},
      {"BBAA99887766554433221107", "000102030405060708090A0B0C0D0E0F1011121314151617",
       "000102030405060708090A0B0C0D0E0F1011121314151617",
       "1CA2207308C87C010756104D8840CE1952F09673A448A122C92C62241051F57356D7F3C90BB0E07F"},
      {"BBAA99887766554433221108", "000102030405060708090A0B0C0D0E0F1011121314151617", "",
       "6DC225A071FC1B9F7C69F93B0F1E10DE"},
      {"BBAA99887766554433221109", "", "000102030405060708090A0B0C0D0E0F1011121314151617",
       "221BD0DE7FA6FE993ECCD769460A0AF2D6CDED0C395B1C3CE725F32494B9F914D85C0B1EB38357FF"},
      {"BBAA9988776655443322110A",
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
       "BD6F6C496201C69296C11EFD138A467ABD3C707924B964DEAFFC40319AF5A485"
       "40FBBA186C5553C68AD9F592A79A4240"},
      {"BBAA9988776655443322110B",
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "",
       "FE80690BEE8A485D11F32965BC9D2A32"},
      {"BBAA9988776655443322110C", "",
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
       "2942BFC773BDA23CABC6ACFD9BFD5835BD300F0973792EF46040C53F1432BCDF"
       "B5E1DDE3BC18A5F840B52E653444D5DF"},
  };
  // One Session serves every case, since each seal names its own nonce.
  Session session(sample_key());
  for (const Case& c : cases) {
    EXPECT_EQ(escape_bytes(session.seal_with_nonce(nonce_from_hex(c.nonce),
                                                   hex_bytes(c.associated), hex_bytes(c.plaintext))),
              escape_bytes(hex_bytes(c.sealed)))
        << c.nonce;
  }
}

// The iterated check of RFC 7253 for AES-128 with TAGLEN 128: 384 seals of
// growing inputs, then one seal over all of their output.
TEST(Cipher, ReproducesIteratedSampleResult) {
  // The key is all zeros except for a last byte of 128.
  SessionKey key{};
  key.back() = 128;
  Session session(key);
  // Puts n big-endian into the nonce's last four bytes and leaves the rest zero, so 385 ends the
  // nonce with 01 81.
  const auto nonce_of = [](std::uint32_t n) {
    OcbNonce nonce{};
    for (int i = 0; i < 4; ++i) nonce[11 - i] = static_cast<unsigned char>(n >> (8 * i));
    return nonce;
  };
  std::string all;
  // Each of the 128 rounds seals three times with nonces 3i+1 to 3i+3, using 1 to 384 in all, so
  // the final seal takes 385.
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::string s(i, '\0');
    all += session.seal_with_nonce(nonce_of(3 * i + 1), s, s);
    all += session.seal_with_nonce(nonce_of(3 * i + 2), "", s);
    all += session.seal_with_nonce(nonce_of(3 * i + 3), s, "");
  }
  EXPECT_EQ(escape_bytes(session.seal_with_nonce(nonce_of(385), all, "")),
            escape_bytes(hex_bytes("67E944D23256C5E0B6C61FA22FDF1EA2")));
}

TEST(SessionKeyText, DecodesOnlySixteenBytesOfStrictBase64) {
  // Sixteen bytes encode to 22 characters, the length a key must have.
  const std::string bare = base64_encode_unpadded(std::string("0123456789abcdef"));
  ASSERT_EQ(bare.size(), 22u);
  // Every accepted spelling must yield a session equal to this one.
  const Session reference = *Session::from_base64_key(bare);
  struct Case {
    std::string text;
    bool valid;
  };
  // Surrounding whitespace, ASCII or not, and any run of trailing '=' are accepted. A wrong length
  // is rejected, and so is anything placed inside the text. A final character with non-zero unused
  // bits also fails: 22 characters hold 132 bits, four more than a key.
  const Case cases[] = {
      {bare, true},
      {"  " + bare + "\n", true},
      {"\t\r\n " + bare + "==", true},
      {bare + "=====", true},
      {"\u00A0" + bare + "=\u3000", true},  // non-ASCII White_Space around it
      {bare.substr(0, 21), false},         // a single character over a multiple of four
      {bare + "A", false},                 // 23 characters: 17 bytes
      {bare.substr(0, 21) + "B", false},   // non-zero unused low bits
      {bare.substr(0, 11) + "=" + bare.substr(11), false},
      {bare.substr(0, 11) + " " + bare.substr(11), false},
      {"", false},
      {" \n==", false},
      {base64_encode_unpadded(std::string(15, 'x')), false},
  };
  for (const Case& c : cases) {
    const auto session = Session::from_base64_key(c.text);
    if (c.valid) {
      ASSERT_TRUE(session.has_value()) << escape_bytes(c.text);
      EXPECT_TRUE(*session == reference) << escape_bytes(c.text);
    } else {
      ASSERT_FALSE(session.has_value()) << escape_bytes(c.text);
      // Every rejected spelling reports BadKey, including the empty one.
      EXPECT_EQ(session.error(), DecryptError::BadKey);
    }
  }
}

TEST(SessionKeyText, ErrorNamesAreTheirDisplayText) {
  EXPECT_EQ(variant_name(DecryptError::Truncated), "Truncated");
  EXPECT_EQ(variant_name(DecryptError::BadTag), "BadTag");
  EXPECT_EQ(variant_name(DecryptError::BadKey), "BadKey");
}

TEST(Datagram, NonceTailCarriesDirectionAndSequence) {
  Session session(sample_key());
  struct Case {
    Direction direction;
    std::uint64_t seq;
    const char* tail;
    std::uint64_t opened_seq;
  };
  // The tail's top bit is the direction, set for FromServer, and the other 63 bits hold the
  // sequence number big-endian. So seq 0x8000000000000009 from the client keeps only 9.
  const Case cases[] = {
      {Direction::FromClient, 5, "00 00 00 00 00 00 00 05", 5},
      {Direction::FromServer, 0, "80 00 00 00 00 00 00 00", 0},
      {Direction::FromServer, 0x0102030405060708, "81 02 03 04 05 06 07 08", 0x0102030405060708},
      // The sequence number is taken modulo 2^63.
      {Direction::FromClient, 0x8000000000000009, "00 00 00 00 00 00 00 09", 9},
  };
  for (const Case& c : cases) {
    // The four plaintext bytes are the two timestamps: 0x1234, and FF FF, which decrypts to
    // kNoTimestamp. Nothing is left for the payload.
    const std::string datagram = session.encrypt(c.direction, c.seq, hex_bytes("12 34 FF FF"));
    EXPECT_EQ(escape_bytes(datagram.substr(0, 8)), escape_bytes(hex_bytes(c.tail)));
    const auto packet = session.decrypt(datagram);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->seq, c.opened_seq);
    EXPECT_EQ(packet->direction, c.direction);
    EXPECT_EQ(packet->timestamp, 0x1234);
    EXPECT_EQ(packet->timestamp_reply, kNoTimestamp);
    EXPECT_EQ(packet->payload, "");
  }
}

TEST(Datagram, OpensWhatWasSealed) {
  Session session(sample_key());
  const std::string payload = "fragment bytes \x00\xFF";
  const std::string datagram =
      session.encrypt(Direction::FromClient, 77, hex_bytes("00 2A 01 02") + payload);
  // The four timestamp bytes are part of kMinDatagramBytes, so only the payload adds to it.
  EXPECT_EQ(datagram.size(), payload.size() + kMinDatagramBytes);
  const auto packet = session.decrypt(datagram);
  ASSERT_TRUE(packet.has_value());
  // 00 2A gives timestamp 42, and 01 02 gives the reply 0x0102.
  EXPECT_EQ(*packet, (Packet{payload, 77, 42, 0x0102, Direction::FromClient}));
}

TEST(Datagram, ShortInputIsTruncatedWhateverItHolds) {
  Session session(sample_key());
  // Every length under kMinDatagramBytes is Truncated, even with the direction bit set, so the
  // length check comes before the tag.
  for (std::size_t length = 0; length < kMinDatagramBytes; ++length) {
    const auto packet = session.decrypt(std::string(length, '\x80'));
    ASSERT_FALSE(packet.has_value());
    EXPECT_EQ(packet.error(), DecryptError::Truncated) << length;
  }
  // A plaintext of just the two timestamps gives the smallest datagram, 28 bytes, so its 27-byte
  // prefix is Truncated.
  const std::string smallest = session.encrypt(Direction::FromServer, 1, "abcd");
  ASSERT_EQ(smallest.size(), 28u);
  EXPECT_EQ(session.decrypt(smallest.substr(0, 27)).error(), DecryptError::Truncated);
  EXPECT_TRUE(session.decrypt(smallest).has_value());
}

TEST(Datagram, AnyFlippedBitFailsTheTag) {
  Session session(sample_key());
  const std::string datagram = session.encrypt(Direction::FromClient, 3, "tsTRpayload!");
  // Every bit is covered by the tag, in the sequence tail as well as in the sealed bytes and the
  // tag itself.
  for (std::size_t bit = 0; bit < datagram.size() * 8; ++bit) {
    std::string damaged = datagram;
    damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
    const auto packet = session.decrypt(damaged);
    ASSERT_FALSE(packet.has_value()) << bit;
    EXPECT_EQ(packet.error(), DecryptError::BadTag) << bit;
  }
  // A failed open leaves the session able to open the next datagram.
  EXPECT_TRUE(session.decrypt(datagram).has_value());
  SessionKey other = sample_key();
  // A key that differs in one bit also fails with BadTag.
  other[0] ^= 1;
  EXPECT_EQ(Session(other).decrypt(datagram).error(), DecryptError::BadTag);
}

TEST(Datagram, CopiesAreIndependentAndEqual) {
  Session original(sample_key());
  Session copy = original;
  EXPECT_TRUE(copy == original);
  // Interleaved use: each copy's cipher state is its own.
  const std::string a = original.encrypt(Direction::FromServer, 1, "1234first");
  const std::string b = copy.encrypt(Direction::FromServer, 1, "1234first");
  // The same key, direction and sequence give the same datagram, so sealing is deterministic for a
  // given nonce.
  EXPECT_EQ(a, b);
  EXPECT_EQ(copy.decrypt(a)->payload, "first");
  EXPECT_EQ(original.decrypt(copy.encrypt(Direction::FromClient, 2, "1234second"))->payload,
            "second");
  // The session moved to keeps what it needs to open a.
  Session moved = std::move(copy);
  EXPECT_EQ(moved.decrypt(a)->payload, "first");
  copy = original;  // a moved-from session can be assigned again and used
  EXPECT_EQ(copy.decrypt(a)->payload, "first");
}

}  // namespace
}  // namespace quenlar
