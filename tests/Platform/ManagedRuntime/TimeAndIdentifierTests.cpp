/*
 * Checks the runtime's dates, time spans, offsets, GUIDs and URIs, mostly by reading a text,
 * comparing the parsed value and writing it out again. Times are counted in ticks of 100
 * nanoseconds from the start of year 1, so 10000000 ticks make a second. Structs are boxed before
 * their text, equality and hash are asked for, so that those calls go through the runtime's
 * virtual dispatch. Tables of malformed texts fix what each parser has to refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "Platform/ManagedRuntime/Corlib/Identifiers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/Corlib/Time.h"
#include "tests/TestSupport/ManagedExpect.h"

using System::DateTimeOffset;
using System::Guid;
using System::Uri;

namespace {
std::string TimeText(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
ManagedString* S(const char* text) { return MakeManagedString(text); }
template <class T>
ManagedObject* BoxedValue(T value) {
  // Boxing needs the class and the value's address; taking the parameter by value lets callers
  // pass temporaries.
  return RuntimeApi::Box(ClassOf<T>(), &value);
}
}  // namespace

TEST(ManagedTime, TicksCivilDatesAndIsoTextRoundTrip) {
  const struct {
    int64_t ticks;
    const char* text;
  } cases[] = {
      {0, "0001-01-01T00:00:00.0000000"},
      {638000000000000000LL + 1234500, "2022-09-28T22:13:20.1234500"},
      {638447616000000000LL, "2024-02-29T00:00:00.0000000"},  // a leap day
      {System::kMaxDateTimeTicks, "9999-12-31T23:59:59.9999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(System::FormatIsoDateTime(c.ticks, false), c.text);
    System::IsoDateTimeText parsed;
    // Widens char by char, which is correct only because the texts are ASCII.
    std::u16string text(c.text, c.text + std::char_traits<char>::length(c.text));
    ASSERT_TRUE(System::ParseIsoDateTime(text, parsed)) << c.text;
    EXPECT_EQ(parsed.ticks, c.ticks) << c.text;
    EXPECT_FALSE(parsed.hasOffset);
  }
  // With true, trailing zeros of the fraction are dropped, and a zero fraction goes together with
  // its point.
  EXPECT_EQ(System::FormatIsoDateTime(638000000000000000LL + 1234500, true), "2022-09-28T22:13:20.12345");
  EXPECT_EQ(System::FormatIsoDateTime(0, true), "0001-01-01T00:00:00");
  // Every few hundred days over the whole range, through both conversions.
  for (int64_t day = 0; day <= 3652058; day += 331) {
    // 864000000000 is the ticks in a day, and day 3652058 is 9999-12-31. The added 12.3456789
    // seconds make a conversion that loses the time of day or the last digit fail.
    const int64_t ticks = day * 864000000000LL + 123456789;
    int64_t back = -1;
    ASSERT_TRUE(System::TicksFromCivil(System::CivilFromTicks(ticks), back));
    ASSERT_EQ(back, ticks) << System::FormatIsoDateTime(ticks, false);
  }
  // 2100 is divisible by 100 but not by 400, so it has no 29 February, whereas 2000, checked
  // below, has one. Hour 24 is refused too.
  const System::CivilDateTime invalid[] = {
      {2023, 2, 29}, {2100, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {0, 1, 1}, {10000, 1, 1}, {2024, 1, 1, 24},
  };
  int64_t ticks = 0;
  for (const auto& c : invalid) EXPECT_FALSE(System::TicksFromCivil(c, ticks)) << c.year << "-" << c.month;
  EXPECT_TRUE(System::TicksFromCivil({2000, 2, 29}, ticks));
}

// The date's 64-bit encoding keeps its kind, the date part clears the time of day, and the
// fixed "yyyy-MM-dd HH:mm:ss" text reads back only in exactly that shape.
TEST(ManagedTime, BinaryEncodingDatePartSpansAndTheFixedText) {
  using System::DateTime;
  const int64_t noon =
      638447616000000000LL + 12 * 36000000000LL + 34 * 600000000LL + 56 * 10000000LL;  // 2024-02-29 12:34:56
  // The kind sits in the top two bits, 2 meaning local, and the ticks in the 62 below. The largest
  // date, about 3.16e18 ticks, stays under 2^62, about 4.61e18, so the two never overlap.
  const DateTime local{uint64_t(noon) | (2ull << 62)};
  EXPECT_EQ(DateTime::FromBinary(local.ToBinary()).dateData, local.dateData);
  EXPECT_EQ(local.get_Date().get_Ticks(), 638447616000000000LL);
  EXPECT_EQ(local.get_Date().get_Kind(), 2);
  // All 62 tick bits set is more than the last valid date, so the value is brought down to the
  // maximum instead of raising.
  EXPECT_EQ(DateTime::FromBinary(int64_t(0x3FFFFFFFFFFFFFFFull)).get_Ticks(), System::kMaxDateTimeTicks) << "clamped";
  // Has kind 0 while local has kind 2: Subtract has to compare ticks alone, as kind bits left in
  // would swamp the difference of 59 minutes 59 seconds.
  const DateTime later{uint64_t(noon + 59 * 600000000LL + 59 * 10000000LL)};
  EXPECT_EQ(int64_t(later.Subtract(local).get_TotalMinutes()), 59) << "whole minutes, truncated";
  EXPECT_EQ(int64_t(local.Subtract(later).get_TotalMinutes()), -59);
  // 1.5 minutes are 90 seconds, times 10000000 ticks.
  EXPECT_EQ(System::TimeSpan::FromMinutes(1.5).get_Ticks(), 900000000LL);
  EXPECT_EQ(TimeText(local.ToFixedText()), "2024-02-29 12:34:56");

  DateTime parsed{};
  ASSERT_TRUE(DateTime::TryParseFixedText(S("2024-02-29 12:34:56"), parsed));
  EXPECT_EQ(parsed.get_Ticks(), noon);
  EXPECT_EQ(parsed.get_Kind(), 0);
  // A date that does not exist, hour 24, a one-digit month, a T as separator, a leading space and
  // a letter among the digits all return false; this parser does not raise.
  for (const char* bad : {"2023-02-29 00:00:00", "2024-02-29 24:00:00", "2024-2-29 12:34:56", "2024-02-29T12:34:56",
                          " 2024-02-29 12:34:56", "2024-02-29 12:34:5x", ""}) {
    EXPECT_FALSE(DateTime::TryParseFixedText(S(bad), parsed)) << bad;
  }
  EXPECT_FALSE(DateTime::TryParseFixedText(nullptr, parsed));
  // The clock's seconds as local time: kind local, and the same offset the clock's now uses.
  const DateTime now = DateTime::get_Now();
  const DateTime fromSeconds = DateTime::FromUnixSecondsLocal(std::time(nullptr));
  EXPECT_EQ(fromSeconds.get_Kind(), 2);
  // time() drops the fraction of a second, so the two may differ by almost one second even with no
  // delay between the calls; 2.0 leaves room for that.
  EXPECT_LE(std::abs(fromSeconds.Subtract(now).get_TotalSeconds()), 2.0);
}

TEST(ManagedTime, DateTimeOffsetParsesOffsetsAndComparesInstants) {
  // 12:30 at +02:00 is 10:30 UTC, the same instant as the next line, which also shows that outer
  // spaces and missing seconds are accepted. 05:00:00.25 at -05:30 comes to 10:30:00.25, a quarter
  // second or 2500000 ticks later.
  DateTimeOffset east = DateTimeOffset::Parse(S("2024-05-01T12:30:00+02:00"));
  DateTimeOffset utc = DateTimeOffset::Parse(S(" 2024-05-01 10:30Z "));
  DateTimeOffset west = DateTimeOffset::Parse(S("2024-05-01T05:00:00.25-05:30"));
  EXPECT_EQ(east.get_UtcTicks(), utc.get_UtcTicks());
  EXPECT_EQ(east.get_UtcDateTime().get_Kind(), 1);
  EXPECT_EQ(east.get_OffsetMinutes(), 120);
  EXPECT_EQ(west.get_OffsetMinutes(), -330);
  EXPECT_EQ(west.get_UtcTicks() - utc.get_UtcTicks(), 2500000) << "10:30:00.25 UTC";
  // Virtual calls on the boxed values reach the struct's own overrides.
  EXPECT_EQ(TimeText(ObjectToString(BoxedValue(east))), "2024-05-01T12:30:00.0000000+02:00");
  EXPECT_EQ(TimeText(ObjectToString(BoxedValue(west))), "2024-05-01T05:00:00.2500000-05:30");
  EXPECT_EQ(TimeText(ObjectToString(BoxedValue(utc))), "2024-05-01T10:30:00.0000000+00:00");
  EXPECT_TRUE(ObjectEquals(BoxedValue(east), BoxedValue(utc))) << "the same instant at another offset";
  EXPECT_FALSE(ObjectEquals(BoxedValue(east), BoxedValue(west)));
  // The boxed types differ, so the values are unequal although both stand for the same instant.
  EXPECT_FALSE(ObjectEquals(BoxedValue(east), BoxedValue(east.get_UtcDateTime())));
  // Equal values need equal hashes, so the hash has to come from the UTC instant and leave out the
  // offset.
  EXPECT_EQ(ObjectGetHashCode(BoxedValue(east)), ObjectGetHashCode(BoxedValue(utc)));

  DateTimeOffset local = DateTimeOffset::Parse(S("2024-05-01T12:30:00"));
  // Only the clock time is compared, because the offset depends on the machine that runs the test.
  EXPECT_EQ(local.get_DateTime().get_Ticks(), east.get_DateTime().get_Ticks())
      << "without an offset the clock time is kept, at this machine's offset";

  DateTimeOffset fromUtc{};
  fromUtc.Ctor(utc.get_UtcDateTime());
  EXPECT_EQ(fromUtc.get_OffsetMinutes(), 0);
  EXPECT_EQ(fromUtc.get_UtcTicks(), utc.get_UtcTicks());

  for (const char* bad : {"", "2024-05-01", "2024-05-01T", "2024-13-01T00:00Z", "2024-02-30T00:00Z",
                          "2024-05-01T12:30+15:00", "2024-05-01T12:30:00.12345678Z", "2024-05-01T12:30:00+0200",
                          "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00Zx", "24-05-01T12:30Z"})
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { DateTimeOffset::Parse(S(bad)); })) << bad;
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { DateTimeOffset::Parse(nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([] {
    // The text is well formed, hence a range error and not a format error: half past midnight less
    // one hour falls before tick 0.
    DateTimeOffset::Parse(S("0001-01-01T00:30:00+01:00"));
  })) << "before year 1 in UTC";
}

TEST(ManagedGuid, ReadsEveryFormAndWritesTheGroupedOne) {
  const char* forms[] = {"00112233-4455-6677-8899-AABBCCDDEEFF", "{00112233-4455-6677-8899-aabbccddeeff}",
                         "(00112233-4455-6677-8899-aabbccddeeff)", "00112233445566778899aabbccddeeff",
                         "  00112233-4455-6677-8899-aabbccddeeff\t"};
  Guid first = Guid::Parse(S(forms[0]));
  // The first three groups are read as whole numbers, and the rest byte by byte from _d to _k.
  EXPECT_EQ(first._a, 0x00112233);
  EXPECT_EQ(first._b, 0x4455);
  EXPECT_EQ(first._c, 0x6677);
  EXPECT_EQ(first._d, 0x88);
  EXPECT_EQ(first._k, 0xff);
  for (const char* form : forms) {
    Guid g{};
    g.Ctor(S(form));
    EXPECT_EQ(TimeText(ObjectToString(BoxedValue(g))), "00112233-4455-6677-8899-aabbccddeeff") << form;
    EXPECT_TRUE(ObjectEquals(BoxedValue(g), BoxedValue(first))) << form;
    EXPECT_EQ(ObjectGetHashCode(BoxedValue(g)), ObjectGetHashCode(BoxedValue(first)));
  }
  // The leading groups have their top bit set, so widening a signed field before printing it would
  // add extra f digits.
  Guid high = Guid::Parse(S("ffffffff-ffff-ffff-ffff-fffffffffffe"));
  EXPECT_EQ(TimeText(high.ToString()), "ffffffff-ffff-ffff-ffff-fffffffffffe") << "no sign extension";
  EXPECT_FALSE(ObjectEquals(BoxedValue(high), BoxedValue(first)));

  // Some of these have a valid length and fail on layout alone: the second keeps 32 digits but has
  // its first hyphen one place early, and the third opens with a brace and closes with a
  // parenthesis.
  for (const char* bad : {"", "0011223-34455-6677-8899-aabbccddeeff", "{00112233-4455-6677-8899-aabbccddeeff)",
                          "g0112233-4455-6677-8899-aabbccddeeff", "00112233-4455-6677-8899aabbccddeeff0",
                          "00112233445566778899aabbccddeef", "00112233-4455-6677-8899-aabbccddeeff-"})
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Guid::Parse(S(bad)); })) << bad;
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Guid::Parse(nullptr); }));
}

TEST(ManagedUri, KeepsAbsoluteTextsWithLowerCaseSchemeAndHost) {
  const struct {
    const char* given;
    const char* text;
  } cases[] = {
      {"HTTP://Example.COM", "http://example.com/"},
      {"https://User@Host.Example:8080/Path?Q=A#F", "https://User@host.example:8080/Path?Q=A#F"},
      {"http://Host?x=1", "http://host/?x=1"},
      {"file:///tmp/A.txt", "file:///tmp/A.txt"},
      {"Mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {" urn:isbn:0451450523 ", "urn:isbn:0451450523"},
  };
  for (const auto& c : cases) {
    auto* uri = RuntimeApi::New<Uri>(S(c.given));
    // Only the scheme and host are lowered; user, path, query and fragment keep their case. A host
    // without a path gains a slash, also in front of a query. The mailto and urn rows have no
    // host, so what follows the colon stays as given.
    EXPECT_EQ(TimeText(ObjectToString(uri)), c.text) << c.given;
    // The original text keeps its case and even its outer spaces.
    EXPECT_EQ(TimeText(uri->get_OriginalString()), c.given);
  }
  auto* a = RuntimeApi::New<Uri>(S("HTTP://A.example"));
  auto* b = RuntimeApi::New<Uri>(S("http://a.example/"));
  EXPECT_TRUE(ObjectEquals(a, b));
  EXPECT_EQ(ObjectGetHashCode(a), ObjectGetHashCode(b));
  EXPECT_FALSE(ObjectEquals(a, S("http://a.example/"))) << "a text is not a URI";

  // These lack a scheme, start it with a digit, leave it empty, omit the colon or put a space in
  // it.
  for (const char* bad : {"", "relative/path", "1http://x", "://x", "http", "a b:c"})
    EXPECT_TRUE(RaisesManaged<System::UriFormatException>([&] { RuntimeApi::New<Uri>(S(bad)); })) << bad;
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { RuntimeApi::New<Uri>(nullptr); }));
}
