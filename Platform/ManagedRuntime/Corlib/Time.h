#pragma once
// The ISO 8601 text of dates ("yyyy-MM-ddTHH:mm:ss.fffffff"),
// shared by the date types and the JSON codec.

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/Corlib/DateTimeOffset.h"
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

}  // namespace System
