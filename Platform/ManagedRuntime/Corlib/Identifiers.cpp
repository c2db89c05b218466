/*
 * Parses, prints, compares and hashes GUIDs, and brings absolute URIs into one canonical text.
 * Both GUID entry points share one parser that reads digits in written order before filling the
 * number fields. A Uri keeps the given string beside the canonical one, and its equality and hash
 * use only the canonical one.
 */
#include "Platform/ManagedRuntime/Corlib/Identifiers.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace System {

// --- System.Guid ---------------------------------------------------------------------------------
namespace {
/// The 16 bytes of a GUID text in reading order, or false.
bool ReadGuidDigits(std::u16string_view text, uint8_t (&bytes)[16]) {
  // The order matters: blanks go first, then one matching pair of brackets, and only then does the
  // length choose the form. Brackets are taken off the 36-character form alone, so 32 digits in
  // braces (34 characters) are refused.
  text = ManagedStrings::TrimBlanks(text);
  if (text.size() == 38 &&
      ((text.front() == u'{' && text.back() == u'}') || (text.front() == u'(' && text.back() == u')')))
    text = text.substr(1, 36);
  const bool grouped = text.size() == 36;
  if (!grouped && text.size() != 32) return false;
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    // Dashes stand before bytes 4, 6, 8 and 10 of the grouped form.
    if (grouped && (i == 4 || i == 6 || i == 8 || i == 10) && text[at++] != u'-') return false;
    // The length was fixed at 32 or 36 above, so at + 1 stays inside the text for all 16 bytes.
    const int high = ManagedStrings::HexDigitValue(text[at]);
    const int low = ManagedStrings::HexDigitValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
    at += 2;
  }
  return true;
}

Guid GuidFromText(ManagedString* text, const char* parameterName) {
  if (!text) RuntimeApi::RaiseArgumentNullException(parameterName);
  uint8_t b[16];
  if (!ReadGuidDigits(ManagedStrings::View(text), b))
    RuntimeApi::RaiseFormatException(
        "A GUID is 32 hexadecimal digits, grouped as xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx or not grouped.");
  Guid g{};
  // The first digits are the most significant: "00112233-4455-..." gives _a = 0x00112233 and _b =
  // 0x4455. Widening to uint32_t first keeps a byte of 0x80 or more from shifting into an int's
  // sign bit.
  g._a = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
  g._b = static_cast<int16_t>(b[4] << 8 | b[5]);
  g._c = static_cast<int16_t>(b[6] << 8 | b[7]);
  uint8_t* tail[] = {&g._d, &g._e, &g._f, &g._g, &g._h, &g._i, &g._j, &g._k};
  for (int i = 0; i < 8; ++i) *tail[i] = b[8 + i];
  return g;
}
}  // namespace

void Guid::Ctor(ManagedString* g) { *this = GuidFromText(g, "g"); }

Guid Guid::Parse(ManagedString* input) { return GuidFromText(input, "input"); }

ManagedString* Guid::ToString() {
  char text[40];
  // The unsigned casts stop sign extension: a _b of -1 must print as ffff, not ffffffff. The text
  // takes 36 characters and a terminator.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<uint32_t>(_a),
                static_cast<uint16_t>(_b), static_cast<uint16_t>(_c), _d, _e, _f, _g, _h, _i, _j, _k);
  return MakeManagedString(text);
}

bool Guid::Equals(ManagedObject* other) {
  // The class must be exactly Guid before the box is read as one.
  if (!other || other->m_Class != ClassOf<Guid>()) return false;
  const Guid& o = *UnboxedValue<Guid>(other);
  return _a == o._a && _b == o._b && _c == o._c && _d == o._d && _e == o._e && _f == o._f && _g == o._g && _h == o._h &&
         _i == o._i && _j == o._j && _k == o._k;
}

int32_t Guid::GetHashCode() {
  // Casting _c to uint16_t keeps a negative value from setting the upper half, which holds _b.
  // Bytes left out of the hash are still compared by Equals.
  return _a ^ ((static_cast<int32_t>(_b) << 16) | static_cast<uint16_t>(_c)) ^ ((static_cast<int32_t>(_f) << 24) | _k);
}

// --- System.Uri ----------------------------------------------------------------------------------
namespace {
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsSchemeChar(char16_t c, bool first) {
  const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  if (first) return letter;
  return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

/// The canonical text of an absolute URI, or false when the text has no scheme.
bool CanonicalUri(std::u16string_view text, std::u16string& out) {
  text = ManagedStrings::TrimBlanks(text);
  size_t colon = 0;
  while (colon < text.size() && IsSchemeChar(text[colon], colon == 0)) ++colon;
  // Refuses an empty scheme, a first character that is not a letter, and text that ends or breaks
  // off before a colon.
  if (colon == 0 || colon >= text.size() || text[colon] != u':') return false;
  out.clear();
  for (size_t i = 0; i <= colon; ++i) out += LowerAscii(text[i]);
  std::u16string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != u"//") {
    out += rest;
    return true;
  }
  // The authority runs to the path, query or fragment; its host follows any user part.
  const size_t end = rest.find_first_of(u"/?#", 2);
  const std::u16string_view authority = rest.substr(2, end == std::u16string_view::npos ? end : end - 2);
  // The last '@' is taken, so an earlier one stays in the user part.
  const size_t at = authority.rfind(u'@');
  const size_t hostStart = at == std::u16string_view::npos ? 0 : at + 1;
  out += u"//";
  out += authority.substr(0, hostStart);
  for (char16_t c : authority.substr(hostStart)) out += LowerAscii(c);
  // Adds the root path when nothing, a query or a fragment follows the host.
  if (end == std::u16string_view::npos || rest[end] != u'/') out += u'/';
  if (end != std::u16string_view::npos) out += rest.substr(end);
  return true;
}
}  // namespace

void Uri::Ctor(ManagedString* uriString) {
  if (!uriString) RuntimeApi::RaiseArgumentNullException("uriString");
  std::u16string canonical;
  if (!CanonicalUri(ManagedStrings::View(uriString), canonical))
    RuntimeApi::RaiseException(RuntimeApi::NewException(
        ClassOf<UriFormatException>(), "Invalid URI: the text does not start with a scheme (such as \"http:\")."));
  // Both fields are set only after the text was accepted, so a refused text leaves them untouched.
  m_OriginalString = uriString;
  m_String = RuntimeApi::NewStringFromUTF16(canonical.data(), canonical.size());
}

bool Uri::EqualsBody(ManagedObject* other) {
  Uri* uri = ManagedCast<Uri>(other);
  // ManagedCast gives null for an object that is not a Uri, which counts as unequal.
  return uri && ManagedStrings::Equals(uri->m_String, m_String);
}

int32_t Uri::GetHashCodeBody() { return m_String ? ObjectGetHashCode(m_String) : 0; }

}  // namespace System
