// The test client's own sealing agrees with the program's cipher in both
// directions, so the end-to-end tests check the server against an
// independent implementation.

#include <gtest/gtest.h>

#include "tests/e2e/session_client.hpp"
#include "vivo-core/src/crypto.hpp"

namespace quenlar::e2e {
namespace {

TEST(SessionClient, SealsAndOpensLikeTheServer) {
  const std::string key_text = "AAECAwQFBgcICQoLDA0ODw";
  const std::string key = key_bytes(key_text);
  ASSERT_EQ(key.size(), 16u);
  auto session = Session::from_base64_key(key_text);
  ASSERT_TRUE(session.has_value());

  const std::string plaintext = std::string("\x01\x02\xff\xff", 4) + "payload";
  const auto opened = session->decrypt(seal(key, false, 42, plaintext));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->direction, Direction::FromClient);
  EXPECT_EQ(opened->seq, 42u);
  EXPECT_EQ(opened->timestamp, 0x0102);
  EXPECT_EQ(opened->payload, "payload");

  const auto back = open_sealed(key, session->encrypt(Direction::FromServer, 7, plaintext));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->from_server);
  EXPECT_EQ(back->seq, 7u);
  EXPECT_EQ(back->plaintext, plaintext);

  std::string damaged = seal(key, true, 1, plaintext);
  damaged[10] = static_cast<char>(damaged[10] ^ 1);
  EXPECT_FALSE(open_sealed(key, damaged).has_value());
}

}  // namespace
}  // namespace quenlar::e2e
