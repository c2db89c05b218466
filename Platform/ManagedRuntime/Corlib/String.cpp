// Sections: case and UTF-8 helpers; splitting, joining and comparing; building and formatting;
// System.String registration; System.Text.StringBuilder.

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/StringBuilder.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"

// --- case and UTF-8 helpers ----------------------------------------------------------------------

namespace {
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
ManagedString* Utf8(const std::string& text) { return RuntimeApi::NewStringFromUTF8(text.data(), text.size()); }
}  // namespace

namespace ManagedStrings {

std::u16string_view View(const ManagedString* s) {
  if (!s) return {};
  return std::u16string_view(s->GetChars(), static_cast<size_t>(s->m_Length));
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// --- splitting, joining and comparing ------------------------------------------------------------

namespace {
/// Splits `text` with `match(position)` giving the separator's length there (0: none).
template <class Match>
ManagedArrayOf<ManagedString*>* SplitWith(std::u16string_view text, int32_t count, System::StringSplitOptions options,
                                          Match match) {
  if (count < 0) RuntimeApi::RaiseArgumentOutOfRangeException("count", "Count cannot be less than zero.");
  const bool removeEmpty = options == System::StringSplitOptions::RemoveEmptyEntries;
  std::vector<std::pair<size_t, size_t>> pieces;  // (start, length)
  auto take = [&](size_t start, size_t length) {
    if (length > 0 || !removeEmpty) pieces.emplace_back(start, length);
  };
  if (count > 0) {
    size_t start = 0;
    size_t i = 0;
    while (i < text.size() && pieces.size() + 1 < static_cast<size_t>(count)) {
      const size_t length = match(i);
      if (length == 0) {
        ++i;
        continue;
      }
      take(start, i - start);
      i += length;
      start = i;
    }
    take(start, text.size() - start);
  }
  auto* result = ManagedArrayOf<ManagedString*>::New(static_cast<int32_t>(pieces.size()));
  for (size_t p = 0; p < pieces.size(); ++p)
    result->Data()[p] = RuntimeApi::NewStringFromUTF16(text.data() + pieces[p].first, pieces[p].second);
  return result;
}
}  // namespace

ManagedArrayOf<ManagedString*>* Split(const ManagedString* s, const ManagedArrayOf<char16_t>* separators, int32_t count,
                                      System::StringSplitOptions options) {
  const std::u16string_view text = View(s);
  const std::u16string_view any =
      separators ? std::u16string_view(separators->Data(), static_cast<size_t>(separators->Length()))
                 : std::u16string_view();
  return SplitWith(text, count, options, [&](size_t i) -> size_t {
    const char16_t c = text[i];
    if (any.empty()) return IsWhiteSpace(c) ? 1 : 0;
    return any.find(c) != std::u16string_view::npos ? 1 : 0;
  });
}

ManagedArrayOf<ManagedString*>* SplitByStrings(const ManagedString* s, const ManagedArrayOf<ManagedString*>* separators,
                                               int32_t count, System::StringSplitOptions options) {
  const std::u16string_view text = View(s);
  std::vector<std::u16string_view> any;
  if (separators)
    for (int32_t i = 0; i < separators->Length(); ++i)
      if (separators->Data()[i] && separators->Data()[i]->m_Length > 0) any.push_back(View(separators->Data()[i]));
  return SplitWith(text, count, options, [&](size_t i) -> size_t {
    if (any.empty()) return IsWhiteSpace(text[i]) ? 1 : 0;
    for (std::u16string_view separator : any)
      if (text.substr(i, separator.size()) == separator) return separator.size();
    return 0;
  });
}

ManagedString* Join(const ManagedString* separator, const ManagedArrayOf<ManagedString*>* values, int32_t start,
                    int32_t count) {
  if (!values) RuntimeApi::RaiseArgumentNullException("value");
  if (start < 0) RuntimeApi::RaiseArgumentOutOfRangeException("startIndex", "StartIndex cannot be less than zero.");
  if (count < 0) RuntimeApi::RaiseArgumentOutOfRangeException("count", "Count cannot be less than zero.");
  if (start > values->Length() - count)
    RuntimeApi::RaiseArgumentOutOfRangeException("startIndex",
                                                 "Index and count must refer to a location within the buffer.");
  const std::u16string_view between = View(separator);
  size_t length = 0;
  for (int32_t i = start; i < start + count; ++i)
    length += View(values->Data()[i]).size() + (i > start ? between.size() : 0);
  if (length > INT32_MAX) RuntimeApi::RaiseOutOfMemoryException();
  ManagedString* joined = RuntimeApi::AllocateString(length);
  char16_t* out = joined->GetChars();
  for (int32_t i = start; i < start + count; ++i) {
    if (i > start) out = std::copy(between.begin(), between.end(), out);
    const std::u16string_view piece = View(values->Data()[i]);
    out = std::copy(piece.begin(), piece.end(), out);
  }
  return joined;
}

ManagedString* Join(const ManagedString* separator, const ManagedArrayOf<ManagedString*>* values) {
  return Join(separator, values, 0, values ? values->Length() : 0);
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool Equals(const ManagedString* a, const ManagedString* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return View(a) == View(b);
}

bool EqualsIgnoreCase(const ManagedString* a, const ManagedString* b) {
  if (a == b) return true;
  if (!a || !b || a->m_Length != b->m_Length) return false;
  for (int32_t i = 0; i < a->m_Length; ++i)
    if (FoldCase(a->GetChars()[i]) != FoldCase(b->GetChars()[i])) return false;
  return true;
}

int32_t CompareOrdinal(const ManagedString* a, const ManagedString* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  const int c = View(a).compare(View(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareOrdinalIgnoreCase(const ManagedString* a, const ManagedString* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  const int32_t n = a->m_Length < b->m_Length ? a->m_Length : b->m_Length;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t x = FoldCase(a->GetChars()[i]), y = FoldCase(b->GetChars()[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a->m_Length == b->m_Length ? 0 : (a->m_Length < b->m_Length ? -1 : 1);
}

int32_t HashIgnoreCase(const ManagedString* s) {
  if (!s) return 0;
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < s->m_Length; ++i) h = (h ^ FoldCase(s->GetChars()[i])) * 16777619u;
  return static_cast<int32_t>(h);
}

bool EqualsUTF8(const ManagedString* s, std::string_view utf8) {
  if (!s) return false;
  return RuntimeApi::StringToUTF8(s) == utf8;
}

// --- building and formatting ---------------------------------------------------------------------

ManagedString* Concat(const ManagedString* a, const ManagedString* b) {
  const size_t na = a ? a->m_Length : 0, nb = b ? b->m_Length : 0;
  ManagedString* s = RuntimeApi::AllocateString(na + nb);
  if (na) std::memcpy(s->GetChars(), a->GetChars(), na * 2);
  if (nb) std::memcpy(s->GetChars() + na, b->GetChars(), nb * 2);
  return s;
}

ManagedString* Substring(const ManagedString* s, int32_t start, int32_t length) {
  if (!s) RuntimeApi::RaiseNullReferenceException();
  if (start < 0 || start > s->m_Length) RuntimeApi::RaiseArgumentOutOfRangeException("startIndex");
  if (length < 0 || start + length > s->m_Length) RuntimeApi::RaiseArgumentOutOfRangeException("length");
  return RuntimeApi::NewStringFromUTF16(s->GetChars() + start, static_cast<size_t>(length));
}

int32_t IndexOf(const ManagedString* s, const ManagedString* value, int32_t start) {
  if (!s) RuntimeApi::RaiseNullReferenceException();
  if (!value) RuntimeApi::RaiseArgumentNullException("value");
  if (start < 0 || start > s->m_Length) RuntimeApi::RaiseArgumentOutOfRangeException("startIndex");
  const size_t at = View(s).find(View(value), static_cast<size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t IndexOfChar(const ManagedString* s, char16_t value, int32_t start) {
  if (!s) RuntimeApi::RaiseNullReferenceException();
  if (start < 0 || start > s->m_Length) RuntimeApi::RaiseArgumentOutOfRangeException("startIndex");
  const size_t at = View(s).find(value, static_cast<size_t>(start));
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

ManagedString* ToLowerInvariant(const ManagedString* s) {
  if (!s) RuntimeApi::RaiseNullReferenceException();
  ManagedString* r = RuntimeApi::NewStringFromUTF16(s->GetChars(), static_cast<size_t>(s->m_Length));
  for (int32_t i = 0; i < r->m_Length; ++i) r->GetChars()[i] = FoldCase(r->GetChars()[i]);
  return r;
}

ManagedString* ToUpperInvariant(const ManagedString* s) {
  if (!s) RuntimeApi::RaiseNullReferenceException();
  ManagedString* r = RuntimeApi::NewStringFromUTF16(s->GetChars(), static_cast<size_t>(s->m_Length));
  for (int32_t i = 0; i < r->m_Length; ++i) r->GetChars()[i] = UpperCase(r->GetChars()[i]);
  return r;
}

ManagedString* ToText(ManagedObject* value) {
  if (!value) return RuntimeApi::EmptyString();
  if (value->m_Class == ClassOf<ManagedString>()) return static_cast<ManagedString*>(value);
  ManagedString* s = ObjectToString(value);
  return s ? s : RuntimeApi::EmptyString();
}

ManagedString* FormatValue(ManagedObject* value, std::u16string_view format) {
  if (!value) return RuntimeApi::EmptyString();
  const ManagedClass* k = value->m_Class;
  if (format.empty() || !k->m_IsPrimitive) return ToText(value);
  std::string f;
  for (char16_t c : format) f += static_cast<char>(c < 128 ? c : '?');
  const void* v = UnboxedValue<char>(value);
  switch (k->m_ByValArg.m_Kind) {
    case kManagedTypeI1: return Utf8(NumberFormatting::FormatInteger(*static_cast<const int8_t*>(v), f));
    case kManagedTypeU1: return Utf8(NumberFormatting::FormatInteger(*static_cast<const uint8_t*>(v), f));
    case kManagedTypeI2: return Utf8(NumberFormatting::FormatInteger(*static_cast<const int16_t*>(v), f));
    case kManagedTypeU2: return Utf8(NumberFormatting::FormatInteger(*static_cast<const uint16_t*>(v), f));
    case kManagedTypeI4: return Utf8(NumberFormatting::FormatInteger(*static_cast<const int32_t*>(v), f));
    case kManagedTypeU4: return Utf8(NumberFormatting::FormatInteger(*static_cast<const uint32_t*>(v), f));
    case kManagedTypeI8: return Utf8(NumberFormatting::FormatInteger(*static_cast<const int64_t*>(v), f));
    case kManagedTypeU8: return Utf8(NumberFormatting::FormatUnsigned(*static_cast<const uint64_t*>(v), f));
    case kManagedTypeR4: return Utf8(NumberFormatting::FormatSingle(*static_cast<const float*>(v), f));
    case kManagedTypeR8: return Utf8(NumberFormatting::FormatDouble(*static_cast<const double*>(v), f));
    default: return ToText(value);
  }
}

ManagedString* Format(const ManagedString* format, ManagedArrayOf<ManagedObject*>* arguments) {
  if (!format) RuntimeApi::RaiseArgumentNullException("format");
  const std::u16string_view f = View(format);
  std::u16string out;
  const char* kBadFormat = "Input string was not in a correct format.";
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    if (c == u'}') {
      if (i + 1 < f.size() && f[i + 1] == u'}') {
        out += u'}';
        ++i;
        continue;
      }
      RuntimeApi::RaiseFormatException(kBadFormat);
    }
    if (c != u'{') {
      out += c;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == u'{') {
      out += u'{';
      ++i;
      continue;
    }
    // {index[,alignment][:format]}
    size_t j = i + 1;
    int64_t index = 0;
    bool digits = false;
    while (j < f.size() && f[j] >= u'0' && f[j] <= u'9') {
      index = index * 10 + (f[j++] - u'0');
      digits = true;
      if (index > 1000000) RuntimeApi::RaiseFormatException(kBadFormat);
    }
    if (!digits) RuntimeApi::RaiseFormatException(kBadFormat);
    while (j < f.size() && f[j] == u' ') ++j;
    int64_t alignment = 0;
    if (j < f.size() && f[j] == u',') {
      ++j;
      while (j < f.size() && f[j] == u' ') ++j;
      bool negative = false;
      if (j < f.size() && f[j] == u'-') negative = true, ++j;
      bool alignDigits = false;
      while (j < f.size() && f[j] >= u'0' && f[j] <= u'9') {
        alignment = alignment * 10 + (f[j++] - u'0');
        alignDigits = true;
        if (alignment > 1000000) RuntimeApi::RaiseFormatException(kBadFormat);
      }
      if (!alignDigits) RuntimeApi::RaiseFormatException(kBadFormat);
      if (negative) alignment = -alignment;
      while (j < f.size() && f[j] == u' ') ++j;
    }
    std::u16string itemFormat;
    if (j < f.size() && f[j] == u':') {
      ++j;
      while (j < f.size() && f[j] != u'}') itemFormat += f[j++];
    }
    if (j >= f.size() || f[j] != u'}') RuntimeApi::RaiseFormatException(kBadFormat);
    const size_t count = arguments ? arguments->GetLength() : 0;
    if (static_cast<size_t>(index) >= count)
      RuntimeApi::RaiseFormatException(
          "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    ManagedString* text = FormatValue(arguments->Data()[index], itemFormat);
    const std::u16string_view t = View(text);
    const size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
    if (alignment > 0 && t.size() < width) out.append(width - t.size(), u' ');
    out += t;
    if (alignment < 0 && t.size() < width) out.append(width - t.size(), u' ');
    i = j;
  }
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

}  // namespace ManagedStrings

// --- System.String registration ------------------------------------------------------------------
namespace {
struct StringMethods : ManagedString {
  int32_t get_Length() { return m_Length; }
  char16_t get_Chars(int32_t index) {
    if (index < 0 || index >= m_Length) RuntimeApi::RaiseIndexOutOfRangeException();
    return GetChars()[index];
  }
  bool Equals(ManagedObject* other) {
    return other && other->m_Class == m_Class && ManagedStrings::Equals(this, static_cast<ManagedString*>(other));
  }
  bool EqualsString(ManagedString* other) { return ManagedStrings::Equals(this, other); }
  int32_t GetHashCode() { return RuntimeApi::StringHash(this); }
  ManagedString* ToString() { return this; }
  ManagedString* Substring1(int32_t start) { return ManagedStrings::Substring(this, start, m_Length - start); }
  ManagedString* Substring2(int32_t start, int32_t length) { return ManagedStrings::Substring(this, start, length); }
  int32_t IndexOfString(ManagedString* value) { return ManagedStrings::IndexOf(this, value); }
  int32_t IndexOfCharacter(char16_t value) { return ManagedStrings::IndexOfChar(this, value); }
  bool Contains(ManagedString* value) { return ManagedStrings::IndexOf(this, value) >= 0; }
  bool StartsWith(ManagedString* value) {
    if (!value) RuntimeApi::RaiseArgumentNullException("value");
    return ManagedStrings::View(this).substr(0, static_cast<size_t>(value->m_Length)) == ManagedStrings::View(value);
  }
  bool EndsWith(ManagedString* value) {
    if (!value) RuntimeApi::RaiseArgumentNullException("value");
    const auto v = ManagedStrings::View(this);
    const auto w = ManagedStrings::View(value);
    return v.size() >= w.size() && v.substr(v.size() - w.size()) == w;
  }
  ManagedString* ToLowerInvariant() { return ManagedStrings::ToLowerInvariant(this); }
  ManagedString* ToUpperInvariant() { return ManagedStrings::ToUpperInvariant(this); }
  ManagedString* Trim() {
    auto v = ManagedStrings::View(this);
    auto blank = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000; };
    size_t a = 0, b = v.size();
    while (a < b && blank(v[a])) ++a;
    while (b > a && blank(v[b - 1])) --b;
    return RuntimeApi::NewStringFromUTF16(v.data() + a, b - a);
  }
  ManagedString* Replace(ManagedString* oldValue, ManagedString* newValue) {
    if (!oldValue) RuntimeApi::RaiseArgumentNullException("oldValue");
    if (oldValue->m_Length == 0) RuntimeApi::RaiseArgumentException("oldValue", "String cannot be of zero length.");
    const auto v = ManagedStrings::View(this);
    const auto o = ManagedStrings::View(oldValue);
    const auto n = ManagedStrings::View(newValue);
    std::u16string out;
    size_t at = 0;
    for (size_t found; (found = v.find(o, at)) != std::u16string_view::npos; at = found + o.size()) {
      out += v.substr(at, found - at);
      out += n;
    }
    out += v.substr(at);
    return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
  }
  static bool op_Equality(ManagedString* a, ManagedString* b) { return ManagedStrings::Equals(a, b); }
  static bool op_Inequality(ManagedString* a, ManagedString* b) { return !ManagedStrings::Equals(a, b); }
  static bool IsNullOrEmpty(ManagedString* s) { return !s || s->m_Length == 0; }
  static ManagedString* Concat(ManagedString* a, ManagedString* b) { return ManagedStrings::Concat(a, b); }
  static ManagedString* ConcatObjects(ManagedObject* a, ManagedObject* b) {
    return ManagedStrings::Concat(ManagedStrings::ToText(a), ManagedStrings::ToText(b));
  }
  static ManagedString* Format(ManagedString* format, ManagedArrayOf<ManagedObject*>* arguments) {
    return ManagedStrings::Format(format, arguments);
  }
  static ManagedString* Format1(ManagedString* format, ManagedObject* a) {
    auto* args = ManagedArrayOf<ManagedObject*>::New(1);
    args->Data()[0] = a;
    return ManagedStrings::Format(format, args);
  }
  static ManagedString* Format2(ManagedString* format, ManagedObject* a, ManagedObject* b) {
    auto* args = ManagedArrayOf<ManagedObject*>::New(2);
    args->Data()[0] = a;
    args->Data()[1] = b;
    return ManagedStrings::Format(format, args);
  }
  static int32_t CompareOrdinal(ManagedString* a, ManagedString* b) { return ManagedStrings::CompareOrdinal(a, b); }
  ManagedArrayOf<ManagedString*>* Split(ManagedArrayOf<char16_t>* separator) {
    return ManagedStrings::Split(this, separator);
  }
  ManagedArrayOf<ManagedString*>* SplitCount(ManagedArrayOf<char16_t>* separator, int32_t count) {
    return ManagedStrings::Split(this, separator, count);
  }
  ManagedArrayOf<ManagedString*>* SplitOptions(ManagedArrayOf<char16_t>* separator,
                                               System::StringSplitOptions options) {
    return ManagedStrings::Split(this, separator, INT32_MAX, options);
  }
  ManagedArrayOf<ManagedString*>* SplitStrings(ManagedArrayOf<ManagedString*>* separator,
                                               System::StringSplitOptions options) {
    return ManagedStrings::SplitByStrings(this, separator, INT32_MAX, options);
  }
  static ManagedString* Join(ManagedString* separator, ManagedArrayOf<ManagedString*>* value) {
    return ManagedStrings::Join(separator, value);
  }
  static ManagedString* JoinRange(ManagedString* separator, ManagedArrayOf<ManagedString*>* value, int32_t startIndex,
                                  int32_t count) {
    return ManagedStrings::Join(separator, value, startIndex, count);
  }
};
}  // namespace

VELTO_REGISTER_CLASS(ManagedString, "mscorlib.dll", "System", "String") {
  builder.Sealed().Serializable();
  VELTO_FIELD(m_Length).Private();
  builder.Method<&StringMethods::get_Length>("get_Length");
  builder.Method<&StringMethods::get_Chars>("get_Chars");
  builder.Override<&StringMethods::Equals>("Equals");
  builder.Method<&StringMethods::EqualsString>("Equals");
  builder.Override<&StringMethods::GetHashCode>("GetHashCode");
  builder.Override<&StringMethods::ToString>("ToString");
  builder.Method<&StringMethods::Substring1>("Substring");
  builder.Method<&StringMethods::Substring2>("Substring");
  builder.Method<&StringMethods::IndexOfCharacter>("IndexOf");
  builder.Method<&StringMethods::IndexOfString>("IndexOf");
  builder.Method<&StringMethods::Contains>("Contains");
  builder.Method<&StringMethods::StartsWith>("StartsWith");
  builder.Method<&StringMethods::EndsWith>("EndsWith");
  builder.Method<&StringMethods::ToLowerInvariant>("ToLowerInvariant");
  builder.Method<&StringMethods::ToUpperInvariant>("ToUpperInvariant");
  builder.Method<&StringMethods::Trim>("Trim");
  builder.Method<&StringMethods::Replace>("Replace");
  builder.Method<&StringMethods::op_Equality>("op_Equality");
  builder.Method<&StringMethods::op_Inequality>("op_Inequality");
  builder.Method<&StringMethods::IsNullOrEmpty>("IsNullOrEmpty");
  builder.Method<&StringMethods::Concat>("Concat");
  builder.Method<&StringMethods::ConcatObjects>("Concat");
  builder.Method<&StringMethods::Format1>("Format");
  builder.Method<&StringMethods::Format2>("Format");
  builder.Method<&StringMethods::Format>("Format");
  builder.Method<&StringMethods::CompareOrdinal>("CompareOrdinal");
  builder.Method<&StringMethods::Split>("Split").Parameters({"separator"});
  builder.Method<&StringMethods::SplitCount>("Split").Parameters({"separator", "count"});
  builder.Method<&StringMethods::SplitOptions>("Split").Parameters({"separator", "options"});
  builder.Method<&StringMethods::SplitStrings>("Split").Parameters({"separator", "options"});
  builder.Method<&StringMethods::Join>("Join").Parameters({"separator", "value"});
  builder.Method<&StringMethods::JoinRange>("Join").Parameters({"separator", "value", "startIndex", "count"});
  builder.Property<&StringMethods::get_Length>("Length");
}

// --- System.Text.StringBuilder -------------------------------------------------------------------
namespace System::Text {

void StringBuilder::Ctor(int32_t capacity) {
  if (capacity < 0) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
  m_Chars = ManagedArrayOf<char16_t>::New(capacity > 0 ? capacity : 16);
  m_Length = 0;
}

void StringBuilder::Ctor(ManagedString* value) {
  Ctor(value && value->m_Length > 16 ? value->m_Length : 16);
  Append(value);
}

void StringBuilder::Reserve(int32_t extra) {
  if (extra < 0 || m_Length > INT32_MAX - extra) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
  const int32_t needed = m_Length + extra;
  const int32_t capacity = m_Chars ? m_Chars->Length() : 0;
  if (needed <= capacity) return;
  int64_t grown = capacity > 0 ? static_cast<int64_t>(capacity) * 2 : 16;
  if (grown < needed) grown = needed;
  if (grown > INT32_MAX) grown = INT32_MAX;
  auto* chars = ManagedArrayOf<char16_t>::New(static_cast<int32_t>(grown));
  if (m_Length) std::memcpy(chars->Data(), m_Chars->Data(), static_cast<size_t>(m_Length) * 2);
  m_Chars = chars;
}

StringBuilder* StringBuilder::AppendUnits(const char16_t* units, int32_t count) {
  if (count <= 0) return this;
  Reserve(count);
  std::memcpy(m_Chars->Data() + m_Length, units, static_cast<size_t>(count) * 2);
  m_Length += count;
  return this;
}

StringBuilder* StringBuilder::Append(ManagedString* value) {
  if (value) AppendUnits(value->GetChars(), value->m_Length);
  return this;
}

StringBuilder* StringBuilder::Append(char16_t value) { return AppendUnits(&value, 1); }

StringBuilder* StringBuilder::Append(ManagedObject* value) {
  if (value) Append(ManagedStrings::ToText(value));
  return this;
}

StringBuilder* StringBuilder::AppendUTF8(std::string_view utf8) {
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) return Append(RuntimeApi::NewStringFromUTF8(utf8.data(), utf8.size()));
  }
  Reserve(static_cast<int32_t>(utf8.size()));
  for (char c : utf8) m_Chars->Data()[m_Length++] = static_cast<char16_t>(c);
  return this;
}

StringBuilder* StringBuilder::AppendFormat(ManagedString* format, ManagedArrayOf<ManagedObject*>* arguments) {
  return Append(ManagedStrings::Format(format, arguments));
}

void StringBuilder::set_Length(int32_t length) {
  if (length < 0) RuntimeApi::RaiseArgumentOutOfRangeException("value");
  if (length > m_Length) {
    Reserve(length - m_Length);
    std::memset(m_Chars->Data() + m_Length, 0, static_cast<size_t>(length - m_Length) * 2);
  }
  m_Length = length;
}

ManagedString* StringBuilder::ToStringBody() {
  return RuntimeApi::NewStringFromUTF16(m_Chars ? m_Chars->Data() : nullptr, static_cast<size_t>(m_Length));
}

}  // namespace System::Text

// The one compile of the string's describer (ManagedClassBuilder.h declares it extern).
template struct ManagedClassDescriber<ManagedString>;
