/*
 * Checks the conversions between UTF-8 and UTF-16 and the string class that holds converted text.
 * The run functions take source and target pointers by reference and advance them, so the tests
 * can see how far a conversion came when it stopped. Strict mode reports malformed input, while
 * the lenient one goes on past it. Tables cover the chosen edge cases, and two sweeps compare
 * decoder, encoder and legality check over large ranges of input. The ToUTF16 and ToUTF8 helpers
 * size the buffers and trim them to the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

namespace {
using Units = std::vector<char16_t>;
using Bytes = std::vector<uint8_t>;

// UTF-8 yields at most one unit per byte (four bytes give two units), so the buffer cannot run
// out. The count starts at 99 so that a call that leaves it unset produces a wrong length.
Units ToUTF16(const Bytes& in, bool* ok = nullptr) {
  Units out(in.size() + 1);
  size_t n = 99;
  bool result = ConvertUTF8ToUTF16(reinterpret_cast<const char*>(in.data()), in.size(), out.data(), n);
  if (ok) *ok = result;
  out.resize(n);
  return out;
}

// A unit needs at most three bytes and a pair four in total, so four per unit is always enough.
Bytes ToUTF8(const Units& in, bool strict, UTFConversionResult* result) {
  Bytes out(in.size() * 4 + 1);
  const char16_t* s = in.data();
  uint8_t* t = out.data();
  *result = EncodeUTF8Run(s, in.data() + in.size(), t, out.data() + out.size(), strict);
  out.resize(static_cast<size_t>(t - out.data()));
  return out;
}

struct DecodeCase {
  const char* what;
  Bytes input;
  Units expected;
};
}  // namespace

// U+1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, hence D83D
// DE00. In the bad cases, bytes that cannot begin or continue a legal sequence become one U+FFFD
// each, while a legal beginning that is cut short, such as E2 82 before 'A', becomes a single one.
TEST(UnicodeConversion, UTF8ToUTF16KeepsAstralCharactersAndReplacesOnlyBadSequences) {
  const DecodeCase cases[] = {
      {"ascii", {'A', 'z'}, {0x41, 0x7A}},
      {"two-byte", {0xC3, 0xA9}, {0xE9}},
      {"three-byte", {0xE2, 0x82, 0xAC}, {0x20AC}},
      {"highest BMP", {0xEF, 0xBF, 0xBF}, {0xFFFF}},
      {"emoji as a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {"emoji inside text", {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, {0x61, 0xD83D, 0xDE00, 0x62}},
      {"highest scalar", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
      {"stray byte in text", {'a', 'b', 0xFF, 'c', 'd'}, {0x61, 0x62, 0xFFFD, 0x63, 0x64}},
      {"stray continuation", {0x80, 'x'}, {0xFFFD, 0x78}},
      {"encoded surrogate", {0xED, 0xA0, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD}},
      {"overlong NUL", {0xC0, 0x80}, {0xFFFD, 0xFFFD}},
      {"lead above F4", {0xF5, 0x80, 0x80, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"cut sequence before ascii keeps the ascii", {0xE2, 0x82, 'A'}, {0xFFFD, 0x41}},
      {"cut four-byte sequence", {0xF0, 0x9F, 0x98, 'A', 0xC3, 0xA9}, {0xFFFD, 0x41, 0xE9}},
      {"unfinished tail is dropped", {'x', 0xE2, 0x82}, {0x78}},
  };
  for (const DecodeCase& c : cases) {
    bool ok = false;
    EXPECT_EQ(ToUTF16(c.input, &ok), c.expected) << c.what;
    // Success is reported even when characters were replaced or an unfinished tail was dropped.
    EXPECT_TRUE(ok) << c.what;
  }
}

TEST(UnicodeConversion, StrictDecodeStopsAtTheOffendingSequence) {
  struct Case {
    const char* what;
    Bytes input;
    UTFConversionResult result;
    size_t consumed;
    size_t written;
  } cases[] = {
      {"encoded surrogate", {'a', 'b', 0xED, 0xA0, 0x80}, kUTFConversionIllegal, 2, 2},
      {"overlong", {0xC0, 0x80}, kUTFConversionIllegal, 0, 0},
      {"unfinished", {'a', 0xE2, 0x82}, kUTFConversionSourceExhausted, 1, 1},
      {"complete", {0xF0, 0x9F, 0x98, 0x80}, kUTFConversionDone, 4, 2},
  };
  for (const Case& c : cases) {
    char16_t out[8];
    const uint8_t* s = c.input.data();
    char16_t* t = out;
    // On an error the source pointer stays at the start of the offending sequence, and the
    // characters before it are already written. An unfinished sequence has its own result, so a
    // caller can tell it from an illegal one.
    EXPECT_EQ(DecodeUTF8Run(s, s + c.input.size(), t, out + 8, true), c.result) << c.what;
    EXPECT_EQ(static_cast<size_t>(s - c.input.data()), c.consumed) << c.what;
    EXPECT_EQ(static_cast<size_t>(t - out), c.written) << c.what;
  }

  // A surrogate pair needs two units of room: nothing is consumed with one.
  const Bytes emoji = {0xF0, 0x9F, 0x98, 0x80};
  char16_t one[1];
  const uint8_t* s = emoji.data();
  char16_t* t = one;
  EXPECT_EQ(DecodeUTF8Run(s, s + 4, t, one + 1, false), kUTFConversionTargetFull);
  EXPECT_EQ(s, emoji.data());
  EXPECT_EQ(t, one);
}

// The second byte carries most of the special limits. E0 needs at least A0 and F0 at least 90,
// since lower values are overlong; ED allows up to 9F to exclude surrogates, and F4 up to 8F to
// stay within U+10FFFF. C0 and C1 could encode nothing but overlong ASCII.
TEST(UnicodeConversion, LegalSequenceCheck) {
  struct Case {
    Bytes bytes;
    bool legal;
  } cases[] = {
      {{0x41}, true},
      {{0xC2, 0xA9}, true},
      {{0xC0, 0x80}, false},
      {{0xC1, 0xBF}, false},
      {{0xE0, 0xA0, 0x80}, true},
      {{0xE0, 0x9F, 0xBF}, false},
      {{0xED, 0x9F, 0xBF}, true},
      {{0xED, 0xA0, 0x80}, false},
      {{0xE2, 0x82, 0x41}, false},
      {{0xF0, 0x90, 0x80, 0x80}, true},
      {{0xF0, 0x8F, 0xBF, 0xBF}, false},
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},
      {{0xF4, 0x90, 0x80, 0x80}, false},
      {{0xF5, 0x80, 0x80, 0x80}, false},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
      {{0xC2}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsLegalUTF8Sequence(c.bytes.data(), static_cast<int>(c.bytes.size())), c.legal)
        << std::hex << int(c.bytes[0]) << " length " << c.bytes.size();
}

// Every two- and three-byte combination and the four-byte ones over the first three bytes:
// strict decoding accepts exactly the legal sequences, and what it accepts encodes back to
// the same bytes.
TEST(UnicodeConversion, StrictDecodeAgreesWithTheLegalityCheckAndRoundTrips) {
  // Returns true when both sides agree, which includes a sequence that both reject.
  auto check = [](const uint8_t* seq, int len) {
    const uint8_t* s = seq;
    char16_t units[4];
    char16_t* t = units;
    const bool legal = IsLegalUTF8Sequence(seq, len);
    const UTFConversionResult r = DecodeUTF8Run(s, seq + len, t, units + 4, true);
    // Acceptance means both the done result and a fully consumed source; a decoder that stopped
    // early would otherwise pass.
    if (legal != (r == kUTFConversionDone && s == seq + len)) return false;
    if (!legal) return true;
    const char16_t* u = units;
    uint8_t back[4];
    uint8_t* b = back;
    if (EncodeUTF8Run(u, t, b, back + 4, true) != kUTFConversionDone) return false;
    return b - back == len && std::equal(back, b, seq);
  };
  int failures = 0;
  uint8_t seq[4];
  for (int b0 = 0xC0; b0 <= 0xFF && failures < 5; ++b0) {
    seq[0] = static_cast<uint8_t>(b0);
    for (int b1 = 0; b1 < 256; ++b1) {
      seq[1] = static_cast<uint8_t>(b1);
      if (b0 < 0xE0) {
        // The comma operator keeps the count inside the unbraced if, so it rises just on a
        // failure.
        if (!check(seq, 2)) ADD_FAILURE() << "2-byte " << b0 << " " << b1, ++failures;
        // Two-byte leads have no third byte to vary.
        continue;
      }
      for (int b2 = 0; b2 < 256; ++b2) {
        seq[2] = static_cast<uint8_t>(b2);
        if (b0 < 0xF0) {
          if (!check(seq, 3)) ADD_FAILURE() << "3-byte " << b0 << " " << b1 << " " << b2, ++failures;
        } else {
          // The fourth byte is always a valid continuation (80 to BF), so legality is decided by
          // the first three.
          seq[3] = 0x80 | static_cast<uint8_t>(b2 & 0x3F);
          if (!check(seq, 4)) ADD_FAILURE() << "4-byte " << b0 << " " << b1 << " " << b2, ++failures;
        }
      }
    }
  }
}

TEST(UnicodeConversion, EveryScalarValueRoundTripsThroughUTF8) {
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values, and strict conversion refuses them in UTF-8.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // Above the BMP, subtracting 0x10000 leaves 20 bits: the upper ten go to D800 and the lower
    // ten to DC00. For 0x10FFFF both halves are 0x3FF, giving DBFF DFFF.
    Units in = cp < 0x10000 ? Units{static_cast<char16_t>(cp)}
                            : Units{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                    static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    UTFConversionResult r;
    Bytes utf8 = ToUTF8(in, true, &r);
    const size_t expectedBytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    bool ok = false;
    Units back = ToUTF16(utf8, &ok);
    if (r != kUTFConversionDone || utf8.size() != expectedBytes || back != in) {
      ADD_FAILURE() << "code point " << std::hex << cp;
      // Stops at the first failure, since one fault could otherwise be reported for a million code
      // points.
      return;
    }
  }
}

// Lenient mode writes an unpaired surrogate as three bytes, for example DC00 as ED B0 80, and
// strict mode stops before it. The exception is a high surrogate as the last unit: there is no
// following unit to compare it with, and strict mode encodes it too.
TEST(UnicodeConversion, UTF16ToUTF8HandlesPairsAndUnpairedSurrogates) {
  struct Case {
    const char* what;
    Units input;
    bool strict;
    UTFConversionResult result;
    Bytes expected;
  } cases[] = {
      {"pair", {0xD83D, 0xDE00}, true, kUTFConversionDone, {0xF0, 0x9F, 0x98, 0x80}},
      {"mixed", {0x41, 0xE9, 0x20AC}, true, kUTFConversionDone, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"lone low, lenient", {0xDC00}, false, kUTFConversionDone, {0xED, 0xB0, 0x80}},
      {"lone low, strict", {0x41, 0xDC00}, true, kUTFConversionIllegal, {0x41}},
      {"high then other, lenient", {0xD83D, 0x41}, false, kUTFConversionDone, {0xED, 0xA0, 0xBD, 0x41}},
      {"high then other, strict", {0xD83D, 0x41}, true, kUTFConversionIllegal, {}},
      {"high as the last unit", {0x41, 0xD83D}, true, kUTFConversionDone, {0x41, 0xED, 0xA0, 0xBD}},
  };
  for (const Case& c : cases) {
    UTFConversionResult r;
    EXPECT_EQ(ToUTF8(c.input, c.strict, &r), c.expected) << c.what;
    EXPECT_EQ(r, c.result) << c.what;
  }

  // Output full: the unit that does not fit stays unconsumed.
  const char16_t pair[] = {0x41, 0xD83D, 0xDE00};
  uint8_t out[4];
  const char16_t* s = pair;
  uint8_t* t = out;
  // 'A' takes one byte and leaves three, but the pair needs four. The source therefore stops at
  // the high surrogate, and no part of the pair is written.
  EXPECT_EQ(EncodeUTF8Run(s, pair + 3, t, out + 4, false), kUTFConversionTargetFull);
  EXPECT_EQ(s, pair + 1);
  EXPECT_EQ(t, out + 1);

  char text[16];
  size_t n = 0;
  EXPECT_TRUE(ConvertUTF16ToUTF8(pair, 3, text, n));
  // The count alone gives the length here; the five bytes are one for 'A' and four for the pair.
  EXPECT_EQ(std::string(text, n), "A\xF0\x9F\x98\x80");
}

// Follows one text through converting, copying, borrowing and moving, with OwnsText telling
// whether the object holds its own units.
TEST(UTF16String, ConvertsCopiesAndBorrows) {
  UTF16String empty("");
  // Empty text is represented by a null pointer without an allocation, so code that reads the
  // units has to go by the length.
  EXPECT_EQ(empty.GetText(), nullptr);
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_FALSE(empty.OwnsText());

  UTF16String text("h\xC3\xA9\xF0\x9F\x98\x80!");
  // Eight bytes become five units: one each for 'h', the accented letter and '!', and two for the
  // emoji.
  ASSERT_EQ(text.GetLength(), 5);
  EXPECT_TRUE(text.OwnsText());
  EXPECT_EQ(Units(text.GetText(), text.GetText() + 5), (Units{0x68, 0xE9, 0xD83D, 0xDE00, 0x21}));

  UTF16String copy(text);
  EXPECT_NE(copy.GetText(), text.GetText());
  EXPECT_TRUE(copy.OwnsText());
  EXPECT_EQ(Units(copy.GetText(), copy.GetText() + 5), Units(text.GetText(), text.GetText() + 5));

  const char16_t managed[] = {0x61, 0x62};
  // Keeps the given pointer instead of copying, so the array has to outlive this use of it.
  copy.AssignBorrowed(managed, 2);
  EXPECT_EQ(copy.GetText(), managed);
  EXPECT_FALSE(copy.OwnsText());

  UTF16String owned(copy);  // a copy of borrowed text owns its units
  EXPECT_TRUE(owned.OwnsText());
  EXPECT_NE(owned.GetText(), managed);

  // Assigning empty text brings an owning string back to the null state.
  owned.Assign(empty);
  EXPECT_EQ(owned.GetText(), nullptr);
  EXPECT_FALSE(owned.OwnsText());
  copy = text;
  // Assigning a string to itself must keep its text, so the old units cannot be given up before
  // they are copied.
  copy = copy;
  EXPECT_EQ(copy.GetLength(), 5);
  UTF16String moved(std::move(copy));
  EXPECT_EQ(moved.GetLength(), 5);
  // The move leaves the source empty, so the units have a single owner.
  EXPECT_EQ(copy.GetLength(), 0);  // NOLINT(bugprone-use-after-move)
}
