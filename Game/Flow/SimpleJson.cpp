/*
 * Turns JSON text into managed dictionaries, lists, strings, booleans and numbers, and writes such
 * values back as compact text. Reader walks the text once with a single position: NextToken names
 * what comes next, and ParseByToken builds the value, recursing through objects and arrays. The
 * number types are template arguments, so SimpleJson gives int64_t and double and SimpleJson32
 * gives int32_t and float, while both share one Writer. Malformed text raises a format exception
 * or gives null, depending on where it breaks. SimpleJson::kMaxDepth bounds the nesting in both
 * directions.
 */
#include "Game/Flow/SimpleJson.h"

#include <cstdio>
#include <string>

#include "Game/Flow/TextNumbers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
using JsonList = System::Collections::Generic::List<ManagedObject*>;

enum Token {
  kNone = 0,
  kObjectStart,
  kObjectEnd,
  kArrayStart,
  kArrayEnd,
  kColon,
  kComma,
  kString,
  kNumber,
  kTrue,
  kFalse,
  kNull
};

bool IsWordBreak(char16_t c) {
  return ManagedStrings::IsWhiteSpace(c) || c == u',' || c == u':' || c == u'[' || c == u']' || c == u'{' ||
         c == u'}' || c == u'"';
}

// The reader over one text; Int and Fraction are the member's number types.
template <class Int, class Fraction>
class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  ManagedObject* ParseByToken(Token token) {
    switch (token) {
      case kObjectStart: return ParseObject();
      case kArrayStart: return ParseArray();
      case kString: return MakeString(ReadString());
      case kNumber: return ParseNumber();
      case kTrue: {
        bool v = true;
        return RuntimeApi::Box(ClassOf<bool>(), &v);
      }
      case kFalse: {
        bool v = false;
        return RuntimeApi::Box(ClassOf<bool>(), &v);
      }
      // A JSON null and a token that starts no value both come back as null, so the caller can't
      // tell them apart.
      default: return nullptr;
    }
  }

  // The next token; a text with nothing left at all has no next token (a failure).
  Token NextToken() {
    // Text that is used up raises, but text with just white space left gives kNone: an empty text
    // fails with an exception, while a blank one parses to null.
    if (pos_ >= text_.size()) RuntimeApi::RaiseFormatException("the JSON text ends where a value or mark is needed");
    SkipWhite();
    if (pos_ >= text_.size()) return kNone;
    // Closing marks and commas are consumed here. For an opening mark, a colon, a quotation mark
    // or a number the position stays on it, and the method that reads the item steps past it.
    switch (text_[pos_]) {
      case u'{': return kObjectStart;
      case u'}': ++pos_; return kObjectEnd;
      case u'[': return kArrayStart;
      case u']': ++pos_; return kArrayEnd;
      case u':': return kColon;
      case u',': ++pos_; return kComma;
      case u'"': return kString;
      case u'-':
      case u'0':
      case u'1':
      case u'2':
      case u'3':
      case u'4':
      case u'5':
      case u'6':
      case u'7':
      case u'8':
      case u'9': return kNumber;
      default: break;
    }
    std::u16string_view word = ReadWord();
    if (word == u"true") return kTrue;
    if (word == u"false") return kFalse;
    if (word == u"null") return kNull;
    return kNone;
  }

 private:
  // Descends one level for an object or array; too deep fails the parse.
  struct Depth {
    // Counts open levels in the reader's own counter, and the destructor undoes it on each way
    // out, so siblings don't add up: [[1],[2]] reaches 2, not 3.
    explicit Depth(int32_t& depth) : d(depth) {
      if (++d > SimpleJson::kMaxDepth) RuntimeApi::RaiseFormatException("the JSON text nests too deep");
    }
    ~Depth() { --d; }
    int32_t& d;
  };

  void SkipWhite() {
    while (pos_ < text_.size() && ManagedStrings::IsWhiteSpace(text_[pos_])) ++pos_;
  }
  std::u16string_view ReadWord() {
    size_t start = pos_;
    while (pos_ < text_.size() && !IsWordBreak(text_[pos_])) ++pos_;
    if (pos_ == start && pos_ < text_.size()) ++pos_;  // a lone stray mark is consumed, never looped on
    return text_.substr(start, pos_ - start);
  }
  static ManagedString* MakeString(const std::u16string& s) {
    return RuntimeApi::NewStringFromUTF16(s.data(), s.size());
  }

  ManagedObject* ParseObject() {
    Depth depth(depth_);
    ++pos_;  // the opening brace
    auto* map = RuntimeApi::New<JsonMap>();
    for (;;) {
      switch (NextToken()) {
        case kNone: return nullptr;
        case kObjectEnd: return map;
        // Commas are skipped wherever an entry may start, so doubled or trailing ones are
        // accepted.
        case kComma: continue;
        default: {
          ManagedString* key = MakeString(ReadString());
          if (NextToken() != kColon) return nullptr;
          ++pos_;
          ManagedObject* value = ParseByToken(NextToken());
          // Setting by key lets a repeated key keep its last value: {"a":1,"a":2} holds 2, where
          // Add would raise.
          map->set_Item(key, value);
        }
      }
    }
  }

  ManagedObject* ParseArray() {
    Depth depth(depth_);
    ++pos_;  // the opening bracket
    auto* list = RuntimeApi::New<JsonList>();
    for (;;) {
      Token token = NextToken();
      if (token == kComma) continue;
      if (token == kArrayEnd) return list;
      // Checked before ParseByToken, which would turn these tokens into a null element; a written
      // null is kNull and is added.
      if (token == kNone || token == kColon) return nullptr;
      list->Add(ParseByToken(token));
    }
  }

  char16_t Take() {
    if (pos_ >= text_.size()) RuntimeApi::RaiseFormatException("the JSON text ends inside an escape");
    return text_[pos_++];
  }

  std::u16string ReadString() {
    std::u16string out;
    ++pos_;  // the opening quotation mark
    // The closing mark is consumed too. A text that ends without one gives what was read so far,
    // without failing.
    while (pos_ < text_.size()) {
      char16_t c = text_[pos_++];
      if (c == u'"') break;
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) break;
      char16_t e = text_[pos_++];
      switch (e) {
        case u'"':
        case u'\\':
        case u'/': out += e; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
          // Four hexadecimal digits fill one code unit: 0041 goes 0, 0, 4, 65, the letter A. A
          // character beyond 16 bits comes as two escapes, whose units land side by side as a
          // surrogate pair.
          char16_t code = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = ManagedStrings::HexDigitValue(Take());
            if (digit < 0) RuntimeApi::RaiseFormatException("a \\u escape needs four hexadecimal digits");
            code = char16_t(code * 16 + digit);
          }
          out += code;
          break;
        }
        default: break;  // an unknown escape drops both characters
      }
    }
    return out;
  }

  ManagedObject* ParseNumber() {
    std::u16string_view word = ReadWord();
    // The decimal point alone chooses the type: 2 becomes Int and 2.0 becomes Fraction.
    if (word.find(u'.') == std::u16string_view::npos) {
      Int value = 0;
      // ParseNumberC can store a number and still fail, as with 12abc, which leaves 12, so the
      // value is reset to 0. A number out of range gives 0 as well: 3000000000 reads as 0 for
      // int32_t and in full for int64_t.
      if (!ParseNumberC(word, value)) value = 0;
      return RuntimeApi::Box(ClassOf<Int>(), &value);
    }
    Fraction value = 0;
    if (!ParseNumberC(word, value)) value = 0;
    return RuntimeApi::Box(ClassOf<Fraction>(), &value);
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  int32_t depth_ = 0;
};

template <class Int, class Fraction>
ManagedObject* ParseText(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  Reader<Int, Fraction> reader(ManagedStrings::View(text));
  // One value is read, and whatever follows it in the text is ignored.
  return reader.ParseByToken(reader.NextToken());
}

// The writer: one growing buffer, no spaces or line breaks.
class Writer {
 public:
  void Value(ManagedObject* value, int32_t depth = 0) {
    // This also stops a list or map that contains itself, which would otherwise recurse without
    // end.
    if (depth > SimpleJson::kMaxDepth) RuntimeApi::RaiseArgumentException("value", "the value nests too deep to write");
    if (!value) {
      Ascii("null");
      return;
    }
    if (auto* text = ManagedCast<ManagedString>(value)) {
      String(ManagedStrings::View(text));
      return;
    }
    ManagedClass* klass = value->GetClass();
    // Null for reference types. The branches below that read data first match the class of a value
    // type, so it points to the boxed value there.
    void* data = klass->m_IsValueType ? RuntimeApi::Unbox(value) : nullptr;
    if (klass == ClassOf<bool>()) {
      Ascii(*static_cast<bool*>(data) ? "true" : "false");
      return;
    }
    if (auto* list = ManagedCast<JsonList>(value)) {
      out_ += u'[';
      for (int32_t i = 0; i < list->get_Count(); ++i) {
        if (i) out_ += u',';
        Value(list->get_Item(i), depth + 1);
      }
      out_ += u']';
      return;
    }
    if (klass->IsArray() && klass->m_ElementClass) {
      // Any one-dimensional array is a list too (the battle's reports are int arrays): its
      // elements in order, value types boxed.
      auto* array = static_cast<ManagedArray*>(value);
      ManagedClass* element = klass->m_ElementClass;
      char* items = static_cast<char*>(array->GetData());
      out_ += u'[';
      for (size_t i = 0; i < array->GetLength(); ++i) {
        if (i) out_ += u',';
        // Elements lie m_ElementSize bytes apart: in an int32_t array item 2 starts at byte 8. For
        // a reference type the slot holds the pointer itself.
        char* item = items + i * klass->m_ElementSize;
        Value(element->m_IsValueType ? RuntimeApi::Box(element, item) : *reinterpret_cast<ManagedObject**>(item),
              depth + 1);
      }
      out_ += u']';
      return;
    }
    if (auto* map = ManagedCast<JsonMap>(value)) {
      out_ += u'{';
      bool first = true;
      map->ForEach([&](ManagedString* key, ManagedObject* item) {
        if (!first) out_ += u',';
        first = false;
        String(ManagedStrings::View(key));
        out_ += u':';
        Value(item, depth + 1);
      });
      out_ += u'}';
      return;
    }
    if (klass == ClassOf<char16_t>()) {
      String(std::u16string_view(static_cast<char16_t*>(data), 1));
      return;
    }
    if (klass == ClassOf<float>()) {
      // Nine significant digits tell any two floats apart, as seventeen do for doubles. 0.1f is
      // written as 0.100000001, and 5.0f as 5, which Parse reads back as its integer type.
      Floating(double(*static_cast<float*>(data)), "%.9g");
      return;
    }
    if (klass == ClassOf<double>()) {
      Floating(*static_cast<double*>(data), "%.17g");
      return;
    }
    if (klass == ClassOf<int32_t>()) {
      Ascii(std::to_string(*static_cast<int32_t*>(data)));
      return;
    }
    if (klass == ClassOf<int64_t>()) {
      Ascii(std::to_string(*static_cast<int64_t*>(data)));
      return;
    }
    if (klass == ClassOf<uint32_t>()) {
      Ascii(std::to_string(*static_cast<uint32_t*>(data)));
      return;
    }
    if (klass == ClassOf<uint64_t>()) {
      Ascii(std::to_string(*static_cast<uint64_t*>(data)));
      return;
    }
    if (klass == ClassOf<int16_t>()) {
      Ascii(std::to_string(*static_cast<int16_t*>(data)));
      return;
    }
    if (klass == ClassOf<uint16_t>()) {
      Ascii(std::to_string(*static_cast<uint16_t*>(data)));
      return;
    }
    if (klass == ClassOf<int8_t>()) {
      // to_string takes the small integer as an int, so 65 is written as 65 and not as a letter.
      Ascii(std::to_string(*static_cast<int8_t*>(data)));
      return;
    }
    if (klass == ClassOf<uint8_t>()) {
      Ascii(std::to_string(*static_cast<uint8_t*>(data)));
      return;
    }
    // Whatever matched no branch, such as an enum, is written as its text in quotation marks.
    String(ManagedStrings::View(ManagedStrings::ToText(value)));
  }
  ManagedString* Result() const { return RuntimeApi::NewStringFromUTF16(out_.data(), out_.size()); }

 private:
  void Ascii(std::string_view s) { out_.append(s.begin(), s.end()); }
  // One fixed round-trip format for floats and doubles (C locale).
  void Floating(double v, const char* format) {
    char text[40];
    std::snprintf(text, sizeof text, format, v);
    Ascii(text);
  }
  void String(std::u16string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += u'"';
    for (char16_t c : s) {
      switch (c) {
        case u'"': out_ += u"\\\""; break;
        case u'\\': out_ += u"\\\\"; break;
        case u'\b': out_ += u"\\b"; break;
        case u'\t': out_ += u"\\t"; break;
        case u'\n': out_ += u"\\n"; break;
        case u'\f': out_ += u"\\f"; break;
        case u'\r': out_ += u"\\r"; break;
        default:
          if (c >= 32 && c <= 126) {
            out_ += c;
          } else {
            out_ += u"\\u";
            // Takes the digits from the highest down: U+00E9 gives 0, 0, e and 9. The output is
            // thus plain ASCII, and a surrogate pair becomes two escapes.
            for (int shift = 12; shift >= 0; shift -= 4) out_ += char16_t(kHex[(c >> shift) & 15]);
          }
      }
    }
    out_ += u'"';
  }
  std::u16string out_;
};

ManagedString* WriteValue(ManagedObject* value) {
  Writer writer;
  writer.Value(value);
  return writer.Result();
}
}  // namespace

ManagedObject* SimpleJson::Parse(ManagedString* text) { return ParseText<int64_t, double>(text); }
ManagedString* SimpleJson::Serialize(ManagedObject* value) { return WriteValue(value); }
ManagedObject* SimpleJson32::Parse(ManagedString* text) { return ParseText<int32_t, float>(text); }
ManagedString* SimpleJson32::Serialize(ManagedObject* value) { return WriteValue(value); }
}  // namespace Game
