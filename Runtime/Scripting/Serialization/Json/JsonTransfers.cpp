/*
 * Implements both directions of the JSON transfer on top of RapidJSON. Reading parses the whole
 * text into a document in the constructor, then serves field lookups from the current node and
 * converts what it finds to the field's type, falling back to zero, false or an empty string for
 * kinds it cannot convert. Writing grows a value tree in which each finished node is moved into
 * its parent, and prints the tree at the end. Both keep a current node and a stack of per-value
 * state, so nested records must enter and leave in strict pairs.
 */
#include "Runtime/Scripting/Serialization/Json/JsonTransfers.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Serialization/SafeReadRegistries.h"

// --- memory --------------------------------------------------------------------------------------

void* JsonTempAllocator::Malloc(size_t size) {
  // A zero size takes no block, and Free accepts the null that results.
  if (!size) return nullptr;
  return AllocateMemory(size, kMemTempAlloc, 16, __FILE__, __LINE__);
}

void* JsonTempAllocator::Realloc(void* block, size_t /*oldSize*/, size_t newSize) {
  // Shrinking to nothing counts as a free, so the caller must drop the old pointer.
  if (!newSize) {
    Free(block);
    return nullptr;
  }
  if (!block) return Malloc(newSize);
  return ReallocateMemory(block, newSize, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
}

void JsonTempAllocator::Free(void* block) {
  if (block) FreeMemory(block, kMemTempAlloc);
}

// --- parsing -------------------------------------------------------------------------------------

namespace {

/// Hands the parser's events to the document, refusing nesting beyond the limit.
class DepthLimitedHandler {
 public:
  // The document is itself a RapidJSON event handler, so events are forwarded unchanged and just
  // the container events are counted.
  explicit DepthLimitedHandler(JsonDocument& document) : m_Document(document) {}
  bool Null() { return m_Document.Null(); }
  bool Bool(bool b) { return m_Document.Bool(b); }
  bool Int(int i) { return m_Document.Int(i); }
  bool Uint(unsigned u) { return m_Document.Uint(u); }
  bool Int64(int64_t i) { return m_Document.Int64(i); }
  bool Uint64(uint64_t u) { return m_Document.Uint64(u); }
  bool Double(double d) { return m_Document.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return m_Document.RawNumber(text, length, copy);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
  // Objects and arrays share one counter. The 512th open container passes (512 <= 512); the 513th
  // returns false, which stops the parser with its termination error before the document hears of
  // that container.
  bool StartObject() { return ++m_Depth <= kJsonMaxNestingDepth && m_Document.StartObject(); }
  bool EndObject(rapidjson::SizeType count) {
    --m_Depth;
    return m_Document.EndObject(count);
  }
  bool StartArray() { return ++m_Depth <= kJsonMaxNestingDepth && m_Document.StartArray(); }
  bool EndArray(rapidjson::SizeType count) {
    --m_Depth;
    return m_Document.EndArray(count);
  }

 private:
  JsonDocument& m_Document;
  uint32_t m_Depth = 0;
};

/// Parses through the document's own stack; the iterative parser keeps the native stack flat
/// whatever the nesting.
template <unsigned kFlags, class Stream>
struct DocumentGenerator {
  Stream& stream;
  int& error;
  // Called by the document's Populate. Returning true makes Populate take the finished root off
  // the document's stack; on false the root stays null and the stack is cleared.
  bool operator()(JsonDocument& document) {
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> reader;
    DepthLimitedHandler handler(document);
    rapidjson::ParseResult result = reader.Parse<kFlags | rapidjson::kParseIterativeFlag>(stream, handler);
    error = result.IsError() ? int(result.Code()) : 0;
    return !result.IsError();
  }
};

// Folds the case of the text alone, so the expected word must be given in lower case. The final
// comparison makes both end together: "TRUE" matches "true", while "tru" and "true1" do not.
bool EqualsIgnoringAsciiCase(const char* text, const char* expected) {
  for (; *text && *expected; ++text, ++expected) {
    char a = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
    if (a != *expected) return false;
  }
  return *text == *expected;
}

/// A double as an unsigned 32-bit integer: truncated toward zero, negative values give 0,
/// values above the range its largest value.
uint32_t DoubleToUInt32(double value) {
  // Written as a negated test so that NaN also gives 0.
  if (!(value > 0)) return 0;
  // Must precede the cast, which is undefined for a double out of range. 3.9 gives 3 and
  // 5000000000 gives 4294967295.
  if (value >= 4294967295.0) return 4294967295u;
  return uint32_t(value);
}

/// The signed (or unsigned) 32-bit reading that every narrower integer is cut from.
uint32_t ReadIntegerBits(const JsonValue& value, bool asSigned) {
  // Integers that fit are taken exactly, and a negative one keeps its bit pattern: -1 becomes
  // 0xFFFFFFFF, which cuts down to -1 at each signed width. Other numbers go through the double
  // conversion and strings through StringToInt; null, booleans, arrays and objects give 0.
  if (asSigned ? value.IsInt() : value.IsUint()) return asSigned ? uint32_t(value.GetInt()) : value.GetUint();
  if (value.IsNumber()) return DoubleToUInt32(value.GetDouble());
  if (value.IsString()) return uint32_t(StringToInt(value.GetString()));
  return 0;
}

template <class T>
T Read64(const JsonValue& value) {
  if (value.IsInt64()) return T(value.GetInt64());
  if (value.IsUint64()) return T(value.GetUint64());
  if (value.IsNumber()) {
    // A double out of the integer's range saturates rather than being undefined.
    double d = std::trunc(value.GetDouble());
    // As doubles these upper limits round up to 2^63 and 2^64, one past the largest integer. The
    // test below therefore has to be >=, because a value equal to the limit would not fit the
    // cast.
    constexpr double kMax = std::is_signed_v<T> ? 9223372036854775807.0 : 18446744073709551615.0;
    constexpr double kMin = std::is_signed_v<T> ? -9223372036854775808.0 : 0.0;
    if (d >= kMax) return std::numeric_limits<T>::max();
    if (d <= kMin) return std::numeric_limits<T>::min();
    return T(d);
  }
  return 0;
}

}  // namespace

const char* JsonParseErrorText(int code) {
  // Checked before the cast, so no number outside RapidJSON's own codes is turned into its enum.
  if (code < 0 || code > 17) return "Unknown error.";
  return rapidjson::GetParseError_En(rapidjson::ParseErrorCode(code));
}

JsonReadTransfer::JsonReadTransfer(char* text, TransferOptions options, MemoryLabel label, bool inPlace)
    : m_Options(options), m_MemoryLabel(label), m_Document(nullptr, 1024, &m_StackAllocator) {
  m_States.reserve(64);
  // A base entry for the root, so back() is valid outside any member. Version -1 means not looked
  // up yet.
  m_States.push_back(NodeState{-1, 0});
  if (inPlace) {
    // Decoded strings are written back over the text and the document points at them, so the text
    // has to stay alive and unchanged as long as this reader. The other branch copies strings and
    // leaves the text alone.
    rapidjson::InsituStringStream stream(text);
    DocumentGenerator<rapidjson::kParseInsituFlag, rapidjson::InsituStringStream> generator{stream, m_ParseError};
    m_Document.Populate(generator);
  } else {
    rapidjson::StringStream stream(text);
    DocumentGenerator<rapidjson::kParseDefaultFlags, rapidjson::StringStream> generator{stream, m_ParseError};
    m_Document.Populate(generator);
  }
  // After a failed parse this is a null value, in which lookups find nothing.
  m_Current = &m_Document;
}

const JsonValue* JsonReadTransfer::GetChild(const JsonValue* node, const char* name) {
  if (!node) return nullptr;
  if (node->IsObject()) {
    for (auto member = node->MemberBegin(); member != node->MemberEnd(); ++member)
      if (std::strcmp(member->name.GetString(), name) == 0 && member->name.GetStringLength() == std::strlen(name))
        return &member->value;
    return nullptr;
  }
  // Elements are matched by order and the name is ignored. Each successful lookup consumes one
  // element, so asking twice gives two different ones: with [4,5] the lookups give 4, 5 and then
  // null.
  if (node->IsArray()) {
    // Every array has a cursor of its own, so a second array reads from its start.
    uint32_t& cursor = m_ArrayCursors[node];
    if (cursor >= node->Size()) return nullptr;
    return &(*node)[cursor++];
  }
  return nullptr;
}

const JsonValue* JsonReadTransfer::FindChild(const JsonValue* node, const char* name) {
  if (const JsonValue* found = GetChild(node, name)) return found;
  // ReadMember looks the child up before it switches the type name, so this is the type that
  // contains the field, not the field's own type. The current name has already been tried and wins
  // over old ones.
  if (!m_TypeName) return nullptr;
  const RenamedFieldSet* oldNames = LookupRenamedField(GetRenamedFieldRegistry(), m_TypeName, name);
  if (!oldNames) return nullptr;
  for (const char* oldName : oldNames->names)
    if (const JsonValue* found = GetChild(node, oldName)) return found;
  return nullptr;
}

int32_t JsonReadTransfer::GetDataVersion() {
  NodeState& state = m_States.back();
  if (state.version != -1) return state.version;
  // The writer stores the version as a number; a text holding another kind reads as 1.
  const JsonValue* version = GetChild(m_Current, "serializedVersion");
  state.version = version && version->IsInt() ? version->GetInt() : 1;
  return state.version;
}

// A value that was found always overwrites the field, even when its kind does not fit. "True" and
// 0.5 give true; "1", null and containers give false.
void JsonReadTransfer::ReadValue(const JsonValue& value, bool& data) {
  if (value.IsBool())
    data = value.GetBool();
  else if (value.IsString())
    data = EqualsIgnoringAsciiCase(value.GetString(), "true");
  else if (value.IsNumber())
    data = value.GetDouble() != 0;
  else
    data = false;
}

// Narrow integers keep the low bits instead of saturating: 200 read into a signed byte gives -56.
void JsonReadTransfer::ReadValue(const JsonValue& value, int8_t& data) { data = int8_t(ReadIntegerBits(value, true)); }
void JsonReadTransfer::ReadValue(const JsonValue& value, int16_t& data) {
  data = int16_t(ReadIntegerBits(value, true));
}
void JsonReadTransfer::ReadValue(const JsonValue& value, int32_t& data) {
  data = int32_t(ReadIntegerBits(value, true));
}
void JsonReadTransfer::ReadValue(const JsonValue& value, uint8_t& data) {
  // Also cut to the low bits: 300 gives 44.
  data = uint8_t(ReadIntegerBits(value, false));
}
void JsonReadTransfer::ReadValue(const JsonValue& value, uint16_t& data) {
  data = uint16_t(ReadIntegerBits(value, false));
}
void JsonReadTransfer::ReadValue(const JsonValue& value, uint32_t& data) { data = ReadIntegerBits(value, false); }
void JsonReadTransfer::ReadValue(const JsonValue& value, int64_t& data) { data = Read64<int64_t>(value); }
void JsonReadTransfer::ReadValue(const JsonValue& value, uint64_t& data) { data = Read64<uint64_t>(value); }

void JsonReadTransfer::ReadValue(const JsonValue& value, float& data) {
  if (value.IsNumber())
    data = float(value.GetDouble());
  else if (value.IsString())
    data = ParseFloat(value.GetString(), nullptr);
  else
    data = 0;
}

void JsonReadTransfer::ReadValue(const JsonValue& value, double& data) {
  if (value.IsNumber())
    data = value.GetDouble();
  else if (value.IsString())
    data = double(ParseFloat(value.GetString(), nullptr));
  else
    data = 0;
}

// A small number answers true to several of RapidJSON's integer tests, so the order settles which
// formatter runs: 5 is printed as an int, 3000000000 as an unsigned. Null, arrays and objects
// clear the string.
void JsonReadTransfer::ReadValue(const JsonValue& value, std::string& data) {
  if (value.IsString())
    data = value.GetString();  // up to the first zero character
  else if (value.IsBool())
    data = value.GetBool() ? "true" : "false";
  else if (value.IsInt())
    data = IntToString(value.GetInt()).c_str();
  else if (value.IsUint())
    data = UnsignedToString(value.GetUint()).c_str();
  else if (value.IsInt64())
    data = Int64ToString(value.GetInt64()).c_str();
  else if (value.IsUint64())
    data = UInt64ToString(value.GetUint64()).c_str();
  else if (value.IsDouble())
    data = DoubleToString(value.GetDouble()).c_str();
  else
    data.clear();
}

// --- writing -------------------------------------------------------------------------------------

JsonWriteTransfer::JsonWriteTransfer(TransferOptions options)
    : m_Options(options), m_Allocator(64 * 1024), m_Root(rapidjson::kObjectType) {
  // The base entry lets GetMetaFlags work outside a member, and every nested member ORs its own
  // flags onto it.
  m_MetaFlags.push_back(0);
  m_Current = &m_Root;
}

void JsonWriteTransfer::SetVersion(int32_t version) {
  // Passes no flags, so the member is never skipped. It lands in the current node, so a record
  // must call this from inside its own transfer.
  WriteMember("serializedVersion", 0, [&](JsonValue& node) { node.SetInt(version); });
}

void JsonWriteTransfer::WriteValue(JsonValue& node, int64_t data) {
  // Tests the accumulated flags, so the bit set on an enclosing member also turns the 64-bit
  // values inside it into hexadecimal strings. Passing the allocator makes the node copy the
  // characters, which is needed because the temporary string dies with the statement.
  if (GetMetaFlags() & 0x1000000u)
    node.SetString(BytesToHexString(&data, sizeof(data)).c_str(), m_Allocator);
  else
    node.SetInt64(data);
}

void JsonWriteTransfer::WriteValue(JsonValue& node, uint64_t data) {
  if (GetMetaFlags() & 0x1000000u)
    node.SetString(BytesToHexString(&data, sizeof(data)).c_str(), m_Allocator);
  else
    node.SetUint64(data);
}

// JSON has no form for NaN and the infinities: they are written as null, which reads back as 0.
void JsonWriteTransfer::WriteValue(JsonValue& node, float data) {
  // Widening shows the float's exact neighbourhood: 0.1f is printed as 0.10000000149011612, which
  // narrows back to the same float.
  if (std::isfinite(data))
    node.SetDouble(double(data));
  else
    node.SetNull();
}

void JsonWriteTransfer::WriteValue(JsonValue& node, double data) {
  // RapidJSON's writer refuses NaN and infinities by default and stops there, which would leave
  // the text cut off.
  if (std::isfinite(data))
    node.SetDouble(data);
  else
    node.SetNull();
}

void JsonWriteTransfer::WriteValue(JsonValue& node, const std::string& data) {
  // Up to the first zero byte.
  node.SetString(data.c_str(), rapidjson::SizeType(std::strlen(data.c_str())), m_Allocator);
}

void JsonWriteTransfer::AttachToParent(JsonValue& parent, const char* name, JsonValue& node) {
  if (parent.IsArray()) {
    // PushBack and AddMember move the node and leave the caller's copy null, so it must be
    // complete before it is attached.
    parent.PushBack(node, m_Allocator);
  } else if (parent.IsObject()) {
    // The key is copied into the tree, so the name need not outlive the call. AddMember does not
    // look for duplicates: writing one name twice yields two members, of which the reader finds
    // the first.
    JsonValue key(name, m_Allocator);
    parent.AddMember(key, node, m_Allocator);
  } else {
    // Reached when members are written under a node that was already set to a scalar or null. The
    // child is dropped and writing goes on.
    ErrorString("Unexpected node type.");
  }
}

// Leaves the tree unchanged, so it can be called repeatedly and in both layouts.
std::string JsonWriteTransfer::ToText(bool pretty) const {
  rapidjson::StringBuffer buffer;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    m_Root.Accept(writer);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    m_Root.Accept(writer);
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}
