#pragma once
// System.DateTimeOffset and the ISO 8601 text of dates ("yyyy-MM-ddTHH:mm:ss.fffffff"),
// shared by the date types and the JSON codec.

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System {

/// A date and time of day in the proleptic Gregorian calendar; tick 0 is 0001-01-01 00:00.
struct CivilDateTime {
  int32_t year = 1;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  /// Ticks (100 ns) within the second, 0..9999999.
  int32_t fraction = 0;
};

constexpr int64_t kTicksPerSecond = 10000000LL;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
/// Ticks of 9999-12-31 23:59:59.9999999, the last representable instant.
constexpr int64_t kMaxDateTimeTicks = 3155378975999999999LL;

CivilDateTime CivilFromTicks(int64_t ticks);
/// False when a field is out of its range (year 1..9999, a day the month has, ...).
bool TicksFromCivil(const CivilDateTime& civil, int64_t& ticks);
/// "yyyy-MM-ddTHH:mm:ss" and the fraction: all seven digits, or (trimmed) without trailing
/// zeros and without the point when it is zero.
std::string FormatIsoDateTime(int64_t ticks, bool trimFraction);

/// The parts of an ISO 8601 date-time text: "yyyy-MM-ddTHH:mm[:ss[.f...]]" (a blank may
/// stand for the T; one to seven fraction digits), then "Z", "+HH:mm", "-HH:mm" or nothing.
struct IsoDateTimeText {
  int64_t ticks = 0;
  bool hasOffset = false;
  int32_t offsetMinutes = 0;
};
/// False for any other text (surrounding blanks are allowed).
bool ParseIsoDateTime(std::u16string_view text, IsoDateTimeText& parsed);

/// System.DateTimeOffset: an instant (kept as UTC) and the offset from UTC of the clock
/// that read it, in whole minutes (-14:00 .. +14:00).
struct DateTimeOffset {
  VELTO_MANAGED_CLASS_BODY(DateTimeOffset);
  DateTime m_dateTime;
  int16_t m_offsetMinutes;

  /// A UTC date-time gets offset 0; a local or unspecified one this machine's offset.
  void Ctor(DateTime dateTime);
  /// The ISO 8601 forms of ParseIsoDateTime; no offset means this machine's. Null raises
  /// System.ArgumentNullException, other text System.FormatException, an instant outside
  /// years 1..9999 once the offset is applied System.ArgumentOutOfRangeException.
  static DateTimeOffset Parse(ManagedString* input);
  DateTime get_UtcDateTime() const { return m_dateTime; }
  int64_t get_UtcTicks() const { return m_dateTime.get_Ticks(); }
  /// The clock time at the offset (unspecified kind).
  DateTime get_DateTime() const;
  int32_t get_OffsetMinutes() const { return m_offsetMinutes; }
  /// The round-trip text "yyyy-MM-ddTHH:mm:ss.fffffff+HH:mm" of the clock time.
  ManagedString* ToString();
  /// Equal when the other is a DateTimeOffset at the same instant, whatever its offset.
  bool Equals(ManagedObject* other);
  int32_t GetHashCode();
};

}  // namespace System
