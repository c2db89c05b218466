/*
 * Checks the runtime's text encodings, hashes, seeded random numbers, regular expressions and
 * Base64 decoding against fixed expected results. Inputs are written as UTF-8 literals, turned
 * into managed strings, passed through the class under test and turned back into std::string or
 * hex, so that a failure prints readable text. Wrong arguments are checked by the type of managed
 * exception they raise. The tests share no state beyond the runtime itself, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Corlib/Convert.h"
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
// Writes two lower-case digits for a byte, high half first, so 0x0A becomes "0a" and leading zeros
// are kept.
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
  // Four characters that take 1, 2, 1 and 4 bytes in UTF-8, 8 in all. The last lies outside the
  // basic plane, so UTF-16 needs a surrogate pair for it.
  ManagedString* text = MakeManagedString("h\xC3\xA9 \xF0\x9F\x99\x82");
  ByteArray* utf8 = Encoding::get_UTF8()->GetBytes(text);
  EXPECT_EQ(Hex(utf8), "68c3a920f09f9982");
  EXPECT_TRUE(ManagedStrings::Equals(Encoding::get_UTF8()->GetString(utf8), text));
  ByteArray* utf16 = Encoding::get_Unicode()->GetBytes(text);
  // Five UTF-16 units of two bytes each; a byte order mark would make it 12.
  EXPECT_EQ(utf16->Length(), 10);
  EXPECT_TRUE(ManagedStrings::Equals(Encoding::get_Unicode()->GetString(utf16), text));
  // ASCII replaces by UTF-16 unit, not by character: the accented letter gives one question mark
  // and the surrogate pair gives two.
  EXPECT_EQ(CryptoText(Encoding::get_ASCII()->GetString(Encoding::get_ASCII()->GetBytes(text))), "h? ??");
  EXPECT_EQ(CryptoText(Encoding::get_UTF8()->GetString(utf8, 0, 1)), "h");
  // Compares pointers: the getter has to hand out one shared object, which the lookups by name
  // below also depend on.
  EXPECT_EQ(Encoding::get_UTF8(), Encoding::get_UTF8());
  // The range starts inside the 8 bytes but would end at 4 + 5 = 9.
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { Encoding::get_UTF8()->GetString(utf8, 4, 5); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { Encoding::get_UTF8()->GetBytes(nullptr); }));
}

// Takes the length from the string's size, not from a terminator, so zero bytes inside the input
// reach the array.
ByteArray* BytesOf(const std::string& bytes) {
  ByteArray* array = ByteArray::New(int32_t(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) array->Data()[i] = uint8_t(bytes[i]);
  return array;
}
std::string BytesText(ByteArray* bytes) {
  return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->Length()));
}

// Each name or alias finds its shared encoding; the bytes were made by python3's codecs, and
// every text goes back to the same bytes' text through this runtime's encoder.
TEST(ManagedEncoding, NamesFindTheEncodingsAndTheirBytesMatchPythonsCodecs) {
  struct Case {
    const char* name;
    int32_t codePage;
    const char* text;  // UTF-8
    // A std::string so that it can hold zero bytes. Rows containing them pass an explicit length,
    // as the literal alone would end at the first zero: the UTF-16BE row would come out empty.
    std::string bytes;
  } const cases[] = {
      {"ISO-8859-1", 28591, "caf\xC3\xA9 \xC3\xBF", std::string("caf\xE9 \xFF")},
      {"latin1", 28591, "na\xC3\xAFve", std::string("na\xEFve")},
      {"iso_8859-1", 28591, "\xC2\xA0", std::string("\xA0")},
      {"UTF-7", 65000, "Hi Mom -\xE2\x98\xBA-!", std::string("Hi Mom -+Jjo--!")},
      {"utf7", 65000, "A\xE2\x89\xA2\xCE\x91.", std::string("A+ImIDkQ.")},
      {"unicode-1-1-utf-7", 65000, "1 + 1 = 2", std::string("1 +- 1 = 2")},
      {"Utf-7", 65000, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", std::string("+ZeVnLIqe-")},
      {"utf-7", 65000, "\xF0\x9F\x98\x80 x", std::string("+2D3eAA x")},
      {"UTF-16BE", 1201, "\xC3\xBC\xE2\x98\xBA", std::string("\x00\xFC\x26\x3A", 4)},
      {"utf-16", 1200, "\xC3\xBC", std::string("\xFC\x00", 2)},
      {"unicode", 1200, "a", std::string("a\x00", 2)},
      {"US-ASCII", 20127, "plain", std::string("plain")},
      {"ascii", 20127, "x", std::string("x")},
      {"UTF_8", 65001, "\xC3\xA9", std::string("\xC3\xA9")},
  };
  for (const Case& c : cases) {
    Encoding* encoding = Encoding::GetEncoding(MakeManagedString(c.name));
    ASSERT_NE(encoding, nullptr) << c.name;
    EXPECT_EQ(encoding->get_CodePage(), c.codePage) << c.name;
    // Pointer equality again, so the web name must itself be a name that GetEncoding accepts.
    EXPECT_EQ(encoding, Encoding::GetEncoding(encoding->get_WebName())) << c.name << ": the web name finds it again";
    EXPECT_EQ(CryptoText(encoding->GetString(BytesOf(c.bytes))), c.text) << c.name;
    ManagedString* text = MakeManagedString(c.text);
    // Only the round trip is checked here, not the encoder's bytes, because UTF-7 allows more than
    // one spelling of the same text.
    EXPECT_EQ(CryptoText(encoding->GetString(encoding->GetBytes(text))), c.text) << c.name << ": round trip";
  }
  EXPECT_EQ(Encoding::GetEncoding(MakeManagedString("UTF-7")), Encoding::get_UTF7());
  EXPECT_EQ(Encoding::GetEncoding(MakeManagedString("utf-8")), Encoding::get_UTF8());
  // An underscore can stand for a hyphen, as UTF_8 shows above, but a space cannot. A near miss
  // such as iso-8859-15 must not fall back to iso-8859-1.
  for (const char* unknown : {"", "koi8-r", "utf 8", "iso-8859-15"})
    EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { Encoding::GetEncoding(MakeManagedString(unknown)); }))
        << "'" << unknown << "'";
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Encoding::GetEncoding(nullptr); }));
}

// What the encoders do with what they cannot write, and the decoders with malformed bytes:
// replaced, never raised.
TEST(ManagedEncoding, UnwritableCharactersAndMalformedBytesAreReplaced) {
  Encoding* latin1 = Encoding::GetEncoding(MakeManagedString("iso-8859-1"));
  // U+00E9 fits in one Latin-1 byte; U+263A is above 0xFF and becomes a question mark.
  EXPECT_EQ(BytesText(latin1->GetBytes(MakeManagedString("\xC3\xA9\xE2\x98\xBA"))), "\xE9?");
  // A plus sign written as "+-", a shifted run closed before a base64 letter or a hyphen.
  EXPECT_EQ(BytesText(Encoding::get_UTF7()->GetBytes(MakeManagedString("a+b"))), "a+-b");
  // The first hyphen closes the base64 run and the second is the text's own. With only one, a
  // decoder would take it as the end of the run and lose the character.
  EXPECT_EQ(BytesText(Encoding::get_UTF7()->GetBytes(MakeManagedString("\xC3\xA9-"))), "+AOk--");
  // A full stop is not a base64 character, so it ends the run by itself and no closing hyphen is
  // written.
  EXPECT_EQ(BytesText(Encoding::get_UTF7()->GetBytes(MakeManagedString("\xC3\xA9."))), "+AOk.");
  // A run cut short keeps the whole units it holds; a byte above 0x7F is not UTF-7.
  EXPECT_EQ(CryptoText(Encoding::get_UTF7()->GetString(BytesOf("+AGEAYgBj-x+AGE"))), "abcxa");
  // The bad byte becomes one U+FFFD and the z after it survives, so decoding picks up again at the
  // very next byte.
  EXPECT_EQ(CryptoText(Encoding::get_UTF7()->GetString(BytesOf("a\xC3z"))), "a\xEF\xBF\xBDz");
  // UTF-8: a stray continuation byte, an overlong form and a sequence cut off at the end.
  EXPECT_EQ(CryptoText(Encoding::get_UTF8()->GetString(BytesOf("a\x80"
                                                               "b\xC0\xAF"
                                                               "c\xE9"))),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD"
            "c\xEF\xBF\xBD");
  // The explicit length of 3 keeps both zero bytes: 00 61 is the letter a and the last 00 is half
  // a unit.
  EXPECT_EQ(CryptoText(Encoding::get_BigEndianUnicode()->GetString(BytesOf(std::string("\x00"
                                                                                       "a\x00",
                                                                                       3)))),
            "a")
      << "an odd last byte is dropped";
}

TEST(ManagedHashes, Md5AndSha1MatchTheirReferenceDigests) {
  ByteArray* abc = Encoding::get_UTF8()->GetBytes(MakeManagedString("abc"));
  EXPECT_EQ(Hex(System::Security::Cryptography::MD5::Create()->ComputeHash(abc)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Hex(System::Security::Cryptography::SHA1::Create()->ComputeHash(abc)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A count of 0 hashes no bytes, so this is MD5's digest of the empty message, whatever the array
  // holds.
  EXPECT_EQ(Hex(System::Security::Cryptography::MD5::Create()->ComputeHash(abc, 1, 0)),
            "d41d8cd98f00b204e9800998ecf8427e");
  // Offset 2 plus count 2 ends at 4, past the 3 bytes.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { System::Security::Cryptography::SHA1::Create()->ComputeHash(abc, 2, 2); }));
}

TEST(ManagedRandom, SeededSequencesRepeatAndStayInRange) {
  // Two generators with one seed have to give the same sequence, as long as both are asked for the
  // same draws in the same order.
  auto* a = RuntimeApi::New<System::Random>(42);
  auto* b = RuntimeApi::New<System::Random>(42);
  for (int i = 0; i < 100; ++i) {
    const int32_t x = a->Next(-5, 5);
    EXPECT_EQ(x, b->Next(-5, 5));
    EXPECT_GE(x, -5);
    EXPECT_LT(x, 5);
    const double d = a->NextDouble();
    // The result is dropped, but the draw is needed: without it b would fall one step behind a and
    // the next comparison would fail.
    b->NextDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  // The upper bound is exclusive, yet an empty range is not an error: it gives the lower bound.
  // Only reversed bounds and a negative maximum raise.
  EXPECT_EQ(a->Next(7, 7), 7);
  EXPECT_EQ(a->Next(0), 0);
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { a->Next(3, 2); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { a->Next(-1); }));
}

TEST(ManagedRegex, MatchesReplacesAndSplits) {
  auto* number = RuntimeApi::New<Regex>(MakeManagedString("(\\d+)-(\\d+)"));
  auto* m = number->Match(MakeManagedString("\xF0\x9F\x99\x82 id 12-345!"));
  ASSERT_TRUE(m->get_Success());
  // The emoji takes two units, then come a space, "id" and another space: 2 + 1 + 2 + 1 = 6.
  // Counting characters would give 5.
  EXPECT_EQ(m->get_Index(), 6) << "indices count UTF-16 code units";
  EXPECT_EQ(CryptoText(m->get_Value()), "12-345");
  EXPECT_EQ(CryptoText(m->GroupValue(2)), "345");
  EXPECT_FALSE(number->Match(MakeManagedString("none"))->get_Success());
  EXPECT_EQ(CryptoText(number->Replace(MakeManagedString("1-2 and 3-4"), MakeManagedString("$2:$1"))), "2:1 and 4:3");
  auto* parts = RuntimeApi::New<Regex>(MakeManagedString(",\\s*"))->Split(MakeManagedString("a, b,c"));
  ASSERT_EQ(parts->Length(), 3);
  EXPECT_EQ(CryptoText(parts->Data()[2]), "c");
  // The static form takes the input first and the pattern second. Swapped arguments would still
  // compile, since both are strings.
  EXPECT_TRUE(Regex::IsMatch(MakeManagedString("HELLO"), MakeManagedString("^[A-Z]+$")));
  // The constructor's second argument, true, makes matching ignore case.
  EXPECT_TRUE(RuntimeApi::New<Regex>(MakeManagedString("hello"), true)->IsMatch(MakeManagedString("HeLLo")));
  EXPECT_EQ(CryptoText(Regex::Escape(MakeManagedString("a.b*c"))), "a\\.b\\*c");
  // The pattern is checked when the object is built, so a bad one raises before any text is
  // matched.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([] { RuntimeApi::New<Regex>(MakeManagedString("(unclosed")); }));
}

// Global replacement and splitting as ECMAScript does them (empty matches step one character,
// a surrogate pair being one), the replacement's "$" forms, and hostile input: a long text that
// a recursive matcher would overflow the stack on, and a pattern that backtracks exponentially,
// which ends within the search bounds as no match.
TEST(ManagedRegex, GlobalReplacementSplittingAndHostileInput) {
  // In the third row group 2 took no part and gives nothing, while $3 names no group and stays as
  // written. In the last row the dollar anchor matches only at the very end, not before a final
  // newline.
  struct Case {
    const char* pattern;
    const char* input;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"x*", "abc", "-", "-a-b-c-"},
      {"x*", "\xF0\x9F\x99\x82", "-", "-\xF0\x9F\x99\x82-"},
      {"(a)(b)?", "ac", "[$1|$2|$&|$$|$3]", "[a||a|$|$3]c"},
      {"b", "abc", "<$`|$'>", "a<a|c>c"},
      {"\\u0041+", "xAAy", "_", "x_y"},
      {"o$", "foo\n", "0", "foo\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CryptoText(RuntimeApi::New<Regex>(MakeManagedString(c.pattern))
                             ->Replace(MakeManagedString(c.input), MakeManagedString(c.replacement))),
              c.expected)
        << c.pattern << " over " << c.input;
  // Cutting at the four commas leaves "", "a", "", "b" and "". The leading and inner empty parts
  // are kept and the trailing one is not, hence 4.
  auto* parts = RuntimeApi::New<Regex>(MakeManagedString(","))->Split(MakeManagedString(",a,,b,"));
  ASSERT_EQ(parts->Length(), 4);
  EXPECT_EQ(CryptoText(parts->Data()[0]), "");
  EXPECT_EQ(CryptoText(parts->Data()[2]), "");
  EXPECT_EQ(CryptoText(parts->Data()[3]), "b");
  // Empty input still gives one part, not an empty array.
  EXPECT_EQ(RuntimeApi::New<Regex>(MakeManagedString(","))->Split(MakeManagedString(""))->Length(), 1);

  const std::string longText(200000, 'a');
  EXPECT_TRUE(RuntimeApi::New<Regex>(MakeManagedString("^(a|b)*$"))->IsMatch(MakeManagedString(longText.c_str())));
  // The final exclamation mark rules out a match, and 40 letters can be shared among the repeated
  // groups in 2^39 ways, too many to try one by one.
  const std::string hostile = std::string(40, 'a') + "!";
  EXPECT_FALSE(RuntimeApi::New<Regex>(MakeManagedString("^(a+)+$"))->IsMatch(MakeManagedString(hostile.c_str())));
  // Built from raw units, because well-formed UTF-8 cannot express a lone surrogate.
  const char16_t units[] = {u'a', char16_t(0xD800), u'b'};
  auto* unpaired = RuntimeApi::NewStringFromUTF16(units, 3);
  EXPECT_TRUE(RuntimeApi::New<Regex>(MakeManagedString("b"))->IsMatch(unpaired))
      << "an unpaired surrogate is passed over";
}

namespace {
// Copies by length, so the zero byte that "AP8=" decodes to does not cut the result short.
std::string Base64Bytes(const char* text) {
  ManagedArrayOf<uint8_t>* bytes = System::Convert::FromBase64String(MakeManagedString(text));
  return std::string(reinterpret_cast<const char*>(bytes->Data()), bytes->GetLength());
}
}  // namespace

TEST(ManagedConvert, Base64TextsDecodeAndMalformedOnesAreRefused) {
  // Expected bytes from Python's base64.b64decode of the same texts.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {{"TWFu", "Man"},         {"TWE=", "Ma"},
               {"TQ==", "M"},           {"", ""},
               {" TW\tFu\r\n", "Man"},  {"AP8=", std::string("\x00\xff", 2)},
               {"+/+/", "\xfb\xff\xbf"}};
  // White space is skipped wherever it stands. Padding sets the size of the last group: "TWE="
  // gives two bytes and "TQ==" one.
  for (const Case& c : cases) EXPECT_EQ(Base64Bytes(c.text), c.bytes) << c.text;
  // In order: a group short of four, a letter after padding, a single letter (6 bits, less than a
  // byte), a character outside the alphabet, padding after a full group, padding alone, and data
  // after the padding has ended the text.
  for (const char* bad : {"TWF", "TW=u", "T===", "TWF*", "TWFu=", "====", "TQ==TWFu"})
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] {
      System::Convert::FromBase64String(MakeManagedString(bad));
    })) << bad;
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { System::Convert::FromBase64String(nullptr); }));
}
