// VeltoEngine.WebTranscoder and VeltoEngine.WebForm, cross-checked with python3's urllib.parse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Engine/WebForm.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

#include "tests/Managed/Engine/UrlEncodingCrossCheckTable.inc"

// The size comes from the string, so zero bytes inside it are copied too. The copy is skipped for
// an empty string, where there is nothing to point at.
ManagedArrayOf<uint8_t>* RawBytes(const std::string& bytes) {
  auto* array = ManagedArrayOf<uint8_t>::New(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return array;
}
std::string Raw(ManagedArrayOf<uint8_t>* bytes) {
  return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->Length()));
}

TEST(WebTranscoderApi, EscapesTextAsPythonsQuotePlusDoes) {
  System::Text::Encoding* utf8 = System::Text::Encoding::get_UTF8();
  // Each case takes both routes. The table's text is already UTF-8, so escaping its raw bytes must
  // give the same result as encoding the managed string with UTF-8 first.
  for (const UrlEscapeCase& c : kUrlEscapeCases) {
    EXPECT_EQ(RuntimeApi::StringToUTF8(VE::WebTranscoder::UrlEncodeText(MakeManagedString(c.text), utf8)), c.escaped)
        << c.text;
    EXPECT_EQ(Raw(VE::WebTranscoder::UrlEncodeBytes(RawBytes(c.text))), c.escaped) << c.text;
  }
}

// Every byte value: a space is '+', the unreserved printable bytes pass, the rest are escaped
// with two upper-case digits; so decoding gives the bytes back.
TEST(WebTranscoderApi, EveryByteValueEscapesOrPassesByItsClass) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  const std::string escaped = Raw(VE::WebTranscoder::UrlEncodeBytes(RawBytes(all)));
  // Position in the output: it moves by one for a byte that passes or a space, and by three for an
  // escaped one. Byte 0 takes places 0 to 2 as %00, byte 1 takes 3 to 5.
  size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    const bool unreserved = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (b == ' ') {
      EXPECT_EQ(escaped[at++], '+');
    } else if (unreserved) {
      EXPECT_EQ(escaped[at++], char(b)) << b;
    } else {
      // Room for the percent sign, two digits and the terminator.
      char expected[4];
      std::snprintf(expected, sizeof expected, "%%%02X", b);
      EXPECT_EQ(escaped.substr(at, 3), expected) << b;
      at += 3;
    }
  }
  // Nothing may follow the last byte's output: 67 single characters and 189 escapes make 634.
  EXPECT_EQ(at, escaped.size());
  EXPECT_TRUE(VE::WebTranscoder::ByteArrayContains(VE::WebTranscoder::reservedBytes, '&'));
  EXPECT_FALSE(VE::WebTranscoder::ByteArrayContains(VE::WebTranscoder::reservedBytes, '~'));
  EXPECT_EQ(Raw(VE::WebTranscoder::Byte2Hex(0xA9, VE::WebTranscoder::escapeDigits)), "A9");
  // The reserved a becomes $61, the space becomes _, b passes, and % passes as well because the
  // caller's reserved set does not name it.
  EXPECT_EQ(Raw(VE::WebTranscoder::Encode(RawBytes("a b%"), '$', '_', RawBytes("a"))), "$61_b%")
      << "the escape byte, space byte and reserved set are the caller's";
}

TEST(WebFormApi, BodiesMatchPythonsUrlencodeAndTheHeaderIsTheFormType) {
  for (const FormCase& c : kFormCases) {
    auto* form = RuntimeApi::New<VE::WebForm>();
    for (const auto& [name, value] : c.fields) form->AddField(MakeManagedString(name), MakeManagedString(value));
    // Building the body must not use up the fields, which is why it is read twice.
    EXPECT_EQ(Raw(form->Body()), c.body);
    EXPECT_EQ(Raw(form->Body()), c.body) << "built anew, the same every time";
  }
  auto* form = RuntimeApi::New<VE::WebForm>();
  auto* headers = form->Headers();
  EXPECT_EQ(headers->get_Count(), 1);
  EXPECT_EQ(RuntimeApi::StringToUTF8(headers->get_Item(MakeManagedString("Content-Type"))),
            "application/x-www-form-urlencoded");
  // Entries a caller adds to one dictionary therefore do not turn up in the next.
  EXPECT_NE(form->Headers(), headers) << "a new dictionary on every call";
}

TEST(WebFormApi, ValuesKeepTheirEncodingAndAFailedFieldLeavesNothing) {
  auto* form = RuntimeApi::New<VE::WebForm>();
  form->AddFieldEncoded(MakeManagedString("é"), MakeManagedString("é"), System::Text::Encoding::get_Unicode());
  // The encoding passed in is UTF-16 with the low byte first, so U+00E9 gives E9 and then 00.
  EXPECT_EQ(Raw(form->Body()), "%C3%A9=%E9%00") << "the name as UTF-8, the value in its own encoding";
  // A null value and a null encoding raise different exceptions. In both cases the name is valid,
  // so a name stored before the value was checked would show up in the body below.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { form->AddField(MakeManagedString("n"), nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [&] { form->AddFieldEncoded(MakeManagedString("n"), MakeManagedString("v"), nullptr); }));
  EXPECT_EQ(Raw(form->Body()), "%C3%A9=%E9%00") << "no part of the failed fields";
}

}  // namespace
