#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Corlib/Cryptography.h"
#include "Platform/ManagedRuntime/Corlib/Random.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"
#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "tests/TestSupport/ManagedExpect.h"

using ByteArray = ManagedArrayOf<uint8_t>;
using System::Text::Encoding;
using System::Text::RegularExpressions::Regex;

namespace {
std::string Hex(ManagedArrayOf<uint8_t>* bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : *bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
std::string CryptoText(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
}  // namespace

TEST(ManagedEncoding, Utf8Utf16AndAsciiRoundTrips) {
  ManagedString* text = MakeManagedString("h\xC3\xA9 \xF0\x9F\x99\x82");
  ByteArray* utf8 = Encoding::get_UTF8()->GetBytes(text);
  EXPECT_EQ(Hex(utf8), "68c3a920f09f9982");
  EXPECT_TRUE(ManagedStrings::Equals(Encoding::get_UTF8()->GetString(utf8), text));
  ByteArray* utf16 = Encoding::get_Unicode()->GetBytes(text);
  EXPECT_EQ(utf16->Length(), 10);
  EXPECT_TRUE(ManagedStrings::Equals(Encoding::get_Unicode()->GetString(utf16), text));
  EXPECT_EQ(CryptoText(Encoding::get_ASCII()->GetString(Encoding::get_ASCII()->GetBytes(text))), "h? ??");
  EXPECT_EQ(CryptoText(Encoding::get_UTF8()->GetString(utf8, 0, 1)), "h");
  EXPECT_EQ(Encoding::get_UTF8(), Encoding::get_UTF8());
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>(
      [&] { Encoding::get_UTF8()->GetString(utf8, 4, 5); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { Encoding::get_UTF8()->GetBytes(nullptr); }));
}

TEST(ManagedHashes, Md5AndSha1MatchTheirReferenceDigests) {
  ByteArray* abc = Encoding::get_UTF8()->GetBytes(MakeManagedString("abc"));
  EXPECT_EQ(Hex(System::Security::Cryptography::MD5::Create()->ComputeHash(abc)),
            "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Hex(System::Security::Cryptography::SHA1::Create()->ComputeHash(abc)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(System::Security::Cryptography::MD5::Create()->ComputeHash(abc, 1, 0)),
            "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { System::Security::Cryptography::SHA1::Create()->ComputeHash(abc, 2, 2); }));
}

TEST(ManagedRandom, SeededSequencesRepeatAndStayInRange) {
  auto* a = RuntimeApi::New<System::Random>(42);
  auto* b = RuntimeApi::New<System::Random>(42);
  for (int i = 0; i < 100; ++i) {
    const int32_t x = a->Next(-5, 5);
    EXPECT_EQ(x, b->Next(-5, 5));
    EXPECT_GE(x, -5);
    EXPECT_LT(x, 5);
    const double d = a->NextDouble();
    b->NextDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  EXPECT_EQ(a->Next(7, 7), 7);
  EXPECT_EQ(a->Next(0), 0);
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { a->Next(3, 2); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { a->Next(-1); }));
}

TEST(ManagedRegex, MatchesReplacesAndSplits) {
  auto* number = RuntimeApi::New<Regex>(MakeManagedString("(\\d+)-(\\d+)"));
  auto* m = number->Match(MakeManagedString("\xF0\x9F\x99\x82 id 12-345!"));
  ASSERT_TRUE(m->get_Success());
  EXPECT_EQ(m->get_Index(), 6) << "indices count UTF-16 code units";
  EXPECT_EQ(CryptoText(m->get_Value()), "12-345");
  EXPECT_EQ(CryptoText(m->GroupValue(2)), "345");
  EXPECT_FALSE(number->Match(MakeManagedString("none"))->get_Success());
  EXPECT_EQ(CryptoText(number->Replace(MakeManagedString("1-2 and 3-4"), MakeManagedString("$2:$1"))),
            "2:1 and 4:3");
  auto* parts = RuntimeApi::New<Regex>(MakeManagedString(",\\s*"))->Split(MakeManagedString("a, b,c"));
  ASSERT_EQ(parts->Length(), 3);
  EXPECT_EQ(CryptoText(parts->Data()[2]), "c");
  EXPECT_TRUE(Regex::IsMatch(MakeManagedString("HELLO"), MakeManagedString("^[A-Z]+$")));
  EXPECT_TRUE(RuntimeApi::New<Regex>(MakeManagedString("hello"), true)->IsMatch(MakeManagedString("HeLLo")));
  EXPECT_EQ(CryptoText(Regex::Escape(MakeManagedString("a.b*c"))), "a\\.b\\*c");
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [] { RuntimeApi::New<Regex>(MakeManagedString("(unclosed")); }));
}
