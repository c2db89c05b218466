// Sections: JsonCodecObject and JsonCodecArray; reading; writing; the plain-object strategy.

#include "Managed/Engine/JsonCodec.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "Platform/ManagedRuntime/Corlib/Identifiers.h"
#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"
#include "Platform/ManagedRuntime/Corlib/PublishOnce.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/StringBuilder.h"
#include "Platform/ManagedRuntime/Corlib/Time.h"

namespace VeltoEngine {

using System::Text::StringBuilder;

// --- JsonCodecObject and JsonCodecArray ----------------------------------------------------------
bool JsonCodecObject::Contains(JsonKeyValuePair pair) {
  // Values are compared by reference, not by content: two separate boxes of the same number do not
  // match. The lookup result is tested first, so a missing key never matches a pair whose value is
  // null.
  ManagedObject* value = nullptr;
  return _members->TryGetValue(pair.key, value) && value == pair.value;
}

// Members are written in the order ForEach visits them, one slot each: with arrayIndex 2 and three
// members, slots 2, 3 and 4 are filled. The caller must provide that much room.
void JsonCodecObject::CopyTo(ManagedArrayOf<JsonKeyValuePair>* array, int32_t arrayIndex) {
  if (!array) RuntimeApi::RaiseArgumentNullException("array");
  int32_t i = arrayIndex;
  _members->ForEach([&](ManagedString* key, ManagedObject* value) {
    (*array)[static_cast<size_t>(i++)] = {key, value};
  });
}

// Passes on SerializeObject's result as it is, so the text is null when the write fails. The
// array's version below turns that null into an empty string.
ManagedString* JsonCodecObject::ToStringBody() { return JsonCodec::SerializeObject(this); }

ManagedString* JsonCodecArray::ToStringBody() {
  ManagedString* text = JsonCodec::SerializeObject(this);
  return text ? text : RuntimeApi::EmptyString();
}

// --- reading -------------------------------------------------------------------------------------
namespace {

// kTokenNone stands both for the end of the text and for a character that starts no token. The
// parsers treat the two alike, as a failure.
enum JsonToken : int32_t {
  kTokenNone = 0,
  kTokenCurlyOpen = 1,
  kTokenCurlyClose = 2,
  kTokenSquaredOpen = 3,
  kTokenSquaredClose = 4,
  kTokenColon = 5,
  kTokenComma = 6,
  kTokenString = 7,
  kTokenNumber = 8,
  kTokenTrue = 9,
  kTokenFalse = 10,
  kTokenNull = 11,
};

/// The one-letter escapes: (letter after the backslash, the character it stands for).
constexpr std::pair<char16_t, char16_t> kJsonEscapes[] = {{u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},  {u'b', u'\b'},
                                                          {u'f', u'\f'}, {u'n', u'\n'},  {u'r', u'\r'}, {u't', u'\t'}};

/// The character of a one-letter escape, or 0 for a letter that is not one.
char16_t UnescapedLetter(char16_t letter) {
  // Zero can mean "not found" because no entry of the table stands for the NUL character. The
  // letter u is not in the table either; ParseStringLiteral handles it separately.
  for (const auto& [escape, unit] : kJsonEscapes)
    if (escape == letter) return unit;
  return 0;
}

/// The letter that escapes a character (the slash is written as it is), or 0.
char16_t EscapeLetter(char16_t unit) {
  // Reads the same table backwards, so an escape added there is both read and written. The slash
  // is the exception: \/ is understood when reading, but a/b is written unchanged.
  for (const auto& [escape, character] : kJsonEscapes)
    if (character == unit && unit != u'/') return escape;
  return 0;
}

bool IsJsonWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
// Says only which characters may belong to a number, not whether their order makes sense. A run
// such as 1-2 is collected whole and then refused by the conversion.
bool IsNumberChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

/// The reader steps over one text; `index` and `success` as the codec keeps them.
struct JsonReader {
  // Borrowed from the managed string and not copied, so that string must outlive the reader.
  const char16_t* json;
  int32_t length;
  // The next unread unit. Each step that reads ahead first checks it against `length`.
  int32_t index = 0;
  // ParseNumberLiteral assigns this flag instead of only clearing it. A failure must therefore end
  // the parse at once, or a later valid number would set it back to true; that is why the member
  // readers test it after each value.
  bool success = true;
  // Counts the containers currently open. It is not lowered on failure, which does no harm because
  // the reader is then finished.
  int32_t depth = 0;

  void SkipWhitespace() {
    while (index < length && IsJsonWhitespace(json[index])) ++index;
  }

  bool Matches(int32_t at, const char16_t* word, int32_t count) const {
    // Compares the remaining length first, so a word cut off by the end of the text is refused
    // without reading beyond it.
    if (length - at < count) return false;
    for (int32_t i = 0; i < count; ++i)
      if (json[at + i] != word[i]) return false;
    return true;
  }

  JsonToken NextToken() {
    SkipWhitespace();
    if (index == length) return kTokenNone;
    const char16_t c = json[index++];
    switch (c) {
      case u'{': return kTokenCurlyOpen;
      case u'}': return kTokenCurlyClose;
      case u'[': return kTokenSquaredOpen;
      case u']': return kTokenSquaredClose;
      case u',': return kTokenComma;
      case u'"': return kTokenString;
      case u':': return kTokenColon;
      default: break;
    }
    // Only the first character is consumed here. The whole number is scanned by
    // ParseNumberLiteral, which starts from the unconsumed position that PeekToken restores. A
    // leading plus or point does not start a number, although both may appear inside one.
    if ((c >= u'0' && c <= u'9') || c == u'-') return kTokenNumber;
    // Steps back so the words are compared from their first letter. If none matches, the index
    // stays on the unknown character.
    --index;
    if (Matches(index, u"false", 5)) {
      index += 5;
      return kTokenFalse;
    }
    if (Matches(index, u"true", 4)) {
      index += 4;
      return kTokenTrue;
    }
    if (Matches(index, u"null", 4)) {
      index += 4;
      return kTokenNull;
    }
    return kTokenNone;
  }

  JsonToken PeekToken() {
    // The restored index also lies before any skipped whitespace, so whoever consumes the token
    // has to skip that whitespace again.
    const int32_t saved = index;
    const JsonToken token = NextToken();
    index = saved;
    return token;
  }

  // The null returned here is also the value of a JSON null, so callers must test `success` and
  // not the pointer.
  ManagedObject* Fail() {
    success = false;
    return nullptr;
  }

  ManagedObject* ParseValue() {
    // The choice is made on a peeked token, and each parser then consumes its value from the first
    // character on.
    switch (PeekToken()) {
      case kTokenString: return ParseStringLiteral();
      case kTokenNumber: return ParseNumberLiteral();
      case kTokenCurlyOpen: return ParseObjectBody();
      case kTokenSquaredOpen: return ParseArrayBody();
      case kTokenTrue:
      case kTokenFalse: {
        // The second read consumes the word and at the same time tells which of the two it was.
        const bool value = NextToken() == kTokenTrue;
        return RuntimeApi::Box(ClassOf<bool>(), &value);
      }
      case kTokenNull: NextToken(); return nullptr;
      default: return Fail();
    }
  }

  /// The members of an object or the elements of an array up to the closing token: a comma
  /// is consumed and ignored wherever it stands, and none is needed between members.
  template <class ReadMember>
  ManagedObject* ParseBody(ManagedObject* container, JsonToken close, ReadMember readMember) {
    // Bounds the recursion through ParseValue, and with it the stack that deeply nested text can
    // use. Exactly kMaxDepth open containers are accepted; one more fails.
    if (++depth > JsonCodec::kMaxDepth) return Fail();
    // Consumes the opening bracket, which ParseValue has only peeked at.
    NextToken();
    while (true) {
      // Each pass consumes a comma, ends at the closing token, reads one member or fails, so the
      // loop always ends. For example, [,1 2,] skips the first comma, reads 1 and 2, skips the
      // last comma and yields two elements.
      const JsonToken token = PeekToken();
      // The end of the text has to be caught before a member is read, because ParseStringLiteral
      // steps over one unit without looking at it.
      if (token == kTokenNone) return Fail();
      if (token == kTokenComma) {
        NextToken();
      } else if (token == close) {
        NextToken();
        --depth;
        return container;
      } else if (!readMember()) {
        return Fail();
      }
    }
  }

  ManagedObject* ParseObjectBody() {
    auto* object = RuntimeApi::New<JsonCodecObject>();
    return ParseBody(object, kTokenCurlyClose, [&] {
      auto* name = static_cast<ManagedString*>(ParseStringLiteral());
      if (!success || NextToken() != kTokenColon) return false;
      ManagedObject* value = ParseValue();
      // Tests the flag and not the value, since null is a valid member value. The array reader
      // below does the same.
      if (!success) return false;
      object->set_Item(name, value);  // a repeated name keeps its last value
      return true;
    });
  }

  ManagedObject* ParseArrayBody() {
    auto* array = RuntimeApi::New<JsonCodecArray>();
    return ParseBody(array, kTokenSquaredClose, [&] {
      ManagedObject* value = ParseValue();
      if (!success) return false;
      array->Add(value);
      return true;
    });
  }

  /// Four hexadecimal digits at `at` (blanks around them allowed), or -1.
  int32_t ParseHex4(int32_t at) const {
    // All three loops share `i` and so divide the same four units: leading blanks, digits,
    // trailing blanks. " 41 " gives 0x41, which is 65; "4 1 " fails on the digit after the blank;
    // four blanks fail for having no digit. The caller must make sure that four units are left.
    int32_t value = 0;
    int32_t digits = 0;
    int32_t i = 0;
    while (i < 4 && IsJsonWhitespace(json[at + i])) ++i;
    for (; i < 4; ++i) {
      const int32_t d = ManagedStrings::HexDigitValue(json[at + i]);
      if (d < 0) break;
      value = value * 16 + d;
      ++digits;
    }
    for (; i < 4; ++i)
      if (!IsJsonWhitespace(json[at + i])) return -1;
    return digits ? value : -1;
  }

  ManagedObject* ParseStringLiteral() {
    auto* text = RuntimeApi::New<StringBuilder>(2000);
    // The earlier peek put the whitespace back, so it is skipped again. The unit after it is
    // stepped over unseen, which requires index < length; the token checks in ParseValue and
    // ParseBody see to that.
    SkipWhitespace();
    ++index;  // the opening quote
    while (true) {
      if (index == length) return Fail();
      const char16_t c = json[index++];
      if (c == u'"') return text->ToString();
      if (c != u'\\') {
        text->Append(c);
        continue;
      }
      if (index == length) return Fail();
      const char16_t e = json[index++];
      if (e != u'u') {
        // A one-letter escape; an unknown one is dropped with its backslash.
        if (const char16_t unit = UnescapedLetter(e)) text->Append(unit);
        continue;
      }
      // ParseHex4 does no bounds check of its own, so this test must come first.
      if (length - index < 4) return Fail();
      const int32_t unit = ParseHex4(index);
      if (unit < 0) return FailEmpty();
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        index += 4;
        if (length - index < 6 || json[index] != u'\\' || json[index + 1] != u'u') return FailEmpty();
        const int32_t low = ParseHex4(index + 2);
        // Bad digits give -1, which lies below 0xDC00, so this one range test covers them as well.
        if (low < 0xDC00 || low > 0xDFFF) return FailEmpty();
        text->Append(static_cast<char16_t>(unit));
        text->Append(static_cast<char16_t>(low));
        index += 6;
      } else {
        AppendCodePoint(text, unit);
        index += 4;
      }
    }
  }

  // Differs from Fail only in the object handed back: an empty string in place of null. Inside a
  // container the difference is lost, because ParseBody then returns its own Fail().
  ManagedObject* FailEmpty() {
    success = false;
    return RuntimeApi::EmptyString();
  }

  static void AppendCodePoint(StringBuilder* text, int32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      RuntimeApi::RaiseArgumentOutOfRangeException(
          "utf32",
          "A valid UTF32 value is between 0x000000 and 0x10ffff, inclusive, and should not include surrogate "
          "codepoint values (0x00d800 ~ 0x00dfff).");
    if (codePoint < 0x10000) {
      text->Append(static_cast<char16_t>(codePoint));
    } else {
      // Splits the 20 bits above 0x10000 into two halves of ten. For 0x1F600 the remainder is
      // 0xF600, its high half is 0x3D and its low half 0x200, giving the units D83D and DE00.
      text->Append(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      text->Append(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
  }

  int32_t LastNumberCharIndex() const {
    int32_t last = index;
    while (last < length && IsNumberChar(json[last])) ++last;
    return last - 1;
  }

  ManagedObject* ParseNumberLiteral() {
    SkipWhitespace();
    const int32_t last = LastNumberCharIndex();
    std::string text;
    // Narrowing to char loses nothing, since IsNumberChar lets only ASCII through.
    for (int32_t i = index; i <= last; ++i) text += static_cast<char>(json[i]);
    index = last + 1;
    // The spelling picks the type: 5 becomes a boxed int64, while 5.0 and 5e0 become boxed
    // doubles. A whole number too large for int64 fails; it does not fall back to double.
    if (text.find_first_of(".eE") == std::string::npos) {
      int64_t value = 0;
      success = ParseInteger(text, value);
      return RuntimeApi::Box(ClassOf<int64_t>(), &value);
    }
    double value = 0;
    success = ParseDouble(text, value);
    return RuntimeApi::Box(ClassOf<double>(), &value);
  }

  /// An optional sign before (or after) the digits; out of range fails.
  static bool SplitSign(std::string& text, bool& negative) {
    // Removes one sign at most, so "-5" and "5-" both give 5 with `negative` set. A second sign in
    // front is refused here, because from_chars for a double would accept a minus itself and "--5"
    // would come out as 5. A lone sign leaves nothing and is refused too.
    negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.erase(0, 1);
    } else if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
      negative = text.back() == '-';
      text.pop_back();
    }
    return !text.empty() && text.front() != '+' && text.front() != '-';
  }

  static bool ParseInteger(std::string text, int64_t& value) {
    bool negative;
    if (!SplitSign(text, negative)) return false;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Both tests are needed: the error code reports overflow or no digits at all, the end pointer
    // reports leftover characters, as in "1-2".
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // The negative range reaches one further than the positive one: -9223372036854775808 is
    // accepted, while the same digits without the sign are not.
    if (negative ? magnitude > uint64_t(INT64_MAX) + 1 : magnitude > uint64_t(INT64_MAX)) return false;
    // The subtraction is done unsigned, where it wraps by definition. Negating a signed value
    // would overflow for the smallest int64.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  static bool ParseDouble(std::string text, double& value) {
    bool negative;
    if (!SplitSign(text, negative)) return false;
    // from_chars ignores the locale, so the decimal separator is a point on every device. A value
    // outside the double range, such as 1e999, is reported as an error and fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Negating after the conversion keeps the sign of zero: "-0.0" becomes negative zero.
    if (negative) value = -value;
    return true;
  }
};

}  // namespace

bool JsonCodec::TryDeserializeObject(ManagedString* json, ManagedObject*& object) {
  object = nullptr;
  // A null text counts as a success with a null object, so DeserializeObject(null) returns null
  // and does not raise. An empty text, in contrast, fails in ParseValue.
  if (!json) return true;
  JsonReader reader{json->GetChars(), json->m_Length};
  try {
    object = reader.ParseValue();
  } catch (const ManagedException&) {
    // A lone low-surrogate escape raises inside the reader; the Try form reports it.
    object = nullptr;
    return false;
  }
  return reader.success;
}

ManagedObject* JsonCodec::DeserializeObject(ManagedString* json) {
  ManagedObject* object = nullptr;
  if (!TryDeserializeObject(json, object))
    RuntimeApi::RaiseException(RuntimeApi::NewException(
        ClassOf<System::Runtime::Serialization::SerializationException>(), "Invalid JSON string"));
  return object;
}

// --- writing -------------------------------------------------------------------------------------
namespace {

struct JsonWriter {
  JsonSerializerStrategy* strategy;
  // On failure this holds text cut off at the point of failure, so its content counts only when
  // the write returned true.
  StringBuilder* builder;
  int32_t depth = 0;

  void Append(const char* ascii) { builder->AppendUTF8(ascii); }

  bool WriteValue(ManagedObject* value) {
    // Strings must be tested before the enumerable case: a managed string is enumerable and would
    // otherwise be written as an array of characters. Dictionaries come before that case for the
    // same reason, as they enumerate pairs.
    if (value && value->m_Class == ClassOf<ManagedString>()) {
      WriteString(static_cast<ManagedString*>(value));
      return true;
    }
    if (value && (RuntimeApi::IsInstance(value, ClassOf<JsonIDictionary>()) ||
                  RuntimeApi::IsInstance(
                      value, ClassOf<System::Collections::Generic::IDictionary<ManagedString*, ManagedString*>>()))) {
      auto* dictionary = reinterpret_cast<JsonIDictionary*>(value);
      return Nested([&] { return WriteObject(dictionary->get_Keys(), dictionary->get_Values()); });
    }
    if (value && RuntimeApi::IsInstance(value, ClassOf<System::Collections::IEnumerable>()))
      return Nested([&] { return WriteArray(static_cast<System::Collections::IEnumerable*>(value)); });
    // The numeric test compares exact classes. A boxed enum has its own class, so it is not a
    // number here; it goes to the strategy and comes back as a double.
    if (IsNumericValue(value)) {
      WriteNumber(value);
      return true;
    }
    if (value && value->m_Class == ClassOf<bool>()) {
      Append(*UnboxedValue<bool>(value) ? "true" : "false");
      return true;
    }
    if (!value) {
      Append("null");
      return true;
    }
    // The strategy converts a single level, and its result goes through WriteValue again. Without
    // a strategy, or when it declines, the whole write fails.
    ManagedObject* converted = nullptr;
    if (!strategy || !strategy->TrySerializeNonPrimitiveObject(value, converted)) return false;
    // The nested write's own result is not reported (an accepted conversion counts).
    Nested([&] { return WriteValue(converted); });
    // As the nested result is ignored, the depth is what still tells that the limit was exceeded
    // below.
    return depth <= JsonCodec::kMaxDepth;
  }

  template <class Fn>
  bool Nested(Fn write) {
    // Once the limit is passed, `depth` stays above it: this return does not undo the increment,
    // and the enclosing calls then skip their decrement. With a limit of 2, the third nested call
    // sets 3 and the two outer ones leave it at 3. Objects that refer to themselves end here.
    if (++depth > JsonCodec::kMaxDepth) return false;
    const bool ok = write();
    if (depth <= JsonCodec::kMaxDepth) --depth;
    return ok;
  }

  static System::Collections::IEnumerator* EnumeratorOf(System::Collections::ICollection* collection) {
    if (!collection) RuntimeApi::RaiseNullReferenceException();
    return reinterpret_cast<System::Collections::IEnumerable*>(collection)->GetEnumerator();
  }

  bool WriteObject(System::Collections::ICollection* keys, System::Collections::ICollection* values) {
    System::Collections::IEnumerator* k = EnumeratorOf(keys);
    System::Collections::IEnumerator* v = EnumeratorOf(values);
    builder->Append(u'{');
    bool first = true;
    // Keys and values are paired by position alone, so both collections must enumerate in the same
    // order. The shorter one ends the object.
    while (k->MoveNext() && v->MoveNext()) {
      if (!first) builder->Append(u',');
      first = false;
      ManagedObject* key = k->get_Current();
      if (key && key->m_Class == ClassOf<ManagedString>()) {
        WriteString(static_cast<ManagedString*>(key));
      } else if (!WriteValue(key)) {
        return false;
      }
      builder->Append(u':');
      if (!WriteValue(v->get_Current())) return false;
    }
    builder->Append(u'}');
    return true;
  }

  bool WriteArray(System::Collections::IEnumerable* values) {
    System::Collections::IEnumerator* e = values->GetEnumerator();
    builder->Append(u'[');
    bool first = true;
    bool ok = true;
    // A failed element ends the loop through `ok` and not by returning, so that the enumerator
    // below is disposed of in that case too.
    while (ok && e->MoveNext()) {
      if (!first) builder->Append(u',');
      first = false;
      ok = WriteValue(e->get_Current());
    }
    if (auto* disposable = ManagedCast<System::IDisposable>(e))
      RuntimeApi::VirtualCall<&System::IDisposable::Dispose>(disposable);
    if (!ok) return false;
    builder->Append(u']');
    return true;
  }

  void WriteString(ManagedString* text) {
    static const char kHex[] = "0123456789abcdef";
    builder->Append(u'"');
    const char16_t* units = text->GetChars();
    for (int32_t i = 0; i < text->m_Length; ++i) {
      const char16_t c = units[i];
      if (const char16_t letter = EscapeLetter(c)) {
        builder->Append(u'\\');
        builder->Append(letter);
      } else if (c < 0x20) {
        // Every other control character as \u00XX, so the text stays valid JSON.
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], 0};
        Append(escape);
      } else {
        builder->Append(c);
      }
    }
    builder->Append(u'"');
  }

  static bool IsNumericValue(ManagedObject* value) {
    if (!value) return false;
    const ManagedClass* k = value->m_Class;
    return k == ClassOf<int8_t>() || k == ClassOf<uint8_t>() || k == ClassOf<int16_t>() || k == ClassOf<uint16_t>() ||
           k == ClassOf<int32_t>() || k == ClassOf<uint32_t>() || k == ClassOf<int64_t>() || k == ClassOf<uint64_t>() ||
           k == ClassOf<float>() || k == ClassOf<double>();
  }

  void WriteNumber(ManagedObject* value) {
    // 32-bit and 64-bit integers are written as plain digits, while 8-bit and 16-bit ones take the
    // last branch and are formatted as doubles: an int32 5 gives 5, a byte 5 gives 5.0. A float is
    // formatted as a float, so 0.1f gives 0.1 and not the longer digits of its double value.
    const ManagedClass* k = value->m_Class;
    std::string text;
    if (k == ClassOf<int64_t>())
      text = std::to_string(*UnboxedValue<int64_t>(value));
    else if (k == ClassOf<uint64_t>())
      text = std::to_string(*UnboxedValue<uint64_t>(value));
    else if (k == ClassOf<int32_t>())
      text = std::to_string(*UnboxedValue<int32_t>(value));
    else if (k == ClassOf<uint32_t>())
      text = std::to_string(*UnboxedValue<uint32_t>(value));
    else if (k == ClassOf<float>())
      text = FormatRoundTrip(*UnboxedValue<float>(value));
    else
      text = FormatRoundTrip(AsDouble(value));
    Append(text.c_str());
  }

  /// The shortest text that reads back to the same value: plain digits for decimal
  /// exponents from -4 to 15 (integral values end in ".0"), else "d.ddde+XX".
  template <class F>
  static std::string FormatRoundTrip(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    const NumberFormatting::Digits d = NumberFormatting::ShortestDigits(value);
    const std::string sign = d.m_Negative ? "-" : "";
    const std::string& digits = d.m_Digits;
    const int exponent = d.m_Exponent;
    // The exponent belongs to the first digit. Digits "123" with -3 give 0.00123; "15" with 3 are
    // padded to 1500.0; "125" with 1 are split into 12.5.
    if (exponent >= -4 && exponent < 16) {
      if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
      const size_t whole = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
      return sign + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    // Outside the plain range, digits "15" with exponent -5 give 1.5e-05. The exponent has a sign
    // and at least two digits, and the point is left out after a single digit.
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + tail;
  }

  // The small integers convert to double exactly. The last line takes whatever is left as a
  // double, which holds because WriteNumber has already dealt with the other classes.
  static double AsDouble(ManagedObject* value) {
    const ManagedClass* k = value->m_Class;
    if (k == ClassOf<int8_t>()) return *UnboxedValue<int8_t>(value);
    if (k == ClassOf<uint8_t>()) return *UnboxedValue<uint8_t>(value);
    if (k == ClassOf<int16_t>()) return *UnboxedValue<int16_t>(value);
    if (k == ClassOf<uint16_t>()) return *UnboxedValue<uint16_t>(value);
    return *UnboxedValue<double>(value);
  }
};

}  // namespace

ManagedString* JsonCodec::SerializeObject(ManagedObject* value) {
  return SerializeWithStrategy(value, get_CurrentStrategy());
}

ManagedString* JsonCodec::SerializeWithStrategy(ManagedObject* value, JsonSerializerStrategy* strategy) {
  auto* builder = RuntimeApi::New<StringBuilder>(2000);
  JsonWriter writer{strategy, builder};
  // A failed write gives null, never a partial document.
  if (!writer.WriteValue(value) || writer.depth > kMaxDepth) return nullptr;
  return builder->ToString();
}

JsonSerializerStrategy* JsonCodec::get_CurrentStrategy() {
  return PublishOnce(s_CurrentStrategy,
                     [] { return reinterpret_cast<JsonSerializerStrategy*>(get_PlainObjectStrategy()); });
}

void JsonCodec::set_CurrentStrategy(JsonSerializerStrategy* value) { s_CurrentStrategy = value; }

PlainObjectJsonStrategy* JsonCodec::get_PlainObjectStrategy() {
  return PublishOnce(s_PlainObjectStrategy, [] { return RuntimeApi::New<PlainObjectJsonStrategy>(); });
}

// --- the plain-object strategy -------------------------------------------------------------------
namespace {

/// One member getter: a property's get method or a field.
struct MemberGetter {
  // The member's own name; the strategy maps it to the JSON name only when it serializes.
  std::string m_Name;
  // Build sets exactly one of these two pointers, and ReadMember uses the field only when there is
  // no get method.
  const ManagedMethod* m_Get = nullptr;
  const ManagedField* m_Field = nullptr;
};
using GetterList = RuntimeVector<MemberGetter>;

/// Get-or-create map from class to its getters: lookups read the published table without
/// locking; a miss builds the entry, then under the lock looks again (an entry that appeared
/// meanwhile wins), copies the table, adds the entry and publishes the copy. Replaced tables
/// are kept (readers may still hold them); there is one per class ever serialized.
class JsonReflectionCache {
 public:
  using Table = std::unordered_map<const ManagedClass*, const GetterList*>;

  const GetterList* Get(const ManagedClass* klass) {
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // filled table behind it.
    if (const Table* t = m_Table.load(std::memory_order_acquire)) {
      auto it = t->find(klass);
      if (it != t->end()) return it->second;
    }
    // Built before the lock is taken, so other threads are not held up meanwhile. Two threads may
    // build the same class at once; the one that gets the lock second deletes its own list and
    // returns the published one.
    const GetterList* built = Build(klass);
    std::lock_guard<std::mutex> lock(m_Lock);
    // The table has to be loaded again, since another thread may have replaced it after the first
    // lookup.
    const Table* current = m_Table.load(std::memory_order_acquire);
    if (current) {
      auto it = current->find(klass);
      if (it != current->end()) {
        delete built;
        return it->second;
      }
    }
    auto* copy = current ? new Table(*current) : new Table();
    (*copy)[klass] = built;
    // Stored only after the new entry is in the copy. A published table is never changed, which is
    // what lets readers search it without the lock.
    m_Table.store(copy, std::memory_order_release);
    if (current) m_Retired.push_back(current);
    return built;
  }

 private:
  static const GetterList* Build(const ManagedClass* klass) {
    auto* getters = new GetterList();
    // Properties come first, then fields, each from the class itself up through its parents.
    // Members are added to the JSON object in this order.
    for (const ManagedClass* k = klass; k; k = k->m_Parent)
      for (const ManagedProperty& p : k->m_Properties) {
        const ManagedMethod* get = p.m_Get;
        // The access level is a number inside the mask and not a single bit, so it is masked and
        // compared. Properties without a getter, static ones and non-public ones are left out.
        if (!get || get->IsStatic() || (get->m_Flags & kMethodAttrAccessMask) != kMethodAttrPublic) continue;
        getters->push_back({p.m_Name, get, nullptr});
      }
    for (const ManagedClass* k = klass; k; k = k->m_Parent)
      for (const ManagedField& f : k->m_Fields) {
        if (f.IsStatic() || (f.m_Flags & kFieldAttrAccessMask) != kFieldAttrPublic) continue;
        // Points into the class's own field list, so the getter is valid only as long as that
        // class's metadata.
        getters->push_back({f.m_Name, nullptr, &f});
      }
    return getters;
  }

  std::atomic<const Table*> m_Table{nullptr};
  std::mutex m_Lock;
  std::vector<const Table*> m_Retired;
};

JsonReflectionCache& GetterCache() {
  // Allocated once and never deleted, so no destructor runs at exit while another thread may still
  // be serializing.
  static JsonReflectionCache* cache = new JsonReflectionCache();
  return *cache;
}

ManagedObject* ReadMember(ManagedObject* object, const MemberGetter& getter) {
  // Reading a property runs its managed get method, so serializing an object can execute arbitrary
  // managed code.
  if (getter.m_Get) return RuntimeInvoke(getter.m_Get, object, nullptr, nullptr);
  const ManagedField* f = getter.m_Field;
  // A boxed struct keeps its fields where the struct's offsets say (they count the header).
  char* address = reinterpret_cast<char*>(object) + f->m_Offset;
  ManagedClass* type = f->m_Type ? f->m_Type->m_Class : nullptr;
  // A reference field already holds the object, so the pointer itself is returned; a value type
  // has to be boxed from the bytes at the address.
  if (!type || !type->m_IsValueType) return *reinterpret_cast<ManagedObject**>(address);
  return RuntimeApi::Box(type, address);
}

/// "yyyy-MM-ddTHH:mm:ss.FFFFFFFZ" (the first of the strategy's formats) of a UTC instant.
ManagedString* UtcDateTimeText(int64_t utcTicks) {
  // The Z is appended without any conversion, so the ticks passed in must already be UTC; both
  // callers see to that.
  return MakeManagedString(System::FormatIsoDateTime(utcTicks, true) + "Z");
}

}  // namespace

bool PlainObjectJsonStrategy::TrySerializeNonPrimitiveObjectBody(ManagedObject* input, ManagedObject*& output) {
  output = nullptr;
  if (!input) return false;
  // The special types must be recognized before the general case at the end, which would write
  // them as an object of their public members.
  if (input->m_Class == ClassOf<System::DateTime>()) {
    output = UtcDateTimeText(UnboxedValue<System::DateTime>(input)->ToUniversalTime().get_Ticks());
    return true;
  }
  if (input->m_Class == ClassOf<System::DateTimeOffset>()) {
    // The text gives the UTC instant, so the original offset does not appear in it.
    output = UtcDateTimeText(UnboxedValue<System::DateTimeOffset>(input)->get_UtcTicks());
    return true;
  }
  if (input->m_Class == ClassOf<System::Guid>()) {
    output = UnboxedValue<System::Guid>(input)->ToString();
    return true;
  }
  // Uses a cast where the tests above compare exact classes, so types derived from Uri are covered
  // too.
  if (System::Uri* uri = ManagedCast<System::Uri>(input)) {
    output = ObjectToString(uri);
    return true;
  }
  if (input->m_Class->m_IsEnum) {
    output = SerializeEnum(input);
    return true;
  }
  auto* object = RuntimeApi::New<JsonCodecObject>();
  // Member values are stored as they were read and converted only when the writer reaches them,
  // one level at a time. The writer's depth limit therefore also ends a cycle between objects.
  for (const MemberGetter& getter : *GetterCache().Get(input->m_Class))
    object->Add(MapClrMemberNameToJsonFieldName(MakeManagedString(getter.m_Name)), ReadMember(input, getter));
  output = object;
  return true;
}

ManagedObject* PlainObjectJsonStrategy::SerializeEnum(ManagedObject* value) {
  const ManagedClass* underlying = value->m_Class->m_ElementClass;
  const void* data = RuntimeApi::Unbox(value);
  double number = 0;
  // The element size chooses how many bytes are read from the box. An enum without an underlying
  // class counts as 4 bytes, so the cases for 1, 2 and 8 can use `underlying` without a null test.
  switch (underlying ? underlying->m_ElementSize : 4) {
    case 1:
      // The kind decides how the byte is read: 0xFF is -1 for a signed enum and 255 for an
      // unsigned one.
      number = underlying->m_ByValArg.m_Kind == kManagedTypeI1 ? *static_cast<const int8_t*>(data)
                                                               : *static_cast<const uint8_t*>(data);
      break;
    case 2:
      number = underlying->m_ByValArg.m_Kind == kManagedTypeI2 ? *static_cast<const int16_t*>(data)
                                                               : *static_cast<const uint16_t*>(data);
      break;
    case 8:
      // A double holds whole numbers exactly only up to 2^53, so larger values are rounded:
      // 9007199254740993 becomes 9007199254740992.
      number = underlying->m_ByValArg.m_Kind == kManagedTypeI8
                   ? static_cast<double>(*static_cast<const int64_t*>(data))
                   : static_cast<double>(*static_cast<const uint64_t*>(data));
      break;
    default:
      number = underlying && underlying->m_ByValArg.m_Kind == kManagedTypeU4 ? *static_cast<const uint32_t*>(data)
                                                                             : *static_cast<const int32_t*>(data);
      break;
  }
  return RuntimeApi::Box(ClassOf<double>(), &number);
}

void PlainObjectJsonStrategy::StaticCtor() {
  // In the format strings the doubled backslash is a single one, which makes the T and the Z
  // literal characters. UtcDateTimeText does not read this array, so a change to the first format
  // has to be made there as well.
  s_Iso8601Formats = ManagedArrayOf<ManagedString*>::New(3);
  s_Iso8601Formats->Data()[0] = MakeManagedString("yyyy-MM-dd\\THH:mm:ss.FFFFFFF\\Z");
  s_Iso8601Formats->Data()[1] = MakeManagedString("yyyy-MM-dd\\THH:mm:ss");
  s_Iso8601Formats->Data()[2] = MakeManagedString("yyyy-MM-dd\\THH:mm:ssK");
}

}  // namespace VeltoEngine
