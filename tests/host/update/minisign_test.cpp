/*
 * Checks key parsing, signature parsing and verification against keys and signatures made by the
 * real minisign program. The fixture tests write a file, sign it with the command, parse the
 * resulting text and hand it to verify or verify_file, then alter one input at a time to see it
 * refused. They are skipped where the program is not installed. The MinisignParse tests need only
 * literal bytes and text, so they run everywhere.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace qor::testing;
namespace ms = qor::minisign;

// Gives each test two fresh key pairs in its own folder, so a signature can be checked against the
// wrong key as well as the right one.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip must come before make_keys, which aborts the whole test process when the command
    // fails.
    if (!have_minisign()) GTEST_SKIP() << "minisign is not installed";
    keys = make_keys(dir.path(), "release");
    other = make_keys(dir.path(), "other");
  }
  ms::PublicKey key_of(const KeyPair& k) {
    auto key = ms::parse_public_key_setting(k.setting());
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function has a
    // result.
    EXPECT_TRUE(key.has_value()) << key.error();
    return *key;
  }
  TempDir dir;
  KeyPair keys, other;
};

TEST_F(Minisign, KeySettingIsTheBase64OfTheKeyFile) {
  std::string setting = keys.setting();
  // Base64 turns 112 to 114 bytes into 152 characters, so the length is the same whether the key
  // file's comment prints the id with 16 digits or 15.
  EXPECT_EQ(setting.size(), 152u);
  auto key = ms::parse_public_key_setting(setting);
  ASSERT_TRUE(key) << key.error();
  // The id minisign prints in the key file's comment is ours too.
  std::string text = read_file(keys.pub);
  EXPECT_NE(text.find(ms::key_id_text(key->id)), std::string::npos) << text;
}

TEST_F(Minisign, GoodSignaturesVerifyInBothFormats) {
  // The legacy format signs the file's bytes themselves, the other one signs a hash of them;
  // prehashed tells verification which to use.
  for (bool legacy : {false, true}) {
    fs::path file = dir / (legacy ? "legacy.bin" : "hashed.bin");
    write_file(file, std::string(200'000, 'q') + "\x00\x01\xff" + "end");
    auto sig = ms::parse_signature(sign(file, keys, legacy));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->prehashed, !legacy);
    auto ok = ms::verify_file(file, *sig, key_of(keys));
    EXPECT_TRUE(ok) << (ok ? "" : ok.error());
    // The same signature must also hold when the bytes come from memory instead of from the file.
    auto in_memory = ms::verify(read_file(file), *sig, key_of(keys));
    EXPECT_TRUE(in_memory) << (in_memory ? "" : in_memory.error());
  }
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheKey) {
  fs::path file = dir / "artifact";
  const std::string body = "program bytes\n" + std::string(5000, 'x');
  write_file(file, body);
  const std::string text = sign(file, keys);
  auto sig = ms::parse_signature(text);
  ASSERT_TRUE(sig);

  // One signature is checked against different contents or a different key. The expected text
  // keeps a wrong key apart from changed bytes. The flipped byte at index 20 lies in the run of x,
  // since the first line takes 14 bytes, and the length stays the same.
  struct Case {
    const char* name;
    std::string content;
    bool other_key;
    const char* says;
  } cases[] = {
      {"flipped byte", std::string(body).replace(20, 1, "y"), false, "does not match"},
      {"truncated", body.substr(0, body.size() - 1), false, "does not match"},
      {"appended", body + "!", false, "does not match"},
      {"another key", body, true, "another key"},
  };
  for (const auto& c : cases) {
    auto r = ms::verify(c.content, *sig, key_of(c.other_key ? other : keys));
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.says), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST_F(Minisign, AlteredTrustedCommentIsRefused) {
  fs::path file = dir / "artifact";
  write_file(file, "contents");
  std::string text = sign(file, keys);
  // The untrusted comment may change freely; the trusted one is signed.
  auto untrusted = text;
  // The prefix is 19 characters long, so the x becomes the first character of the comment's own
  // text.
  untrusted.insert(untrusted.find("untrusted comment: ") + 19, "x");
  auto loose = ms::parse_signature(untrusted);
  ASSERT_TRUE(loose);
  EXPECT_TRUE(ms::verify_file(file, *loose, key_of(keys)));
  // The leading newline keeps the search from matching inside "untrusted comment: ". With it the
  // prefix is 18 characters, which is the offset used for the insertion below.
  auto at = text.find("\ntrusted comment: ");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 18, "x");
  auto sig = ms::parse_signature(text);
  ASSERT_TRUE(sig);
  // The file is unchanged and the altered text still parses, so only the check of the trusted
  // comment can refuse it.
  auto r = ms::verify_file(file, *sig, key_of(keys));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("trusted comment"), std::string::npos) << r.error();
}

// One key in sixteen has an id whose top digit is zero; minisign leaves it out.
TEST(MinisignParse, KeyIdsAreWrittenAsMinisignWritesThem) {
  struct Case {
    ms::KeyId id;
    const char* text;
  };
  // The id is stored lowest byte first and printed from the last byte to the first. The first case
  // ends in 0x08, so its text starts with 8 and not 08, while the zero inside 0x0A is kept.
  for (const auto& c : {Case{{0xFA, 0x0A, 0x64, 0x9A, 0xBF, 0xD1, 0xB2, 0x08}, "8B2D1BF9A640AFA"},
                        Case{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xA8}, "A807060504030201"},
                        Case{{0x34, 0x12, 0, 0, 0, 0, 0, 0}, "1234"},
                        Case{{}, "0"}}) {
    EXPECT_EQ(ms::key_id_text(c.id), c.text);
  }
}

TEST(MinisignParse, MalformedInputsAreErrors) {
  struct Case {
    const char* name;
    std::string text;
  } signatures[] = {
      {"empty", ""},
      {"three lines", "untrusted comment: x\nRUQ=\ntrusted comment: y\n"},
      {"no untrusted comment", "comment: x\nRUQ=\ntrusted comment: y\nAAAA\n"},
      {"bad base64", "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n"},
      {"short signature", "untrusted comment: x\nRURhYmM=\ntrusted comment: y\nAAAA\n"},
  };
  // A wrong line count, a wrong first line, bad base64 and a signature that is too short must each
  // come back as an error value.
  for (const auto& c : signatures) EXPECT_FALSE(ms::parse_signature(c.text)) << c.name;

  const char* keys[] = {"", "not base64 at all", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* comment line only */,
                        "UldRPQ==" /* a key line that is too short */};
  for (const char* k : keys) EXPECT_FALSE(ms::parse_public_key_setting(k)) << k;
}

}  // namespace
