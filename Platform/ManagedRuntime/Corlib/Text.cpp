#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"

// GCC 12 reports a false "may be used uninitialized" inside libstdc++'s regex compiler when
// built with the sanitizers; the standard library's code is not ours to change.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cctype>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/NativeHandleTable.h"
#include "Platform/ManagedRuntime/Corlib/PublishOnce.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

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
constexpr EncodingFacts kFacts[] = {{kUTF8, 65001, "utf-8"},     {kUnicode, 1200, "utf-16"},
                                    {kASCII, 20127, "us-ascii"}, {kUTF7, 65000, "utf-7"},
                                    {kBigEndianUnicode, 1201, "utf-16BE"}, {kLatin1, 28591, "iso-8859-1"}};

/// The names and aliases GetEncoding knows, lower case, with underscores for hyphens.
struct EncodingName {
  const char* name;
  int32_t kind;
};
constexpr EncodingName kNames[] = {
    {"utf_8", kUTF8}, {"utf8", kUTF8}, {"unicode_1_1_utf_8", kUTF8}, {"unicode_2_0_utf_8", kUTF8},
    {"x_unicode_1_1_utf_8", kUTF8}, {"x_unicode_2_0_utf_8", kUTF8},
    {"utf_7", kUTF7}, {"utf7", kUTF7}, {"unicode_1_1_utf_7", kUTF7}, {"unicode_2_0_utf_7", kUTF7},
    {"csunicode11utf7", kUTF7}, {"x_unicode_1_1_utf_7", kUTF7}, {"x_unicode_2_0_utf_7", kUTF7},
    {"utf_16", kUnicode}, {"utf16", kUnicode}, {"utf_16le", kUnicode}, {"unicode", kUnicode}, {"ucs_2", kUnicode},
    {"iso_10646_ucs_2", kUnicode}, {"csunicode", kUnicode},
    {"utf_16be", kBigEndianUnicode}, {"unicodefffe", kBigEndianUnicode},
    {"us_ascii", kASCII}, {"ascii", kASCII}, {"us", kASCII}, {"ansi_x3.4_1968", kASCII}, {"ansi_x3.4_1986", kASCII},
    {"cp367", kASCII}, {"csascii", kASCII}, {"ibm367", kASCII}, {"iso_ir_6", kASCII}, {"iso646_us", kASCII},
    {"iso_646.irv:1991", kASCII},
    {"iso_8859_1", kLatin1}, {"iso8859_1", kLatin1}, {"iso_8859_1:1987", kLatin1}, {"latin1", kLatin1}, {"l1", kLatin1},
    {"iso_ir_100", kLatin1}, {"ibm819", kLatin1}, {"cp819", kLatin1}, {"csisolatin1", kLatin1}};

// UTF-7 (RFC 2152): the characters written as they are, and the base64 alphabet of the
// shifted runs, which carry UTF-16 code units big-endian.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int32_t Base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
bool WrittenDirectly(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  return std::u16string_view(u"'(),-./:? \t\r\n").find(c) != std::u16string_view::npos;
}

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
      for (; i < count && units[i] != u'+' && !WrittenDirectly(units[i]); ++i) {
        bits = (bits << 16) | units[i];
        for (bitCount += 16; bitCount >= 6; bitCount -= 6) out += kBase64[(bits >> (bitCount - 6)) & 0x3F];
      }
      if (bitCount > 0) out += kBase64[(bits << (6 - bitCount)) & 0x3F];
      // The run ends with '-' unless the next character cannot be read as part of it.
      if (i == count || Base64Value(uint8_t(units[i])) >= 0 || units[i] == u'-') out += '-';
    }
  }
  return out;
}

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
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return array;
}
}  // namespace

Encoding* Encoding::get_UTF8() { return SharedEncoding(s_UTF8, kUTF8); }
Encoding* Encoding::get_Unicode() { return SharedEncoding(s_Unicode, kUnicode); }
Encoding* Encoding::get_ASCII() { return SharedEncoding(s_ASCII, kASCII); }
Encoding* Encoding::get_UTF7() { return SharedEncoding(s_UTF7, kUTF7); }
Encoding* Encoding::get_BigEndianUnicode() { return SharedEncoding(s_BigEndianUnicode, kBigEndianUnicode); }

Encoding* Encoding::GetEncoding(ManagedString* name) {
  if (!name) RuntimeApi::RaiseArgumentNullException("name");
  std::string key = ToUTF8(name);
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
  RuntimeApi::RaiseArgumentException(
      "name", ("'" + ToUTF8(name) + "' is not a supported encoding name.").c_str());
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

ManagedArrayOf<uint8_t>* Encoding::GetBytes(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("s");
  const char16_t* units = text->GetChars();
  const int32_t n = text->m_Length;
  ManagedArrayOf<uint8_t>* bytes = nullptr;
  if (m_Kind == kUnicode || m_Kind == kBigEndianUnicode) {
    const int32_t high = m_Kind == kUnicode ? 1 : 0;
    bytes = ManagedArrayOf<uint8_t>::New(n * 2);
    for (int32_t i = 0; i < n; ++i) {
      bytes->Data()[2 * i + 1 - high] = static_cast<uint8_t>(units[i] & 0xff);
      bytes->Data()[2 * i + high] = static_cast<uint8_t>(units[i] >> 8);
    }
  } else if (m_Kind == kASCII || m_Kind == kLatin1) {
    const char16_t limit = m_Kind == kASCII ? 0x80 : 0x100;
    bytes = ManagedArrayOf<uint8_t>::New(n);
    for (int32_t i = 0; i < n; ++i) bytes->Data()[i] = units[i] < limit ? static_cast<uint8_t>(units[i]) : '?';
  } else if (m_Kind == kUTF7) {
    bytes = NewBytes(EncodeUTF7(units, n));
  } else {
    bytes = NewBytes(ToUTF8(text));
  }
  return bytes;
}

int32_t Encoding::GetByteCount(ManagedString* text) { return GetBytes(text)->Length(); }

ManagedString* Encoding::GetString(ManagedArrayOf<uint8_t>* bytes) {
  if (!bytes) RuntimeApi::RaiseArgumentNullException("bytes");
  return GetString(bytes, 0, bytes->Length());
}

ManagedString* Encoding::GetString(ManagedArrayOf<uint8_t>* bytes, int32_t index, int32_t count) {
  if (!bytes) RuntimeApi::RaiseArgumentNullException("bytes");
  if (index < 0 || count < 0 || index > bytes->Length() - count)
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  const uint8_t* data = bytes->Data() + index;
  std::u16string units;
  if (m_Kind == kUnicode || m_Kind == kBigEndianUnicode) {
    const int32_t high = m_Kind == kUnicode ? 1 : 0;
    units.resize(static_cast<size_t>(count / 2));
    for (int32_t i = 0; i < count / 2; ++i)
      units[i] = static_cast<char16_t>(data[2 * i + 1 - high] | (data[2 * i + high] << 8));
  } else if (m_Kind == kASCII || m_Kind == kLatin1) {
    units.resize(static_cast<size_t>(count));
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
    if (from < data + count) *to++ = kReplacement;
    units.resize(static_cast<size_t>(to - units.data()));
  }
  return RuntimeApi::NewStringFromUTF16(units.data(), units.size());
}


// ----- regular expressions --------------------------------------------------------------
namespace RegularExpressions {
namespace {

// Patterns and inputs run as UTF-32 (wchar_t is 32 bits here); indices are mapped back to
// UTF-16 code units.
std::wstring Wide(const ManagedString* text) {
  std::wstring out;
  if (!text) return out;
  const char16_t* u = text->GetChars();
  for (int32_t i = 0; i < text->m_Length; ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text->m_Length && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

ManagedString* Narrow(const std::wstring& text) {
  std::u16string units;
  for (wchar_t w : text) {
    const char32_t c = static_cast<char32_t>(w);
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return RuntimeApi::NewStringFromUTF16(units.data(), units.size());
}

int32_t UnitsBefore(const std::wstring& text, size_t position) {
  int32_t n = 0;
  for (size_t i = 0; i < position; ++i) n += static_cast<char32_t>(text[i]) >= 0x10000 ? 2 : 1;
  return n;
}

NativeHandleTable<std::wregex>& Compiled() {
  static auto* table = new NativeHandleTable<std::wregex>();
  return *table;
}
const std::wregex& PatternOf(const Regex* regex) { return Compiled().Get(regex->m_CompiledHandle); }

}  // namespace

ManagedString* Match::GroupValue(int32_t group) {
  if (!m_Groups || group < 0 || group >= m_Groups->Length()) return RuntimeApi::EmptyString();
  ManagedString* value = m_Groups->Data()[group];
  return value ? value : RuntimeApi::EmptyString();
}

void Regex::Ctor(ManagedString* pattern, bool ignoreCase) {
  if (!pattern) RuntimeApi::RaiseArgumentNullException("pattern");
  m_Pattern = pattern;
  m_IgnoreCase = ignoreCase;
  std::unique_ptr<std::wregex> compiled;
  try {
    auto flags = std::regex_constants::ECMAScript;
    if (ignoreCase) flags |= std::regex_constants::icase;
    compiled = std::make_unique<std::wregex>(Wide(pattern), flags);
  } catch (const std::regex_error& e) {
    RuntimeApi::RaiseArgumentException(
        "pattern", (std::string("Invalid pattern '") + ToUTF8(pattern) + "': " + e.what()).c_str());
  }
  m_CompiledHandle = Compiled().Add(std::move(compiled));
}

void Regex::Finalize() {
  Compiled().Release(m_CompiledHandle);
  m_CompiledHandle = 0;
}

bool Regex::IsMatch(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  return std::regex_search(Wide(input), PatternOf(this));
}

bool Regex::IsMatch(ManagedString* input, ManagedString* pattern) {
  auto* regex = RuntimeApi::New<Regex>(pattern);
  return regex->IsMatch(input);
}

::System::Text::RegularExpressions::Match* Regex::Match(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  const std::wstring text = Wide(input);
  std::wsmatch found;
  auto* match = RuntimeApi::New<::System::Text::RegularExpressions::Match>();
  if (!std::regex_search(text, found, PatternOf(this))) {
    match->m_Value = RuntimeApi::EmptyString();
    return match;
  }
  match->m_Success = true;
  const size_t position = static_cast<size_t>(found.position(0));
  match->m_Index = UnitsBefore(text, position);
  match->m_Value = Narrow(found.str(0));
  match->m_Length = match->m_Value->m_Length;
  match->m_Groups = ManagedArrayOf<ManagedString*>::New(static_cast<int32_t>(found.size()));
  for (size_t g = 0; g < found.size(); ++g)
    if (found[g].matched) match->m_Groups->Data()[g] = Narrow(found.str(g));
  return match;
}

ManagedString* Regex::Replace(ManagedString* input, ManagedString* replacement) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  if (!replacement) RuntimeApi::RaiseArgumentNullException("replacement");
  return Narrow(std::regex_replace(Wide(input), PatternOf(this), Wide(replacement)));
}

ManagedArrayOf<ManagedString*>* Regex::Split(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentNullException("input");
  const std::wstring text = Wide(input);
  std::vector<std::wstring> parts;
  std::wsregex_token_iterator it(text.begin(), text.end(), PatternOf(this), -1), end;
  for (; it != end; ++it) parts.push_back(it->str());
  if (parts.empty()) parts.emplace_back();
  auto* out = ManagedArrayOf<ManagedString*>::New(static_cast<int32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) out->Data()[i] = Narrow(parts[i]);
  return out;
}

ManagedString* Regex::Escape(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("str");
  std::u16string out;
  for (char16_t c : ManagedStrings::View(text)) {
    if (std::u16string_view(u"\\^$.|?*+()[]{}").find(c) != std::u16string_view::npos) out += u'\\';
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
