// Sections: encodings; regular expressions.

#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"

// Has to precede pcre2.h: it makes the plain pcre2_ names mean the 16-bit library, so offsets from
// a match index a UTF-16 string directly.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/NativeHandleTable.h"
#include "Platform/ManagedRuntime/Corlib/PublishOnce.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

// --- encodings -----------------------------------------------------------------------------------

namespace System::Text {

namespace {
constexpr int32_t kUTF8 = 0;
constexpr int32_t kUnicode = 1;
constexpr int32_t kASCII = 2;
constexpr int32_t kUTF7 = 3;
constexpr int32_t kBigEndianUnicode = 4;
constexpr int32_t kLatin1 = 5;
constexpr char16_t kReplacement = u'\uFFFD';

std::string ToUTF8(const ManagedString* text) { return RuntimeApi::StringToUTF8(text); }

// The factory sets the kind before it hands the object to PublishOnce, so what lands in the slot
// already knows its encoding.
Encoding* SharedEncoding(Encoding*& slot, int32_t kind) {
  return PublishOnce(slot, [kind] {
    auto* made = RuntimeApi::New<Encoding>();
    made->m_Kind = kind;
    return made;
  });
}

struct EncodingFacts {
  int32_t kind;
  int32_t codePage;
  const char* webName;
};
// Looked up by kind, not by position, so the order of the rows does not matter. A new kind needs a
// row here, or get_CodePage gives 0 and get_WebName an empty string.
constexpr EncodingFacts kFacts[] = {{kUTF8, 65001, "utf-8"},
                                    {kUnicode, 1200, "utf-16"},
                                    {kASCII, 20127, "us-ascii"},
                                    {kUTF7, 65000, "utf-7"},
                                    {kBigEndianUnicode, 1201, "utf-16BE"},
                                    {kLatin1, 28591, "iso-8859-1"}};

/// The names and aliases GetEncoding knows, lower case, with underscores for hyphens.
struct EncodingName {
  const char* name;
  int32_t kind;
};
// GetEncoding compares its normalised key with these byte for byte, so a row holding a capital or
// a hyphen could never match. Dots and colons stay: "ANSI_X3.4-1968" is looked up as
// "ansi_x3.4_1968".
constexpr EncodingName kNames[] = {{"utf_8", kUTF8},
                                   {"utf8", kUTF8},
                                   {"unicode_1_1_utf_8", kUTF8},
                                   {"unicode_2_0_utf_8", kUTF8},
                                   {"x_unicode_1_1_utf_8", kUTF8},
                                   {"x_unicode_2_0_utf_8", kUTF8},
                                   {"utf_7", kUTF7},
                                   {"utf7", kUTF7},
                                   {"unicode_1_1_utf_7", kUTF7},
                                   {"unicode_2_0_utf_7", kUTF7},
                                   {"csunicode11utf7", kUTF7},
                                   {"x_unicode_1_1_utf_7", kUTF7},
                                   {"x_unicode_2_0_utf_7", kUTF7},
                                   {"utf_16", kUnicode},
                                   {"utf16", kUnicode},
                                   {"utf_16le", kUnicode},
                                   {"unicode", kUnicode},
                                   {"ucs_2", kUnicode},
                                   {"iso_10646_ucs_2", kUnicode},
                                   {"csunicode", kUnicode},
                                   {"utf_16be", kBigEndianUnicode},
                                   {"unicodefffe", kBigEndianUnicode},
                                   {"us_ascii", kASCII},
                                   {"ascii", kASCII},
                                   {"us", kASCII},
                                   {"ansi_x3.4_1968", kASCII},
                                   {"ansi_x3.4_1986", kASCII},
                                   {"cp367", kASCII},
                                   {"csascii", kASCII},
                                   {"ibm367", kASCII},
                                   {"iso_ir_6", kASCII},
                                   {"iso646_us", kASCII},
                                   {"iso_646.irv:1991", kASCII},
                                   {"iso_8859_1", kLatin1},
                                   {"iso8859_1", kLatin1},
                                   {"iso_8859_1:1987", kLatin1},
                                   {"latin1", kLatin1},
                                   {"l1", kLatin1},
                                   {"iso_ir_100", kLatin1},
                                   {"ibm819", kLatin1},
                                   {"cp819", kLatin1},
                                   {"csisolatin1", kLatin1}};

// UTF-7 (RFC 2152): the characters written as they are, and the base64 alphabet of the
// shifted runs, which carry UTF-16 code units big-endian.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The inverse of kBase64, giving 0 to 63. The -1 for other bytes is what ends a shifted run in
// DecodeUTF7, and EncodeUTF7 uses the sign to decide whether a run needs its closing '-'.
int32_t Base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
// '+' is left out on purpose, since it opens a shifted run; EncodeUTF7 tests for it before asking
// here.
bool WrittenDirectly(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  return std::u16string_view(u"'(),-./:? \t\r\n").find(c) != std::u16string_view::npos;
}

// Alternates between plain characters and shifted runs. U+00E9 alone is the bits 000000 001110
// 1001, the last group padded to 100100, so values 0, 14 and 36 give "+AOk-". The text "a+b" gives
// "a+-b".
std::string EncodeUTF7(const char16_t* units, int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count;) {
    if (units[i] == u'+') {
      out += "+-";
      ++i;
    } else if (WrittenDirectly(units[i])) {
      out += char(units[i++]);
    } else {
      out += '+';
      uint32_t bits = 0;
      int32_t bitCount = 0;
      // The first unit here has failed both earlier tests, so the loop consumes at least one and
      // the outer loop moves on.
      for (; i < count && units[i] != u'+' && !WrittenDirectly(units[i]); ++i) {
        // At most 4 bits are pending when 16 more arrive, so the 20 that count fit in 32; older
        // bits above them are masked off when a digit is taken.
        bits = (bits << 16) | units[i];
        for (bitCount += 16; bitCount >= 6; bitCount -= 6) out += kBase64[(bits >> (bitCount - 6)) & 0x3F];
      }
      // The 2 or 4 bits left over are filled with zeros on the right to make a last digit.
      if (bitCount > 0) out += kBase64[(bits << (6 - bitCount)) & 0x3F];
      // The run ends with '-' unless the next character cannot be read as part of it.
      if (i == count || Base64Value(uint8_t(units[i])) >= 0 || units[i] == u'-') out += '-';
    }
  }
  return out;
}

// Reads bytes one by one until a '+' opens a run. Malformed input does not raise: a byte of 0x80
// or more outside a run becomes U+FFFD, and a run simply stops at the first byte that is not a
// base64 digit.
std::u16string DecodeUTF7(const uint8_t* data, int32_t count) {
  std::u16string out;
  for (int32_t i = 0; i < count;) {
    const uint8_t c = data[i++];
    if (c != '+') {
      out += c < 0x80 ? char16_t(c) : kReplacement;
      continue;
    }
    if (i < count && data[i] == '-') {  // "+-" is the plus sign
      out += u'+';
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int32_t bitCount = 0;
    for (int32_t value; i < count && (value = Base64Value(data[i])) >= 0; ++i) {
      bits = (bits << 6) | uint32_t(value);
      bitCount += 6;
      // A unit is complete once 16 bits are in. "AOk" brings 18, so U+00E9 comes out and the 2
      // padding bits stay in the buffer, dropped when the run ends.
      if (bitCount >= 16) {
        bitCount -= 16;
        out += char16_t((bits >> bitCount) & 0xFFFF);
      }
    }
    if (i < count && data[i] == '-') ++i;  // the run's end mark is absorbed
  }
  return out;
}

ManagedArrayOf<uint8_t>* NewBytes(const std::string& bytes) {
  auto* array = ManagedArrayOf<uint8_t>::New(static_cast<int32_t>(bytes.size()));
  // An empty string gives an empty array, with nothing to copy.
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return array;
}
}  // namespace

Encoding* Encoding::get_UTF8() { return SharedEncoding(s_UTF8, kUTF8); }
Encoding* Encoding::get_Unicode() { return SharedEncoding(s_Unicode, kUnicode); }
Encoding* Encoding::get_ASCII() { return SharedEncoding(s_ASCII, kASCII); }
Encoding* Encoding::get_UTF7() { return SharedEncoding(s_UTF7, kUTF7); }
Encoding* Encoding::get_BigEndianUnicode() { return SharedEncoding(s_BigEndianUnicode, kBigEndianUnicode); }

// Turns a name into the same shared instance slots that the static properties use. Case and the
// choice of hyphen or underscore do not matter, so "UTF-8" and "utf_8" both find UTF-8. An unknown
// name raises instead of returning null.
Encoding* Encoding::GetEncoding(ManagedString* name) {
  if (!name) RuntimeApi::RaiseArgumentNullException("name");
  std::string key = ToUTF8(name);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // of a non-ASCII name can be where char is signed.
  for (char& c : key) c = c == '-' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
  for (const EncodingName& known : kNames) {
    if (key != known.name) continue;
    switch (known.kind) {
      case kUTF7: return get_UTF7();
      case kUnicode: return get_Unicode();
      case kBigEndianUnicode: return get_BigEndianUnicode();
      case kASCII: return get_ASCII();
      case kLatin1: return SharedEncoding(s_Latin1, kLatin1);
      default: return get_UTF8();
    }
  }
  // The message quotes the name as the caller gave it, not the normalised key.
  RuntimeApi::RaiseArgumentException("name", ("'" + ToUTF8(name) + "' is not a supported encoding name.").c_str());
}

int32_t Encoding::get_CodePage() {
  for (const EncodingFacts& facts : kFacts)
    if (facts.kind == m_Kind) return facts.codePage;
  return 0;
}

ManagedString* Encoding::get_WebName() {
  for (const EncodingFacts& facts : kFacts)
    if (facts.kind == m_Kind) return RuntimeApi::NewStringFromUTF8(facts.webName, std::strlen(facts.webName));
  return RuntimeApi::EmptyString();
}

// Encodes by kind, and any kind not tested for falls through to UTF-8. No byte order mark is
// written in any branch.
ManagedArrayOf<uint8_t>* Encoding::GetBytes(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("s");
  const char16_t* units = text->GetChars();
  const int32_t n = text->m_Length;
  ManagedArrayOf<uint8_t>* bytes = nullptr;
  if (m_Kind == kUnicode || m_Kind == kBigEndianUnicode) {
    // Offset of the high byte within each pair; the low byte takes the other place. U+20AC becomes
    // AC 20 with high = 1 (little-endian) and 20 AC with high = 0 (big-endian).
    const int32_t high = m_Kind == kUnicode ? 1 : 0;
    bytes = ManagedArrayOf<uint8_t>::New(n * 2);
    for (int32_t i = 0; i < n; ++i) {
      bytes->Data()[2 * i + 1 - high] = static_cast<uint8_t>(units[i] & 0xff);
      bytes->Data()[2 * i + high] = static_cast<uint8_t>(units[i] >> 8);
    }
  } else if (m_Kind == kASCII || m_Kind == kLatin1) {
    const char16_t limit = m_Kind == kASCII ? 0x80 : 0x100;
    bytes = ManagedArrayOf<uint8_t>::New(n);
    // Works unit by unit, so a character outside the range becomes one '?', and a surrogate pair
    // becomes two.
    for (int32_t i = 0; i < n; ++i) bytes->Data()[i] = units[i] < limit ? static_cast<uint8_t>(units[i]) : '?';
  } else if (m_Kind == kUTF7) {
    bytes = NewBytes(EncodeUTF7(units, n));
  } else {
    bytes = NewBytes(ToUTF8(text));
  }
  return bytes;
}

// Does the whole encoding and measures it, so the count agrees with GetBytes by construction, at
// the cost of a temporary array. A null text raises from there.
int32_t Encoding::GetByteCount(ManagedString* text) { return GetBytes(text)->Length(); }

ManagedString* Encoding::GetString(ManagedArrayOf<uint8_t>* bytes) {
  if (!bytes) RuntimeApi::RaiseArgumentNullException("bytes");
  return GetString(bytes, 0, bytes->Length());
}

ManagedString* Encoding::GetString(ManagedArrayOf<uint8_t>* bytes, int32_t index, int32_t count) {
  if (!bytes) RuntimeApi::RaiseArgumentNullException("bytes");
  // Written as a subtraction because index + count could overflow: with 10 bytes, index 1 and
  // count INT32_MAX are refused. The sign tests come first so that the subtraction itself cannot
  // overflow. A bad count is reported under "index" too.
  if (index < 0 || count < 0 || index > bytes->Length() - count) RuntimeApi::RaiseArgumentOutOfRangeException("index");
  const uint8_t* data = bytes->Data() + index;
  std::u16string units;
  if (m_Kind == kUnicode || m_Kind == kBigEndianUnicode) {
    const int32_t high = m_Kind == kUnicode ? 1 : 0;
    // An odd byte at the end is dropped: 5 bytes give 2 units.
    units.resize(static_cast<size_t>(count / 2));
    for (int32_t i = 0; i < count / 2; ++i)
      units[i] = static_cast<char16_t>(data[2 * i + 1 - high] | (data[2 * i + high] << 8));
  } else if (m_Kind == kASCII || m_Kind == kLatin1) {
    units.resize(static_cast<size_t>(count));
    // Latin-1 bytes equal their code points, so they are widened as they are; ASCII has no meaning
    // for 0x80 and above and puts '?' there.
    for (int32_t i = 0; i < count; ++i) units[i] = m_Kind == kLatin1 || data[i] < 0x80 ? data[i] : u'?';
  } else if (m_Kind == kUTF7) {
    units = DecodeUTF7(data, count);
  } else {
    // At most one unit per byte; malformed sequences become U+FFFD, and so does one cut off
    // at the end (which the run decoder leaves unread).
    units.resize(static_cast<size_t>(count) + 1);
    const uint8_t* from = data;
    char16_t* to = units.data();
    DecodeUTF8Run(from, data + count, to, units.data() + count, false);
    // The one unit added to the buffer above leaves room for this mark even when every byte has
    // produced a unit.
    if (from < data + count) *to++ = kReplacement;
    // Cuts the buffer to what was written; without this the string would end in zero units
    // whenever a character took several bytes.
    units.resize(static_cast<size_t>(to - units.data()));
  }
  return RuntimeApi::NewStringFromUTF16(units.data(), units.size());
}

// --- regular expressions -------------------------------------------------------------------------
namespace RegularExpressions {
namespace {

/// A compiled pattern: PCRE2 over UTF-16 code units, with the ECMAScript-like options (\uhhhh
/// escapes, "$" only at the end). Matching runs on PCRE2's heap, never the stack, within the
/// limits below; a search that reaches them counts as no match.
struct CompiledRegex {
  // Owned by this struct and freed in the destructor, so the struct is passed by reference or
  // unique_ptr; a copy would free the same code twice.
  pcre2_code* code = nullptr;
  uint32_t groups = 0;  // capture groups, without group 0
  // pcre2_code_free accepts null, which is what the member still holds when Regex::Ctor fails to
  // compile a pattern.
  ~CompiledRegex() { pcre2_code_free(code); }
};

// Bounds the backtracking of one pcre2_match call, so a pattern such as "(a+)+b" on a long row of
// a's gives up instead of running for exponential time.
constexpr uint32_t kRegexMatchLimit = 1'000'000;
// PCRE2 takes this limit in kibibytes, so 64 * 1024 stands for 64 MiB.
constexpr uint32_t kRegexHeapLimitKiB = 64 * 1024;

// One context is built on first use and shared by all searches. pcre2_match only reads it, so it
// needs no lock after that, and it is never freed.
pcre2_match_context* RegexLimits() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(made, kRegexMatchLimit);
    pcre2_set_heap_limit(made, kRegexHeapLimitKiB);
    return made;
  }();
  return context;
}

// The table is allocated once and never destroyed, so a finalizer that runs late in process exit
// can still release its handle.
NativeHandleTable<CompiledRegex>& Compiled() {
  static auto* table = new NativeHandleTable<CompiledRegex>();
  return *table;
}
// The reference is good only while the regex holds its handle; Finalize gives the pattern up.
const CompiledRegex& PatternOf(const Regex* regex) { return Compiled().Get(regex->m_CompiledHandle); }

// The cast relies on PCRE2's 16-bit code unit having the size of char16_t, as set by the width
// defined at the top.
PCRE2_SPTR Units(std::u16string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

/// One search from `start`; the match's bounds and groups in `data`. False for no match (or a
/// search past the limits).
class RegexSearch {
 public:
  // Sizing the match data from the pattern gives the offset vector a pair for group 0 and each
  // capture group. The pattern is kept by reference and must outlive the search.
  explicit RegexSearch(const CompiledRegex& pattern)
      : m_Pattern(pattern), m_Data(pcre2_match_data_create_from_pattern(pattern.code, nullptr)) {}
  ~RegexSearch() { pcre2_match_data_free(m_Data); }
  RegexSearch(const RegexSearch&) = delete;
  RegexSearch& operator=(const RegexSearch&) = delete;

  bool Find(std::u16string_view text, size_t start) {
    // The whole text is passed with a start offset, not a substring, so "^" and lookbehind still
    // see what comes before `start`. A match returns the highest matched group plus one, hence at
    // least 1; no match, a limit reached and other errors are negative.
    return pcre2_match(m_Pattern.code, Units(text), text.size(), start, 0, m_Data, RegexLimits()) > 0;
  }
  // Offsets lie in pairs, start then end, in UTF-16 units: group 2 is at 4 and 5. They mean
  // something only after Find has returned true.
  size_t Begin(uint32_t group = 0) const { return pcre2_get_ovector_pointer(m_Data)[2 * group]; }
  size_t End(uint32_t group = 0) const { return pcre2_get_ovector_pointer(m_Data)[2 * group + 1]; }
  bool Matched(uint32_t group) const {
    // The range tests come before the offset is read. An existing group may still have taken no
    // part: "(a)|(b)" on "b" leaves group 1 unset and sets group 2.
    return group <= m_Pattern.groups && group < pcre2_get_ovector_count(m_Data) && Begin(group) != PCRE2_UNSET;
  }

 private:
  const CompiledRegex& m_Pattern;
  pcre2_match_data* m_Data;
};

/// Where the search after an empty match at `at` starts: past one character (a surrogate pair
/// is one).
size_t AfterEmptyMatch(std::u16string_view text, size_t at) {
  // Starting between the two halves of a pair would put a match inside a character. At the end of
  // the text the result is size + 1, which stops the loop in ForEachMatch.
  if (at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
      text[at + 1] <= 0xDFFF)
    return at + 2;
  return at + 1;
}

/// Calls found(search) for every match from the start, left to right, as a global search does.
template <class Found>
void ForEachMatch(const CompiledRegex& pattern, std::u16string_view text, Found found) {
  RegexSearch search(pattern);
  size_t at = 0;
  // `at` may equal the size, so an empty match at the very end is found too. "a*" on "baac"
  // matches empty at 0, "aa" at 1, then empty at 3 and 4.
  while (at <= text.size() && search.Find(text, at)) {
    found(search);
    // An empty match ends where it began, so searching again from its end would find it for ever;
    // stepping past one character guarantees progress.
    at = search.End() > search.Begin() ? search.End() : AfterEmptyMatch(text, search.End());
  }
}

/// The ECMAScript replacement of one match: "$$", "$&", "$`", "$'" and "$n"/"$nn" for a group
/// that exists (the two-digit one when it does); anything else is kept as it is.
void AppendReplacement(std::u16string& out, std::u16string_view replacement, std::u16string_view text,
                       const RegexSearch& match, uint32_t groups) {
  // A group that took no part adds nothing, yet its "$n" is still consumed.
  auto group = [&](uint32_t index) {
    if (match.Matched(index)) out.append(text.substr(match.Begin(index), match.End(index) - match.Begin(index)));
  };
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    // A '$' as the last character has nothing to name and is kept.
    if (c != u'$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out += u'$';
      ++i;
    } else if (next == u'&') {
      group(0);
      ++i;
    } else if (next == u'`') {
      out.append(text.substr(0, match.Begin()));
      ++i;
    } else if (next == u'\'') {
      out.append(text.substr(match.End()));
      ++i;
    } else if (next >= u'0' && next <= u'9') {
      uint32_t index = uint32_t(next - u'0');
      size_t used = 1;
      if (i + 2 < replacement.size() && replacement[i + 2] >= u'0' && replacement[i + 2] <= u'9') {
        const uint32_t two = index * 10 + uint32_t(replacement[i + 2] - u'0');
        // Two digits win only if such a group exists. With 12 groups "$12" is group 12; with 1
        // group it is group 1 followed by a literal "2". "$01" is group 1 in both cases.
        if (two >= 1 && two <= groups) {
          index = two;
          used = 2;
        }
      }
      if (index >= 1 && index <= groups) {
        group(index);
        // Skips the digits used; the loop's own step then leaves the last of them.
        i += used;
      } else {
        // Only the '$' is written here. The digits follow as ordinary characters in the next
        // rounds, so "$0" comes out as "$0".
        out += c;
      }
    } else {
      out += c;
    }
  }
}

ManagedString* FromUnits(std::u16string_view text) { return RuntimeApi::NewStringFromUTF16(text.data(), text.size()); }

}  // namespace

ManagedString* Match::GroupValue(int32_t group) {
  // m_Groups is filled only for a successful match, so asking a failed one for a group gives the
  // empty string, as does a number out of range.
  if (!m_Groups || group < 0 || group >= m_Groups->Length()) return RuntimeApi::EmptyString();
  ManagedString* value = m_Groups->Data()[group];
  return value ? value : RuntimeApi::EmptyString();
}

void Regex::Ctor(ManagedString* pattern, bool ignoreCase) {
  if (!pattern) RuntimeApi::RaiseArgumentNullException("pattern");
  m_Pattern = pattern;
  m_IgnoreCase = ignoreCase;
  const std::u16string_view source = ManagedStrings::View(pattern);
  // PCRE2_UTF makes "." take a whole surrogate pair, and PCRE2_MATCH_INVALID_UTF lets input with a
  // lone surrogate be searched instead of failing. With PCRE2_DOLLAR_ENDONLY "a$" does not match
  // "a\n".
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY;
  if (ignoreCase) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_unique<CompiledRegex>();
  compiled->code = pcre2_compile(Units(source), source.size(), options, &error, &offset, nullptr);
  // Raises before any handle is stored. The offset in the message counts UTF-16 units from the
  // start of the pattern.
  if (!compiled->code) {
    PCRE2_UCHAR message[256] = {};
    const int length = pcre2_get_error_message(error, message, 256);
    const std::u16string_view reason(reinterpret_cast<const char16_t*>(message), length > 0 ? size_t(length) : 0);
    RuntimeApi::RaiseArgumentException("pattern", (std::string("Invalid pattern '") + ToUTF8(pattern) + "' at " +
                                                   std::to_string(offset) + ": " + ToUTF8(FromUnits(reason)))
                                                      .c_str());
  }
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
  // The table takes ownership here; the object keeps just the number, through which PatternOf
  // finds the code again.
  m_CompiledHandle = Compiled().Add(std::move(compiled));
}

void Regex::Finalize() {
  Compiled().Release(m_CompiledHandle);
  m_CompiledHandle = 0;
}

// The search is not anchored: a match anywhere in the input is enough.
bool Regex::IsMatch(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  RegexSearch search(PatternOf(this));
  return search.Find(ManagedStrings::View(input), 0);
}

// Builds and compiles a new Regex on each call, so a pattern used repeatedly is cheaper as an
// instance.
bool Regex::IsMatch(ManagedString* input, ManagedString* pattern) {
  auto* regex = RuntimeApi::New<Regex>(pattern);
  return regex->IsMatch(input);
}

::System::Text::RegularExpressions::Match* Regex::Match(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  const std::u16string_view text = ManagedStrings::View(input);
  const CompiledRegex& pattern = PatternOf(this);
  RegexSearch search(pattern);
  auto* match = RuntimeApi::New<::System::Text::RegularExpressions::Match>();
  // A failed search still returns an object, with an empty value and m_Success not set, so callers
  // test Success and not null.
  if (!search.Find(text, 0)) {
    match->m_Value = RuntimeApi::EmptyString();
    return match;
  }
  match->m_Success = true;
  match->m_Index = static_cast<int32_t>(search.Begin());
  match->m_Value = FromUnits(text.substr(search.Begin(), search.End() - search.Begin()));
  match->m_Length = match->m_Value->m_Length;
  match->m_Groups = ManagedArrayOf<ManagedString*>::New(static_cast<int32_t>(pattern.groups + 1));
  // Unmatched groups are skipped, which leaves their slots for GroupValue to read as empty.
  // "(\d+)-(x)?" on "ab12-" gives index 2, value "12-", group 1 "12" and nothing in group 2.
  for (uint32_t g = 0; g <= pattern.groups; ++g)
    if (search.Matched(g))
      match->m_Groups->Data()[g] = FromUnits(text.substr(search.Begin(g), search.End(g) - search.Begin(g)));
  return match;
}

ManagedString* Regex::Replace(ManagedString* input, ManagedString* replacement) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  if (!replacement) RuntimeApi::RaiseArgumentNullException("replacement");
  const std::u16string_view text = ManagedStrings::View(input), with = ManagedStrings::View(replacement);
  const CompiledRegex& pattern = PatternOf(this);
  std::u16string out;
  // End of the last match: the text between it and the next match is copied over unchanged. "(\d)"
  // with "<$1>" turns "a1b2" into "a<1>b<2>".
  size_t copied = 0;
  ForEachMatch(pattern, text, [&](const RegexSearch& match) {
    out.append(text.substr(copied, match.Begin() - copied));
    AppendReplacement(out, with, text, match, pattern.groups);
    copied = match.End();
  });
  // Without this the text after the last match would be lost; with no match at all it copies the
  // whole input.
  out.append(text.substr(copied));
  return FromUnits(out);
}

ManagedArrayOf<ManagedString*>* Regex::Split(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  const std::u16string_view text = ManagedStrings::View(input);
  // The pieces before each match and the rest after the last one when it is not empty.
  std::vector<std::u16string_view> parts;
  size_t piece = 0;
  // Only the text between matches is kept; capture groups in the pattern add no pieces. The views
  // point into the input and become strings once the search is over.
  ForEachMatch(PatternOf(this), text, [&](const RegexSearch& match) {
    parts.push_back(text.substr(piece, match.Begin() - piece));
    piece = match.End();
  });
  // "a,b," split at "," gives "a" and "b" with no empty piece at the end, while ",a" does give an
  // empty first one. An empty input without a match still yields one empty string, so the array
  // has at least one element.
  if (piece < text.size() || parts.empty()) parts.push_back(text.substr(piece));
  auto* out = ManagedArrayOf<ManagedString*>::New(static_cast<int32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) out->Data()[i] = FromUnits(parts[i]);
  return out;
}

ManagedString* Regex::Escape(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("str");
  std::u16string out;
  for (char16_t c : ManagedStrings::View(text)) {
    // These characters have a meaning in a pattern, so each gets a backslash: "a.b" becomes
    // "a\.b".
    if (std::u16string_view(u"\\^$.|?*+()[]{}").find(c) != std::u16string_view::npos) out += u'\\';
    // Tab and newline are written as a backslash and a letter, which the pattern reads back as the
    // same character. `continue` keeps the raw one from being added as well.
    if (c == u'\t') {
      out += u"\\t";
      continue;
    }
    if (c == u'\n') {
      out += u"\\n";
      continue;
    }
    out += c;
  }
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

}  // namespace RegularExpressions
}  // namespace System::Text
