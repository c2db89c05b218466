/*
 * Checks JsonCodec in both directions, against tables of Python's results and against managed
 * objects built by hand. Read parses a text and renders the value through Canonical, so that a
 * whole value tree compares as one string, while Write serializes an object and makes a failed
 * write visible as text. The table tests run on these two helpers; the others look at value
 * classes, raised exceptions, dictionary behaviour and the output for plain objects, dates, GUIDs
 * and URIs. All of it needs the scripting runtime declared below, and the last test's worker
 * threads attach themselves to its domain before they allocate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Managed/Engine/JsonCodec.h"
#include "Platform/ManagedRuntime/Corlib/Identifiers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/Time.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Managed/Engine/JsonTestClasses.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

#include "tests/Managed/Engine/JsonCrossCheckTable.inc"

VELTO_SCRIPTING_TEST_RUNTIME("JsonTests.dll");

// Declarations, not a using-directive: the sources of a jumbo unit share their scope.
using VeltoEngine::JsonCodec;
using VeltoEngine::JsonCodecArray;
using VeltoEngine::JsonCodecObject;
using VeltoEngine::JsonDictionary;
using VeltoEngine::JsonKeyValuePair;
using VeltoEngine::JsonSerializerStrategy;
using VeltoEngine::PlainObjectJsonStrategy;

namespace {

/// The canonical text of a read value, as tools/json_crosscheck.py writes python's.
std::string Canonical(ManagedObject* v) {
  // Scalars are matched by exact class and the two containers by cast. Nested values come back
  // through this function, so the same rules hold at every depth.
  if (!v) return "null";
  const ManagedClass* k = v->m_Class;
  if (k == ClassOf<bool>()) return *UnboxedValue<bool>(v) ? "true" : "false";
  if (k == ClassOf<int64_t>()) return std::to_string(*UnboxedValue<int64_t>(v));
  if (k == ClassOf<double>()) {
    char text[64];
    // Seventeen significant digits tell any two different doubles apart; 0.1 prints as
    // 0.10000000000000001. A whole double prints without a fraction, so 1E3 gives "1000" just as
    // an integer would, and the value's class has to be checked separately.
    std::snprintf(text, sizeof text, "%.17g", *UnboxedValue<double>(v));
    return text;
  }
  if (k == ClassOf<ManagedString>()) {
    std::string out = "\"";
    for (char16_t u : ManagedStrings::View(static_cast<ManagedString*>(v))) {
      if (u == u'"')
        out += "\\\"";
      else if (u == u'\\')
        out += "\\\\";
      else if (u >= 0x20 && u < 0x7f)
        out += static_cast<char>(u);
      else {
        // Holds a backslash, the letter u, four hex digits and the terminator, seven bytes in all.
        char e[8];
        std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(u));
        out += e;
      }
    }
    return out + "\"";
  }
  if (auto* array = ManagedCast<JsonCodecArray>(v)) {
    std::string out = "[";
    for (int32_t i = 0; i < array->get_Count(); ++i) out += (i ? "," : "") + Canonical(array->get_Item(i));
    return out + "]";
  }
  if (auto* object = ManagedCast<JsonCodecObject>(v)) {
    // Members are copied out and sorted by the UTF-16 units of their keys, so the result does not
    // depend on the order in which the dictionary yields them.
    std::vector<std::pair<std::u16string, ManagedObject*>> members;
    object->_members->ForEach([&](ManagedString* key, ManagedObject* value) {
      members.emplace_back(std::u16string(ManagedStrings::View(key)), value);
    });
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{";
    // Each key is turned back into a managed string so that it passes through the same quoting and
    // escaping as a string value.
    for (size_t i = 0; i < members.size(); ++i)
      out += (i ? "," : "") +
             Canonical(CreateScriptingString(RuntimeApi::StringToUTF8(
                 RuntimeApi::NewStringFromUTF16(members[i].first.data(), members[i].first.size())))) +
             ":" + Canonical(members[i].second);
    return out + "}";
  }
  // A class the reader is not expected to produce shows up by name in the failed comparison.
  return "?" + RuntimeApi::GetClassFullName(k);
}

std::string Read(const std::string& text) {
  ManagedObject* value = nullptr;
  // ERROR cannot be mistaken for a value, since a JSON string with that text would be rendered in
  // quotes.
  if (!JsonCodec::TryDeserializeObject(MakeManagedString(text), value)) return "ERROR";
  return Canonical(value);
}

std::string Write(ManagedObject* value) {
  // A null result means the write failed, as the cyclic object further down shows.
  ManagedString* text = JsonCodec::SerializeObject(value);
  return text ? RuntimeApi::StringToUTF8(text) : "(null)";
}

}  // namespace

TEST(JsonCodec, ReadsLikePythonExceptWhereSpecifiedToDiffer) {
  for (const JsonReadCase& c : kJsonReadCases) {
    // A row without text describes nested arrays by depth: nesting 3 gives [[[]]]. Where a row has
    // a codec result it takes precedence over Python's, which marks an intended difference.
    const std::string text = c.text ? std::string(c.text) : std::string(c.nesting, '[') + std::string(c.nesting, ']');
    const std::string expected = c.codec ? c.codec : c.python;
    EXPECT_EQ(Read(text), expected) << "text: " << text.substr(0, 80) << "\npython: " << c.python << "\n" << c.why;
  }
}

TEST(JsonCodec, WritesWhatPythonWrites) {
  for (const JsonWriteCase& c : kJsonWriteCases)
    EXPECT_EQ(Write(JsonCodec::DeserializeObject(MakeManagedString(c.value))), c.python) << c.value;
}

TEST(JsonCodec, ReadValueKindsAndFailures) {
  ManagedObject* value = nullptr;
  // A null text counts as success with a null value, not as a failure.
  EXPECT_TRUE(JsonCodec::TryDeserializeObject(nullptr, value));
  EXPECT_EQ(value, nullptr);
  // The notation decides the number's class: 12 is read as a 64-bit integer, while the exponent
  // makes 1E3 a double although its value is whole.
  EXPECT_EQ(JsonCodec::DeserializeObject(MakeManagedString("12"))->m_Class, ClassOf<int64_t>());
  EXPECT_EQ(JsonCodec::DeserializeObject(MakeManagedString("1E3"))->m_Class, ClassOf<double>());
  EXPECT_EQ(JsonCodec::DeserializeObject(MakeManagedString("null")), nullptr);
  auto* object = ManagedCast<JsonCodecObject>(JsonCodec::DeserializeObject(MakeManagedString("{\"a\":[1]}")));
  ASSERT_NE(object, nullptr);
  EXPECT_NE(ManagedCast<JsonCodecArray>(object->get_Item(MakeManagedString("a"))), nullptr);
  EXPECT_EQ(RuntimeApi::StringToUTF8(ObjectToString(object)), "{\"a\":[1]}");
  // The text is an escape for a low surrogate with no high one before it. TryDeserializeObject
  // reports a bad text by returning false; DeserializeObject raises.
  EXPECT_TRUE(RaisesManaged<System::Runtime::Serialization::SerializationException>([] {
    JsonCodec::DeserializeObject(MakeManagedString("\"\\udc00\""));
  })) << "the plain reader raises the serialization exception for any failure";
}

TEST(JsonCodec, CodecObjectForwardsToItsDictionary) {
  auto* object = RuntimeApi::New<JsonCodecObject>();
  ManagedString* a = MakeManagedString("a");
  // Box takes a pointer to the value, and the temporary array provides one that lives until the
  // call has ended.
  ManagedObject* one = RuntimeApi::Box(ClassOf<int64_t>(), std::array<int64_t, 1>{1}.data());
  object->Add(a, one);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { object->Add(MakeManagedString("a"), nullptr); }));
  EXPECT_TRUE(object->Contains({a, one}));
  EXPECT_FALSE(object->Contains({a, RuntimeApi::Box(ClassOf<int64_t>(), std::array<int64_t, 1>{1}.data())}))
      << "values compare by identity";
  EXPECT_TRUE(object->RemovePair({a, nullptr})) << "the pair's key goes whatever its value";
  EXPECT_EQ(object->get_Count(), 0);
  EXPECT_FALSE(object->get_IsReadOnly());
  EXPECT_TRUE(RaisesManaged<System::Collections::Generic::KeyNotFoundException>([&] { object->get_Item(a); }));
  // Setting a missing key adds it, whereas getting it has just raised.
  object->set_Item(a, nullptr);
  auto* pairs = ManagedArrayOf<JsonKeyValuePair>::New(1);
  object->CopyTo(pairs, 0);
  EXPECT_EQ(pairs->Data()[0].key, a);
  auto* tooShort = ManagedArrayOf<JsonKeyValuePair>::New(1);
  // The single pair would need slot 1 of an array whose only slot is 0.
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { object->CopyTo(tooShort, 1); }));
}

TEST(JsonCodec, WritesObjectsThroughThePlainStrategy) {
  auto* point = RuntimeApi::New<JsonTests::Point>();
  point->x = 3;
  point->label = MakeManagedString("tab\there \"q\" \v");
  point->color = JsonTests::Color::Blue;
  auto* outer = RuntimeApi::New<JsonDictionary>();
  outer->Add(MakeManagedString("p"), point);
  EXPECT_EQ(Write(outer), "{\"p\":{\"Twice\":6,\"x\":3,\"label\":\"tab\\there \\\"q\\\" \\u000b\",\"color\":4.0}}");

  System::DateTime when{};
  // The top two bits of a DateTime hold its kind, and 1 there means UTC, which gives the trailing
  // Z. The rest counts ticks of 100 ns: the extra 1234500 are 0.12345 s, written without trailing
  // zeros.
  when.dateData = (uint64_t(1) << 62) | uint64_t(638000000000000000LL + 1234500);
  EXPECT_EQ(Write(RuntimeApi::Box(ClassOf<System::DateTime>(), &when)), "\"2022-09-28T22:13:20.12345Z\"");
  auto* floats = ManagedArrayOf<float>::New(2);
  // The float must be written with its own shortest digits; widened to double first, it would
  // appear as 0.10000000149011612. The whole value 3 keeps its ".0".
  floats->Data()[0] = 0.1f;
  floats->Data()[1] = 3.0f;
  EXPECT_EQ(Write(floats), "[0.1,3.0]");

  auto* loop = RuntimeApi::New<JsonTests::Loop>();
  loop->next = loop;
  EXPECT_EQ(JsonCodec::SerializeObject(loop), nullptr) << "a cycle fails at the depth limit instead of overflowing";
  EXPECT_EQ(RuntimeApi::StringToUTF8(ObjectToString(RuntimeApi::New<JsonCodecArray>())), "[]");
}

TEST(JsonCodec, WritesDatesWithOffsetsGuidsAndUrisAsText) {
  // Each input is deliberately not in the form that is written: 12:30 at +02:00 becomes 10:30Z,
  // the GUID loses its braces and capitals, and the URI gets a lower-case scheme and host and a
  // final slash.
  System::DateTimeOffset when = System::DateTimeOffset::Parse(MakeManagedString("2024-05-01T12:30:00.5+02:00"));
  System::Guid id = System::Guid::Parse(MakeManagedString("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  auto* link = RuntimeApi::New<System::Uri>(MakeManagedString("HTTPS://Example.COM"));
  auto* values = RuntimeApi::New<JsonDictionary>();
  values->Add(MakeManagedString("when"), RuntimeApi::Box(ClassOf<System::DateTimeOffset>(), &when));
  values->Add(MakeManagedString("id"), RuntimeApi::Box(ClassOf<System::Guid>(), &id));
  values->Add(MakeManagedString("link"), link);
  const std::string json = Write(values);
  EXPECT_EQ(json,
            "{\"when\":\"2024-05-01T10:30:00.5Z\",\"id\":\"00112233-4455-6677-8899-aabbccddeeff\","
            "\"link\":\"https://example.com/\"}")
      << "the instant in UTC, the grouped GUID, the URI's text";

  // Read back, the texts give the same values again.
  auto* read = static_cast<JsonCodecObject*>(JsonCodec::DeserializeObject(MakeManagedString(json)));
  auto text = [&](const char* key) { return static_cast<ManagedString*>(read->get_Item(MakeManagedString(key))); };
  System::DateTimeOffset whenAgain = System::DateTimeOffset::Parse(text("when"));
  // Only the instant survives the round trip, because the text is in UTC and the +02:00 offset is
  // gone, so the UTC ticks are compared.
  EXPECT_EQ(whenAgain.get_UtcTicks(), when.get_UtcTicks());
  System::Guid idAgain = System::Guid::Parse(text("id"));
  EXPECT_TRUE(
      ObjectEquals(RuntimeApi::Box(ClassOf<System::Guid>(), &idAgain), RuntimeApi::Box(ClassOf<System::Guid>(), &id)));
  auto* linkAgain = RuntimeApi::New<System::Uri>(text("link"));
  EXPECT_TRUE(ObjectEquals(linkAgain, link));
}

TEST(JsonCodec, ConcurrentWritersShareTheGetterCache) {
  // Workers only count their matching results, and the single check runs after the joins: 4
  // threads with 50 writes each must reach 200. Every x differs within a thread, so a getter that
  // read the wrong object would show up in the text.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Must come before the thread's first managed allocation, and is paired with the detach at
      // the end of the thread.
      AttachCurrentThreadToScripting(GetScriptingDomain());
      for (int i = 0; i < 50; ++i) {
        auto* point = RuntimeApi::New<JsonTests::Point>();
        point->x = i;
        if (Write(point) ==
            "{\"Twice\":" + std::to_string(2 * i) + ",\"x\":" + std::to_string(i) + ",\"label\":null,\"color\":0.0}")
          good.fetch_add(1);
      }
      DetachCurrentThreadFromScripting();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
}
