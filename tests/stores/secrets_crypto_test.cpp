/*
 * Checks key derivation, sealing and base64 text, the building blocks of the secrets file. The
 * derived key is compared with a pinned value and, where installed, with the argon2 command.
 * Sealing is checked by opening the same sealed text again with one input changed at a time.
 */
#include "stores/secrets_crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_tool.h"

namespace vantel::store::detail {
namespace {

// Writes the high four bits first, in lower case, to match the command's output.
std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The key equals what the reference `argon2` command derives with the file's parameters
// (-m 16 is 2^16 KiB). Its value, taken once from the command, is also pinned here so that the
// check holds where the command is missing.
TEST(SecretsCrypto, KeyMatchesTheArgon2Command) {
  const std::string passphrase = "correct horse", salt = "0123456789abcdef";
  ASSERT_EQ(salt.size(), kSaltBytes);
  auto key = deriveKey(passphrase, salt);
  ASSERT_TRUE(key.has_value()) << key.error().message();
  const std::string hex = Hex(key->data(), key->size());
  EXPECT_EQ(hex, "2f56f5363a695288ff28810e46ad69a1fe3068bc6494cd26a8a673b7d9c2b0a2");

  auto tool = vantel::testing::RunTool(
      {"argon2", salt, "-id", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-r"}, passphrase);
  if (tool.status == -1) GTEST_SKIP() << "the argon2 command is not installed";
  ASSERT_EQ(tool.status, 0);
  EXPECT_EQ(tool.out, hex + "\n");
}

TEST(SecretsCrypto, SealingBindsKeyNonceAndSalt) {
  auto key = deriveKey("passphrase", std::string(kSaltBytes, 's'));
  auto other = deriveKey("passphrase!", std::string(kSaltBytes, 's'));
  ASSERT_TRUE(key && other);
  const std::string nonce(kNonceBytes, 'n'), salt(kSaltBytes, 's');
  const std::string sealed = seal(*key, nonce, salt, R"({"a":"b"})");
  // The text {"a":"b"} has 9 bytes; sealing adds just the tag.
  EXPECT_EQ(sealed.size(), 9 + kTagBytes);
  EXPECT_EQ(unseal(*key, nonce, salt, sealed), R"({"a":"b"})");

  std::string tampered = sealed;
  tampered[0] ^= 1;
  EXPECT_FALSE(unseal(*key, nonce, salt, tampered));
  EXPECT_FALSE(unseal(*other, nonce, salt, sealed));
  EXPECT_FALSE(unseal(*key, std::string(kNonceBytes, 'm'), salt, sealed));
  EXPECT_FALSE(unseal(*key, nonce, std::string(kSaltBytes, 't'), sealed));  // associated data
  // One byte less than a tag cannot hold even an empty message.
  EXPECT_FALSE(unseal(*key, nonce, salt, sealed.substr(0, kTagBytes - 1)));
}

TEST(SecretsCrypto, Base64IsStandardAndPadded) {
  // The bits of fb ff split into 62, 63 and 60, which are '+', '/' and '8'; one '=' fills the
  // group.
  EXPECT_EQ(base64Encode(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_EQ(base64Decode("+/8="), std::string("\xfb\xff", 2));
  EXPECT_EQ(base64Decode(""), "");
  // Missing padding, the URL alphabet, a trailing newline and a lone character.
  for (const char* bad : {"+/8", "-_8=", "+/8=\n", "a"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace vantel::store::detail
