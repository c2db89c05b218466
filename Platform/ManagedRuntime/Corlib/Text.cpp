#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"

// GCC 12 reports a false "may be used uninitialized" inside libstdc++'s regex compiler when
// built with the sanitizers; the standard library's code is not ours to change.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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

std::string ToUTF8(const ManagedString* text) { return RuntimeApi::StringToUTF8(text); }

Encoding* SharedEncoding(Encoding*& slot, int32_t kind) {
  return PublishOnce(slot, [kind] {
    auto* made = RuntimeApi::New<Encoding>();
    made->m_Kind = kind;
    return made;
  });
}
}  // namespace

Encoding* Encoding::get_UTF8() { return SharedEncoding(s_UTF8, kUTF8); }
Encoding* Encoding::get_Unicode() { return SharedEncoding(s_Unicode, kUnicode); }
Encoding* Encoding::get_ASCII() { return SharedEncoding(s_ASCII, kASCII); }

ManagedArrayOf<uint8_t>* Encoding::GetBytes(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("s");
  const char16_t* units = text->GetChars();
  const int32_t n = text->m_Length;
  ManagedArrayOf<uint8_t>* bytes = nullptr;
  if (m_Kind == kUnicode) {
    bytes = ManagedArrayOf<uint8_t>::New(n * 2);
    for (int32_t i = 0; i < n; ++i) {
      bytes->Data()[2 * i] = static_cast<uint8_t>(units[i] & 0xff);
      bytes->Data()[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
  } else if (m_Kind == kASCII) {
    bytes = ManagedArrayOf<uint8_t>::New(n);
    for (int32_t i = 0; i < n; ++i) bytes->Data()[i] = units[i] < 0x80 ? static_cast<uint8_t>(units[i]) : '?';
  } else {
    const std::string utf8 = ToUTF8(text);
    bytes = ManagedArrayOf<uint8_t>::New(static_cast<int32_t>(utf8.size()));
    std::memcpy(bytes->Data(), utf8.data(), utf8.size());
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
  if (m_Kind == kUnicode) {
    std::u16string units(static_cast<size_t>(count / 2), u'\0');
    for (int32_t i = 0; i < count / 2; ++i)
      units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return RuntimeApi::NewStringFromUTF16(units.data(), units.size());
  }
  if (m_Kind == kASCII) {
    std::u16string units(static_cast<size_t>(count), u'\0');
    for (int32_t i = 0; i < count; ++i) units[i] = data[i] < 0x80 ? data[i] : u'?';
    return RuntimeApi::NewStringFromUTF16(units.data(), units.size());
  }
  return RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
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
