/*
 * Turns server text into typed data and holds the conversions and log helpers around it.
 * ParseServerMessage runs a size test and two character scans over the raw text, so a text beyond
 * the limits never reaches the JSON library; it then checks member types and moves the payload out
 * of the parsed tree. Functions that can fail answer a bool and pass the result through a
 * reference. The date functions work in 100-ns ticks, ParseIsoDateTime and TicksToDate running
 * opposite ways through the same March-based calendar arithmetic.
 */
#include "Game/Online/ServerMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "Game/Content/GameContent.h"

namespace Game {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end and needs no case of its own.
  // 1970-01-01 goes through as y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
constexpr int64_t kDaysTo1970 = 719162;  // 0001-01-01 to 1970-01-01

// Reads exactly `count` digits, with no sign or blank accepted. The bounds test comes first, so a
// caller may pass a position past the end; `out` changes only on success.
bool Digits(const std::string& text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

// `out` points into `object`, so it holds only while that member stays in place; for an absent key
// it keeps its earlier value.
bool MemberIs(const Json& object, const char* key, const Json*& out) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  out = &*it;
  return true;
}
}  // namespace

namespace {
// Hands `at` each character of the text outside its strings, and the quote that opens each string
// (the string itself skipped); stops where `at` answers false.
template <class At>
void ForEachOutsideStrings(const std::string& text, At at) {
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // An escaped character is passed over with its backslash, so the inner quote of "a\"}" does
      // not end the string and the brace is not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    inString = c == '"';
    if (!at(c)) return;
  }
}
}  // namespace

// The depth grows by one per bracket and the scan stops at the first excess, so an answer above
// `limit` means only "too deep", not the real depth. The text [[1]] gives 2.
int JsonNestingDepth(const std::string& text, int limit) {
  int depth = 0, deepest = 0;
  ForEachOutsideStrings(text, [&](char c) {
    if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    return deepest <= limit;
  });
  return deepest;
}

// In {"a":1,"b":[2,3]} the first quote makes 1 and the first comma 2; the comma in the array is
// ignored because the innermost open entry is no object.
size_t JsonWidestObject(const std::string& text, size_t limit) {
  // Per open array or object: whether it is an object, and its members so far (its commas and
  // the key that opens its first member).
  std::vector<std::pair<bool, size_t>> open;
  size_t widest = 0;
  ForEachOutsideStrings(text, [&](char c) {
    if (c == '{' || c == '[') {
      open.emplace_back(c == '{', 0);
    } else if (c == '}' || c == ']') {
      // An unmatched closing bracket must not pop an empty stack; the parser refuses such a text
      // later.
      if (!open.empty()) open.pop_back();
    } else if (!open.empty() && open.back().first) {
      size_t& members = open.back().second;
      if (c == '"' && members == 0)
        members = 1;
      else if (c == ',')
        ++members;
      widest = std::max(widest, members);
    }
    return widest <= limit;
  });
  return widest;
}

// On false `error` holds the reason and `out` may be partly filled. A null member counts as
// absent, apart from the data member, which is taken as it comes.
bool ParseServerMessage(const std::string& text, ServerMessage& out, std::string& error) {
  namespace sm = game_content::server_message;
  out = ServerMessage();
  if (text.size() > kMaxServerMessageBytes) {
    error = "message of " + std::to_string(text.size()) + " bytes is over the size cap";
    return false;
  }
  // Both scans have to precede the parse, which builds the whole tree.
  if (JsonNestingDepth(text, kMaxServerMessageDepth) > kMaxServerMessageDepth) {
    error = "message nests deeper than " + std::to_string(kMaxServerMessageDepth);
    return false;
  }
  if (JsonWidestObject(text, kMaxServerObjectMembers) > kMaxServerObjectMembers) {
    error = "an object of the message has more than " + std::to_string(kMaxServerObjectMembers) + " members";
    return false;
  }
  // With exceptions turned off, the library answers malformed text with a discarded value.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = "message is not JSON";
    return false;
  }
  if (!root.is_object()) {
    error = std::string("message is a JSON ") + JsonTypeName(root) + ", not an object";
    return false;
  }
  const Json* member = nullptr;
  auto integer32 = [&](const char* key, int32_t& target) {
    if (!MemberIs(root, key, member) || member->is_null()) return true;
    if (!member->is_number_integer()) {
      error = std::string("member ") + key + " is a " + JsonTypeName(*member) + ", not an integer";
      return false;
    }
    // An unsigned value above INT64_MAX would turn negative in the conversion,
    // 18446744073709551615 becoming -1. Pinned to INT64_MAX, it fails the range test below.
    const int64_t v =
        member->is_number_unsigned() && member->get<uint64_t>() > INT64_MAX ? INT64_MAX : member->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      error = std::string("member ") + key + " is out of range";
      return false;
    }
    target = static_cast<int32_t>(v);
    return true;
  };
  if (!integer32(sm::kType, out.type) || !integer32(sm::kRequestId, out.requestId)) return false;
  if (out.requestId < 0) {
    error = "member " + std::string(sm::kRequestId) + " is negative";
    return false;
  }
  if (MemberIs(root, sm::kResult, member) && !member->is_null()) {
    if (!member->is_boolean()) {
      error = std::string("member ") + sm::kResult + " is a " + JsonTypeName(*member) + ", not a boolean";
      return false;
    }
    out.result = member->get<bool>();
  }
  if (MemberIs(root, sm::kErrorKey, member) && !member->is_null()) {
    if (!member->is_string()) {
      error = std::string("member ") + sm::kErrorKey + " is a " + JsonTypeName(*member) + ", not a text";
      return false;
    }
    out.errorKey = member->get<std::string>();
  }
  if (MemberIs(root, sm::kData, member)) out.data = std::move(root[sm::kData]);
  struct RecordMember {
    const char* key;
    std::optional<Json>* target;
  };
  const RecordMember records[] = {
      {sm::kPlayerRecord, &out.playerRecord}, {sm::kClockRecord, &out.clockRecord},
      {sm::kRoomRecord, &out.roomRecord},     {sm::kMatchRecord, &out.matchRecord},
      {sm::kPairRecord, &out.pairRecord},     {sm::kTableRecord, &out.tableRecord},
  };
  // An absent or null record leaves its target untouched, while one of another type refuses the
  // whole message.
  for (const RecordMember& r : records) {
    if (!MemberIs(root, r.key, member) || member->is_null()) continue;
    if (!member->is_object()) {
      error = std::string("record ") + r.key + " is a " + JsonTypeName(*member) + ", not an object";
      return false;
    }
    *r.target = std::move(root[r.key]);
  }
  return true;
}

// Arrays and objects are refused and leave `out` as it was.
bool JsonToText(const Json& value, std::string& out) {
  if (value.is_null())
    out.clear();
  else if (value.is_string())
    out = value.get<std::string>();
  else if (value.is_boolean())
    out = value.get<bool>() ? "True" : "False";
  else if (value.is_number())
    out = value.dump();
  else
    return false;
  return true;
}

// Refuses what does not fit instead of clamping it, and writes `out` only on success.
bool JsonToInt(const Json& value, int32_t& out) {
  double number = 0;
  if (value.is_null())
    number = 0;
  else if (value.is_boolean())
    number = value.get<bool>() ? 1 : 0;
  else if (value.is_number_integer() && !value.is_number_unsigned()) {
    // Signed integers are compared exactly. Unsigned ones take the double path, where every value
    // within int32 is exact as well.
    const int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
  } else if (value.is_number())
    number = value.get<double>();
  else if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.empty() || s.size() > 32) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so it is cleared
    // first.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The number must fill the whole text: "12a" and "1.5" stop early and fail. A leading blank
    // needs its own test because strtoll skips it.
    if (errno != 0 || end != s.c_str() + s.size() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
  } else
    return false;
  if (!std::isfinite(number)) return false;
  // Rounding comes before the range test, so 2147483647.4 is accepted. In the default rounding
  // mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  const double rounded = std::nearbyint(number);
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(rounded);
  return true;
}

// The number 1 converts, but the text "1" does not: among texts only the two words count.
bool JsonToBool(const Json& value, bool& out) {
  if (value.is_null())
    out = false;
  else if (value.is_boolean())
    out = value.get<bool>();
  else if (value.is_number())
    out = value.get<double>() != 0.0;
  else if (value.is_string()) {
    std::string s = value.get<std::string>();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true")
      out = true;
    else if (s == "false")
      out = false;
    else
      return false;
  } else
    return false;
  return true;
}

const char* JsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "number";
    default: return "value";
  }
}

std::string JsonText(const Json& value) { return value.dump(); }

// The key is lowered but the list entries are compared as they stand, so an entry has to be lower
// case to match. Entries longer than four characters also match inside a key: "accessToken" is
// caught by "token", while "pwd" must be the whole key.
bool IsSecretKey(const std::string& key) {
  std::string k;
  for (const char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kSecrets[] = {"password",
                                         "passwd",
                                         "pwd",
                                         "token",
                                         "secret",
                                         "cookie",
                                         "credential",
                                         game_content::game_cookies::kCredential,
                                         game_content::account_record::kAccountText2};
  for (const char* s : kSecrets)
    if (k == s || (std::string(s).size() > 4 && k.find(s) != std::string::npos)) return true;
  return false;
}

// Stops at the first byte of the code point after the last wanted one. For the bytes 61 C3 A9 and
// one character it stops at C3 and keeps 61; zero characters give the empty text.
std::string CutToCharacters(const std::string& text, size_t characters) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    // A code point begins at every byte that is not a continuation byte (10xxxxxx).
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == characters) break;
  }
  return text.substr(0, at);
}

std::string RedactForLog(const std::string& text, size_t limit) {
  // Masks the string value after every quoted secret key ("key": "value" -> "key": "***").
  std::string out;
  out.reserve(std::min(text.size(), limit) + 16);
  size_t i = 0;
  while (i < text.size() && out.size() < limit) {
    const char c = text[i];
    if (c == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      // An unterminated string is taken to reach the last character of the text.
      if (end >= text.size()) end = text.size() - 1;
      const std::string key = text.substr(i + 1, end - i - 1);
      out.append(text, i, end - i + 1);
      i = end + 1;
      size_t j = i;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      // Only a quoted text followed by a colon is a key; the word "token" as a value is copied as
      // it is.
      if (j < text.size() && text[j] == ':' && IsSecretKey(key)) {
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        size_t valueEnd = j;
        if (j < text.size() && text[j] == '"') {
          valueEnd = j + 1;
          while (valueEnd < text.size() && text[valueEnd] != '"') valueEnd += text[valueEnd] == '\\' ? 2 : 1;
          valueEnd = std::min(valueEnd + 1, text.size());
        } else {
          while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}') ++valueEnd;
        }
        // The colon and the blanks around it are rewritten too, so "token" : "abc" becomes
        // "token":"***".
        out += ":\"***\"";
        i = valueEnd;
      }
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? '?' : c;
    ++i;
  }
  // Quoted texts were appended unchanged above, so their control bytes are replaced here.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  // A quoted text is appended whole and can overshoot the limit.
  if (out.size() > limit) out.resize(limit);
  if (text.size() > i) out += "...";
  return out;
}

bool ParseIsoDateTime(const std::string& text, int64_t& ticks) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes first so that text[4] and text[7] exist.
  if (text.size() < 10 || !Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
      !Digits(text, 8, 2, day))
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  size_t at = 10;
  int64_t fraction = 0;
  int64_t offsetMinutes = 0;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    if (!Digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !Digits(text, at + 4, 2, minute))
      return false;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!Digits(text, at + 1, 2, second)) return false;
      at += 3;
      if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          // Seven digits are kept, one step being 100 ns, and further ones are dropped without
          // rounding: .5 is padded to 5000000 and .123456789 becomes 1234567.
          if (digits < 7) fraction = fraction * 10 + (text[at] - '0');
          ++digits;
          ++at;
        }
        if (digits == 0) return false;
        for (int d = digits; d < 7; ++d) fraction *= 10;
      }
    }
    // This refuses 24:00 and a leap second of 60.
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (at < text.size() && text[at] == 'Z') {
      ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      int oh = 0, om = 0;
      if (!Digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
          !Digits(text, at + 4, 2, om) || oh > 23 || om > 59)
        return false;
      // The offset is subtracted below to reach UTC: 12:00+02:00 becomes 10:00. A time without Z
      // or offset counts as UTC.
      offsetMinutes = (text[at] == '+' ? 1 : -1) * (oh * 60 + om);
      at += 6;
    }
  }
  if (at != text.size()) return false;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kDaysTo1970;
  ticks = days * kTicksPerDay + ((hour * 60 + minute - offsetMinutes) * 60 + second) * kTicksPerSecond + fraction;
  return true;
}

// The reverse of DaysFromCivil for ticks of 0 or more; the time of day is dropped. Ticks 0 give z
// 306, doy 306 and mp 10, which lead to day 1, month 1 and year 0 + 1.
void TicksToDate(int64_t ticks, int& year, int& month, int& day) {
  int64_t z = ticks / kTicksPerDay - kDaysTo1970 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before the division by 365, so the last day of a leap year stays in
  // its year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace Game
