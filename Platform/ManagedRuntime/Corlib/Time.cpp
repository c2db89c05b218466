/*
 * Converts between tick counts, calendar fields and ISO 8601 text, and builds DateTimeOffset on
 * top. CivilFromTicks and TicksFromCivil are inverses working in day counts; formatting uses the
 * first and parsing ends in the second, which does the range checks. A DateTimeOffset holds its
 * instant in UTC with the offset beside it, so comparing needs only the ticks, while get_DateTime
 * and ToString add the offset back. Both the constructor and Parse go through MakeOffset, which
 * refuses instants outside the supported range.
 */
#include "Platform/ManagedRuntime/Corlib/Time.h"

#include <cstdio>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace System {

namespace {
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 0001-01-01 to 1970-01-01, and from 0000-03-01 to 1970-01-01 (the era origin of
// the civil-date algorithm below).
constexpr int64_t kDaysToUnixEpoch = 719162;
// 306 more than the constant above: the days from 0000-03-01 to 0001-01-01.
constexpr int64_t kEraOriginToUnixEpoch = 719468;
constexpr int32_t kMaxOffsetMinutes = 14 * 60;

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1 to 12, as it indexes the table; TicksFromCivil tests that before it calls
// this.
int32_t DaysInMonth(int64_t year, int32_t month) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The kind sits in the top two bits and the ticks below, so ticks must be non-negative and under
// 2^62. The code here uses 0 for no kind, 1 for UTC and 2 for local time.
DateTime MakeDateTime(int64_t ticks, uint64_t kind) { return DateTime{static_cast<uint64_t>(ticks) | (kind << 62)}; }

/// Reads exactly `count` decimal digits at `at`.
bool ReadDigits(std::u16string_view text, size_t& at, size_t count, int32_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = text[at + i];
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  // `at` moves only when all the digits were there; `value` may be changed even on failure.
  at += count;
  return true;
}

// Leaves `at` alone on a mismatch, so the parser can also use it to probe for optional parts such
// as the seconds.
bool Expect(std::u16string_view text, size_t& at, char16_t c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}
}  // namespace

CivilDateTime CivilFromTicks(int64_t ticks) {
  const int64_t days = ticks / kTicksPerDay;
  const int64_t dayTicks = ticks % kTicksPerDay;
  // Civil date from a day count: eras of 400 years starting on 0000-03-01.
  const int64_t z = days - kDaysToUnixEpoch + kEraOriginToUnixEpoch;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365: one per 1460 days, except at centuries, but
  // again at 400 years. The result is 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and any five in a row from there have 153 days. Ticks 0 give z =
  // 306, year 0 of the era, day 306 and mp = 10, which is 1 January.
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDateTime civil;
  civil.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year: the example above gives year 1.
  civil.year = static_cast<int32_t>(yoe + era * 400 + (civil.month <= 2 ? 1 : 0));
  const int64_t seconds = dayTicks / kTicksPerSecond;
  civil.hour = static_cast<int32_t>(seconds / 3600);
  civil.minute = static_cast<int32_t>(seconds / 60 % 60);
  civil.second = static_cast<int32_t>(seconds % 60);
  civil.fraction = static_cast<int32_t>(dayTicks % kTicksPerSecond);
  return civil;
}

// Returns false and leaves `ticks` untouched when a field is out of range, including the day for
// its month: 29 February passes in 2000 but not in 1900.
bool TicksFromCivil(const CivilDateTime& c, int64_t& ticks) {
  if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > DaysInMonth(c.year, c.month) ||
      c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59 || c.fraction < 0 ||
      c.fraction >= kTicksPerSecond)
    return false;
  // The inverse of CivilFromTicks: years counted from March, so the leap day ends a year.
  const int64_t y = c.year - (c.month <= 2 ? 1 : 0);
  const int64_t era = y / 400;  // years are positive here
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (c.month > 2 ? c.month - 3 : c.month + 9) + 2) / 5 + c.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - kEraOriginToUnixEpoch + kDaysToUnixEpoch;
  ticks = days * kTicksPerDay + (c.hour * 3600LL + c.minute * 60LL + c.second) * kTicksPerSecond + c.fraction;
  return true;
}

std::string FormatIsoDateTime(int64_t ticks, bool trimFraction) {
  const CivilDateTime c = CivilFromTicks(ticks);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07d", c.year, c.month, c.day, c.hour, c.minute,
                c.second, c.fraction);
  std::string out = text;
  // The text has a point and seven digits here, so the trimming stops at the point at the latest:
  // ".5000000" becomes ".5", and ".0000000" goes away with its point.
  if (trimFraction) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

// `parsed` is filled step by step, so its content counts only when the result is true.
bool ParseIsoDateTime(std::u16string_view text, IsoDateTimeText& parsed) {
  text = ManagedStrings::TrimBlanks(text);
  CivilDateTime c;
  size_t at = 0;
  if (!ReadDigits(text, at, 4, c.year) || !Expect(text, at, u'-') || !ReadDigits(text, at, 2, c.month) ||
      !Expect(text, at, u'-') || !ReadDigits(text, at, 2, c.day))
    return false;
  if (at >= text.size() || (text[at] != u'T' && text[at] != u' ')) return false;
  ++at;
  if (!ReadDigits(text, at, 2, c.hour) || !Expect(text, at, u':') || !ReadDigits(text, at, 2, c.minute)) return false;
  if (Expect(text, at, u':')) {
    if (!ReadDigits(text, at, 2, c.second)) return false;
    if (Expect(text, at, u'.')) {
      int32_t digits = 0;
      int32_t scale = static_cast<int32_t>(kTicksPerSecond);
      for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        // An eighth digit would be finer than one tick, so it is refused, not rounded.
        if (digits == 7) return false;
        scale /= 10;
        // Each digit is worth a tenth of the one before: ".25" adds 2 * 1000000 + 5 * 100000
        // ticks.
        c.fraction += (text[at] - u'0') * scale;
      }
      if (digits == 0) return false;
    }
  }
  // ReadDigits checks form only, so a date like 2023-02-30 is turned down here.
  if (!TicksFromCivil(c, parsed.ticks)) return false;
  parsed.hasOffset = false;
  parsed.offsetMinutes = 0;
  if (at == text.size()) return true;
  if (text[at] == u'Z' || text[at] == u'z') {
    parsed.hasOffset = true;
    return at + 1 == text.size();
  }
  if (text[at] != u'+' && text[at] != u'-') return false;
  const int32_t sign = text[at++] == u'-' ? -1 : 1;
  int32_t hours = 0;
  int32_t minutes = 0;
  if (!ReadDigits(text, at, 2, hours) || !Expect(text, at, u':') || !ReadDigits(text, at, 2, minutes) ||
      at != text.size() || minutes > 59)
    return false;
  // "+05:30" gives 330 and "-03:00" gives -180; "+14:00" is the largest accepted.
  parsed.offsetMinutes = sign * (hours * 60 + minutes);
  parsed.hasOffset = true;
  return parsed.offsetMinutes >= -kMaxOffsetMinutes && parsed.offsetMinutes <= kMaxOffsetMinutes;
}

// --- System.DateTimeOffset -----------------------------------------------------------------------
namespace {
DateTimeOffset MakeOffset(int64_t clockTicks, int64_t offsetMinutes) {
  // The clock runs ahead of UTC by the offset, so 12:00 at +02:00 is stored as 10:00.
  const int64_t utcTicks = clockTicks - offsetMinutes * kTicksPerMinute;
  if (utcTicks < 0 || utcTicks > kMaxDateTimeTicks)
    RuntimeApi::RaiseArgumentOutOfRangeException("offset", "The instant at that offset lies outside years 1 to 9999.");
  DateTimeOffset result{};
  result.m_dateTime = MakeDateTime(utcTicks, 1);
  result.m_offsetMinutes = static_cast<int16_t>(offsetMinutes);
  return result;
}

/// This machine's offset from UTC now, in minutes.
int64_t LocalOffsetMinutes() {
  // Reads the same clock ticks as local time and converts them to UTC; the difference is the
  // offset.
  const int64_t ticks = DateTime::get_Now().get_Ticks();
  return (ticks - MakeDateTime(ticks, 2).ToUniversalTime().get_Ticks()) / kTicksPerMinute;
}
}  // namespace

void DateTimeOffset::Ctor(DateTime dateTime) {
  *this = MakeOffset(dateTime.get_Ticks(), dateTime.get_Kind() == 1 ? 0 : LocalOffsetMinutes());
}

DateTimeOffset DateTimeOffset::Parse(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  IsoDateTimeText parsed;
  if (!ParseIsoDateTime(ManagedStrings::View(input), parsed))
    RuntimeApi::RaiseFormatException("The text is not a date and time of the form yyyy-MM-ddTHH:mm:ss+HH:mm.");
  return MakeOffset(parsed.ticks, parsed.hasOffset ? parsed.offsetMinutes : LocalOffsetMinutes());
}

// Gives the clock time at the stored offset, not UTC, with kind 0.
DateTime DateTimeOffset::get_DateTime() { return MakeDateTime(get_UtcTicks() + m_offsetMinutes * kTicksPerMinute, 0); }

ManagedString* DateTimeOffset::ToString() {
  // Sign and size are printed apart, since / and % on a negative value would put a minus in both
  // parts: -90 becomes "-01:30".
  const int32_t offset = m_offsetMinutes < 0 ? -m_offsetMinutes : m_offsetMinutes;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", m_offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return MakeManagedString(FormatIsoDateTime(get_DateTime().get_Ticks(), false) + zone);
}

// Compares instants, so 12:00+02:00 equals 10:00+00:00. The class is checked before unboxing.
bool DateTimeOffset::Equals(ManagedObject* other) {
  return other && other->m_Class == ClassOf<DateTimeOffset>() &&
         UnboxedValue<DateTimeOffset>(other)->get_UtcTicks() == get_UtcTicks();
}

// Built from the UTC ticks alone, so values that Equals treats as equal hash alike.
int32_t DateTimeOffset::GetHashCode() {
  const int64_t ticks = get_UtcTicks();
  return static_cast<int32_t>(ticks ^ (ticks >> 32));
}

}  // namespace System
