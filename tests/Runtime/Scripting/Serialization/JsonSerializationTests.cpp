// Managed objects read from JSON (FromJson and its conversions, arrays, references, nested
// classes, callbacks, the refused inputs) and written to JSON, a cross-check of the values
// against python3's json module, and the fuzz corpus replayed.
//
// Sections: reading; writing; cross-check with python3's json module; fuzz corpus.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
#include "Runtime/Scripting/Serialization/Json/JsonTransfers.h"
#include "Runtime/Scripting/Serialization/ManagedNativeRecordFields.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "tests/Runtime/Scripting/Serialization/Fuzz/JsonFuzzEntry.h"
#include "tests/Runtime/Scripting/Serialization/LayoutScripts.h"
#include "tests/Runtime/Scripting/Serialization/ManagedSerializationTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TestGame;

namespace {

// --- reading -------------------------------------------------------------------------------------

ScriptingObjectPtr FromJsonText(const char* text, ScriptingClassPtr klass) {
  // A null text stays a null managed string instead of becoming an empty one, and a null class
  // becomes a null type object, so a test can pass each of these cases through separately.
  ICallString json{text ? CreateScriptingString(text) : nullptr};
  return JsonUtility_FromJson(json, klass ? ScriptingClass::GetTypeObject(klass) : nullptr);
}

// The cast is unchecked and holds because the same class is named in the request. A refused text
// leaves here as a ManagedException, not as a null result.
JsonEveryField* ReadEveryField(const std::string& text) {
  return static_cast<JsonEveryField*>(FromJsonText(text.c_str(), ClassOf<JsonEveryField>()));
}

/// The exception's class name and message, or empty texts when nothing was raised.
struct Raised {
  std::string className;
  std::string message;
};
// Runs the body and turns a managed exception into two texts that can be compared. C++ exceptions
// of other types pass through and fail the test.
Raised RaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const ManagedException& e) {
    // The class name is taken from the thrown object itself, so a derived exception class shows
    // under its own name and not under that of its base.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(e.GetObject());
    return Raised{ScriptingClass::GetName(ScriptingObject::GetClass(exception)),
                  ScriptingStringToUTF8(System::GetExceptionMessage(e.GetObject()))};
  }
  // With nothing raised both texts are empty. An expected class name then differs from the empty
  // one, so an input that is wrongly accepted fails its case.
  return {};
}

}  // namespace

TEST_F(ManagedSerialization, FromJsonRefusesWhatThePartsRefuse) {
  EXPECT_EQ(FromJsonText(nullptr, nullptr), nullptr) << "a null text gives null before the type is looked at";
  EXPECT_EQ(FromJsonText("", nullptr), nullptr);
  // 100000 nested arrays must end in a parse error and not in a stack overflow. The text alone has
  // an array as its root, yet the parse error is what is reported, so parsing fails before the
  // kind of the root is looked at.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  const std::string deepObject = "{\"count\":" + deep + "}";
  struct Case {
    std::string text;
    ScriptingClassPtr klass;
    const char* exception;
    std::string message;
  };
  // The table also pins the order of the checks. An empty text returns null even without a type,
  // while "{}" without a type raises ArgumentNullException. "[1]" and "12" parse well and are
  // refused afterwards because their root is not an object.
  const Case cases[] = {
      {"{}", nullptr, "ArgumentNullException", ""},
      {"   ", ClassOf<JsonEveryField>(), "ArgumentException", "JSON parse error: The document is empty."},
      {"[1]", ClassOf<JsonEveryField>(), "ArgumentException", "JSON must represent an object type."},
      {"12", ClassOf<JsonEveryField>(), "ArgumentException", "JSON must represent an object type."},
      {"{}x", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: The document root must not be followed by other values."},
      {"{}", ClassOf<GoldenScript>(), "ArgumentException",
       "Cannot deserialize JSON to new instances of type 'GoldenScript.'"},
      {"{}", ClassOf<JsonAbstract>(), "ArgumentException",
       "Cannot deserialize JSON to new instances of type 'JsonAbstract.'"},
      // JSONTestSuite corner cases.
      {deep, ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: Terminate parsing due to Handler error."},
      {deepObject, ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: Terminate parsing due to Handler error."},
      {"{\"title\":\"\\ud800\"}", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: The surrogate pair in string is invalid."},
      {"{\"precise\":1e400}", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: Number too big to be stored in double."},
      {"{\"count\":NaN}", ClassOf<JsonEveryField>(), "ArgumentException", "JSON parse error: Invalid value."},
      {"{\"count\":1,}", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: Missing a name for object member."},
      {"{\"count\":1} {}", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: The document root must not be followed by other values."},
      {"{\"title\":\"open", ClassOf<JsonEveryField>(), "ArgumentException",
       "JSON parse error: Missing a closing quotation mark in string."},
  };
  for (const Case& c : cases) {
    // The body runs inside RaisedBy, so one refused text does not end the loop and the remaining
    // cases still run.
    Raised raised = RaisedBy([&] { FromJsonText(c.text.c_str(), c.klass); });
    // The deep cases hold at least 200000 characters, so the failure text shows just the first 40.
    EXPECT_EQ(raised.className, c.exception) << c.text.substr(0, 40);
    // An empty expected message means that the class name alone is compared, as in the case with a
    // null type.
    if (!c.message.empty()) {
      EXPECT_EQ(raised.message, c.message) << c.text.substr(0, 40);
    }
  }
  // RapidJSON's parse error codes end at 17, so 18 reaches the fallback text, while 3 is its code
  // for an invalid value.
  EXPECT_STREQ(JsonParseErrorText(18), "Unknown error.");
  EXPECT_STREQ(JsonParseErrorText(3), "Invalid value.");
}

TEST_F(ManagedSerialization, FromJsonConvertsScalarsByTheConversionTable) {
  struct Case {
    const char* text;
    std::function<void(JsonEveryField*)> check;
  };
  // Worked values: 3000000000 keeps its low 32 bits, 3000000000 - 4294967296 = -1294967296; 300
  // keeps its low 8 bits, 300 - 256 = 44; 2.9 is cut to 2. Negative numbers do not follow the same
  // path: -3.5 and even -3.0 give 0 in an int, and -1 gives 0 in a byte, not 255.
  const Case cases[] = {
      {R"({"count": -3})", [](JsonEveryField* o) { EXPECT_EQ(o->count, -3); }},
      {R"({"count": -3.5})", [](JsonEveryField* o) { EXPECT_EQ(o->count, 0); }},
      {R"({"count": -3.0})", [](JsonEveryField* o) { EXPECT_EQ(o->count, 0); }},
      {R"({"count": 2.9})", [](JsonEveryField* o) { EXPECT_EQ(o->count, 2); }},
      {R"({"count": 3000000000})", [](JsonEveryField* o) { EXPECT_EQ(o->count, -1294967296); }},
      {R"({"count": "42abc"})", [](JsonEveryField* o) { EXPECT_EQ(o->count, 42); }},
      {R"({"count": true})", [](JsonEveryField* o) { EXPECT_EQ(o->count, 0); }},
      {R"({"small": -1})", [](JsonEveryField* o) { EXPECT_EQ(o->small, 0); }},
      {R"({"small": 300})", [](JsonEveryField* o) { EXPECT_EQ(o->small, 44); }},
      {R"({"flag": "TRUE"})", [](JsonEveryField* o) { EXPECT_TRUE(o->flag); }},
      {R"({"flag": 0.5})", [](JsonEveryField* o) { EXPECT_TRUE(o->flag); }},
      {R"({"flag": null})", [](JsonEveryField* o) { EXPECT_FALSE(o->flag); }},
      {R"({"switches": [true, false]})",
       [](JsonEveryField* o) {
         // Both elements arrive, but a JSON true inside a bool array reads as false. Elements have
         // to be numbers, as the next case shows, although a single bool field does accept true.
         ASSERT_EQ(o->switches->Length(), 2);
         EXPECT_FALSE(o->switches->Data()[0]);
         EXPECT_FALSE(o->switches->Data()[1]);
       }},
      {R"({"switches": [1, 0]})",
       [](JsonEveryField* o) {
         EXPECT_TRUE(o->switches->Data()[0]);
         EXPECT_FALSE(o->switches->Data()[1]);
       }},
      {R"({"precise": "0.1"})", [](JsonEveryField* o) { EXPECT_EQ(o->precise, double(0.1f)); }},
      {R"({"precise": 1e3})", [](JsonEveryField* o) { EXPECT_EQ(o->precise, 1000.0); }},
      {R"({"title": 1.5})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "1.500000"); }},
      {R"({"title": null})",
       [](JsonEveryField* o) {
         // A JSON null gives an empty managed string and not a null reference, so both the pointer
         // and the text are checked.
         ASSERT_NE(o->title, nullptr);
         EXPECT_EQ(Text(o->title), "");
       }},
      {R"({"title": "ab\u0000cd"})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "ab"); }},
      {R"({"title": 4294967296})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "4294967296"); }},
      {R"({"letter": 65})", [](JsonEveryField* o) { EXPECT_EQ(o->letter, u'A'); }},
      {R"({"letter": "A"})", [](JsonEveryField* o) { EXPECT_EQ(o->letter, 0); }},
      {R"({"big": -9223372036854775808, "ubig": 18446744073709551615})",
       [](JsonEveryField* o) {
         // Both limits must come through exactly. A detour through double would lose low bits,
         // since UINT64_MAX has no exact double and rounds up to 2 to the power of 64.
         EXPECT_EQ(o->big, INT64_MIN);
         EXPECT_EQ(o->ubig, UINT64_MAX);
       }},
      {R"({"rank": 7, "tier": 2})",
       [](JsonEveryField* o) {
         // Enum fields are read from their numbers, here 7 for High and 2 for Second.
         EXPECT_EQ(o->rank, Rank::High);
         EXPECT_EQ(o->tier, Tier::Second);
       }},
      {R"({"ratio": 0.25, "unknown": {"deep": [1]}})", [](JsonEveryField* o) { EXPECT_EQ(o->ratio, 0.25f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case reads into a new object, so a value left by an earlier case cannot make a later
    // check pass.
    JsonEveryField* object = ReadEveryField(c.text);
    // This ends the whole test and not just the case, because the check that follows would
    // dereference the null object.
    ASSERT_NE(object, nullptr);
    c.check(object);
  }
}

TEST_F(ManagedSerialization, FromJsonReadsEngineValuesInTheirJsonForms) {
  JsonEveryField* o = ReadEveryField(R"({
    "v3": {"x": 1}, "v2": {"x": 2, "y": 3}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1},
    "area": {"x": 1, "y": 2, "width": 3, "height": 4},
    "matrix": {"e01": 5, "e10": 6},
    "box": {"m_Center": {"x": 1, "y": 2, "z": 3}, "m_Extent": {"x": 4, "y": 5, "z": 6}},
    "tint": {"r": 0.5, "g": 0.25, "b": 1, "a": 1},
    "packed": {"r": 1, "g": 2, "b": 3, "a": 4},
    "colors": [{"rgba": 67305985}, {"r": 5, "g": 6, "b": 7, "a": 8}],
    "mask": {"m_Bits": 32}
  })");
  // The checks below read some structs through a float pointer, so they depend on the order of the
  // members in memory as well as on the JSON names.
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->v3.x, 1);
  EXPECT_EQ(o->v3.y, 0) << "members the object lacks are left as they were";
  EXPECT_EQ(o->v2.y, 3);
  EXPECT_EQ(o->rotation.w, 1);
  // The rectangle is four floats, x, y, width and height, so index 3 is the height.
  EXPECT_EQ(reinterpret_cast<float*>(&o->area)[3], 4);
  // In memory the matrix lies column by column, so an element's index is column * 4 + row: e01 is
  // at 1 * 4 + 0 = 4 and e10 at 0 * 4 + 1 = 1.
  EXPECT_EQ(reinterpret_cast<float*>(&o->matrix)[4], 5) << "e01 is row 0, column 1";
  EXPECT_EQ(reinterpret_cast<float*>(&o->matrix)[1], 6) << "e10 is row 1, column 0";
  // The box is six floats, the centre followed by the extent, so index 5 is the z of the extent.
  EXPECT_EQ(reinterpret_cast<float*>(&o->box)[5], 6);
  EXPECT_EQ(o->tint.g, 0.25f);
  EXPECT_EQ(o->packed.r, 1);
  EXPECT_EQ(o->packed.a, 4);
  ASSERT_EQ(o->colors->Length(), 2);
  // 67305985 is 0x04030201, which gives r 1, g 2, b 3 and a 4 from the lowest byte up.
  EXPECT_EQ(o->colors->Data()[0].r, 1) << "an element's rgba holds r in its lowest byte";
  EXPECT_EQ(o->colors->Data()[0].a, 4);
  EXPECT_EQ(o->colors->Data()[1].b, 7) << "an element written with its channels reads them";
  // A mask without serializedVersion counts as version 1. Its 32 (0x0020) keeps the low 16 bits,
  // and the upper 16 bits come back set, hence 0xFFFF0020.
  EXPECT_EQ(uint32_t(reinterpret_cast<int32_t&>(o->mask)), 0xFFFF0020u) << "version 1 with bit 5 set";
  // The same number marked as version 2 is taken as it stands, without the upper bits being filled
  // in.
  o = ReadEveryField(R"({"mask": {"serializedVersion": 2, "m_Bits": 32}})");
  EXPECT_EQ(reinterpret_cast<int32_t&>(o->mask), 32);
}

TEST_F(ManagedSerialization, EveryJsonArrayHasItsOwnCursor) {
  // A lookup inside an array takes its next element; a second array starts from its own start.
  JsonEveryField* o = ReadEveryField(R"({"v3": [1, 2, 3], "v4": [4, 5], "v2": [7]})");
  ASSERT_NE(o, nullptr);
  // The vector members are looked up by name in turn, x, y, z, and each lookup consumes one
  // element, so position decides which number a member gets.
  EXPECT_EQ(o->v3.x, 1);
  EXPECT_EQ(o->v3.z, 3);
  EXPECT_EQ(o->v4.x, 4);
  EXPECT_EQ(o->v4.y, 5);
  EXPECT_EQ(o->v4.z, 0) << "lookups past an array's last element find nothing";
  // With a cursor shared between the arrays, this lookup would already stand past the single
  // element and x would not be 7.
  EXPECT_EQ(o->v2.x, 7);
}

TEST_F(ManagedSerialization, FromJsonFillsArraysListsNestedClassesAndReferences) {
  // References in JSON carry an instance id, so the target must be a live behaviour whose id can
  // be looked up while the text is read.
  GoldenScript* targetInstance = nullptr;
  GameBehaviour* target = NewBehaviour(&targetInstance);
  const std::string text =
      "{\"numbers\": [1, 2, 3], \"names\": [\"a\", 7, null], \"weights\": [0.5],"
      "\"cargoArray\": [{\"label\": \"one\", \"spot\": {\"x\": 4}}, null],"
      "\"cargoList\": [{\"weight\": 9}], \"path\": [{\"x\": 1}],"
      "\"buddy\": {\"m_FileID\": " +
      std::to_string(target->GetInstanceID()) +
      ", \"m_PathID\": 0}, \"buddies\": [{\"m_FileID\": 0}, {\"m_FileID\": " + std::to_string(target->GetInstanceID()) +
      "}]}";
  // The second element of buddies leaves out m_PathID and still resolves, so m_FileID alone is
  // enough to find the object.
  JsonEveryField* o = ReadEveryField(text);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->numbers->Length(), 3);
  EXPECT_EQ(o->numbers->Data()[2], 3);
  ASSERT_EQ(o->names->Length(), 3);
  // A number among strings is turned into its text, and a null among them becomes an empty string,
  // the same as for a single string field.
  EXPECT_EQ(Text(o->names->Data()[1]), "7");
  EXPECT_EQ(Text(o->names->Data()[2]), "");
  ASSERT_NE(o->weights, nullptr);
  EXPECT_EQ(o->weights->get_Count(), 1);
  ASSERT_EQ(o->cargoArray->Length(), 2);
  EXPECT_EQ(Text(o->cargoArray->Data()[0]->label), "one");
  EXPECT_EQ(o->cargoArray->Data()[0]->spot.x, 4);
  EXPECT_NE(o->cargoArray->Data()[1], nullptr) << "a null element becomes a new object";
  EXPECT_EQ(o->cargoList->get_Item(0)->weight, 9);
  EXPECT_EQ(o->path->Data()[0].x, 1);
  // The field holds the managed script instance, not the native behaviour whose id stood in the
  // text.
  EXPECT_EQ(o->buddy, targetInstance);
  ASSERT_EQ(o->buddies->Length(), 2);
  EXPECT_EQ(o->buddies->Data()[0], nullptr);
  EXPECT_EQ(o->buddies->Data()[1], targetInstance);
  EXPECT_NE(o->cargo, nullptr) << "a null nested class field becomes a new instance without its member";

  // Overwriting an existing object: arrays of the JSON length are kept, others replaced.
  ManagedArrayOf<int32_t>* numbers = o->numbers;
  // The overwrite call takes a writable buffer, so the text lives in a std::string and is not read
  // again afterwards. The four members cover an array of equal length, a null, a value of the
  // wrong kind and a null reference.
  std::string overwrite = R"({"numbers": [7, 8, 9], "switches": null, "names": 5, "buddy": {"m_FileID": 0}})";
  std::string error;
  {
    LogCapture log;
    ASSERT_TRUE(JsonFromJsonOverwrite(overwrite.data(), o, error)) << error;
    // Exactly one message is expected, from the number given for names. The null given for
    // switches must stay silent.
    EXPECT_EQ(log.Count("Unexpected node type."), 1u);
  }
  EXPECT_EQ(o->numbers, numbers) << "the same array object, elements overwritten";
  // The length 3 matches the array already in the field, so the new numbers go into the old array.
  EXPECT_EQ(o->numbers->Data()[0], 7);
  ASSERT_NE(o->switches, nullptr) << "null gives an empty array";
  EXPECT_EQ(o->switches->Length(), 0);
  EXPECT_EQ(o->names->Length(), 0) << "a member of the wrong kind leaves an empty array";
  EXPECT_EQ(o->buddy, nullptr) << "a reference whose m_FileID is 0 becomes null";
  EXPECT_EQ(o->cargoList->get_Count(), 1) << "a missing member keeps the field";
}

TEST_F(ManagedSerialization, FromJsonKeepsConstructorValuesAndRunsTheAfterCallbackOnce) {
  // The text names no field, so 5 and "start" can come only from the constructor, which shows that
  // FromJson runs it.
  auto* o = static_cast<JsonDefaults*>(FromJsonText("{}", ClassOf<JsonDefaults>()));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->count, 5);
  EXPECT_EQ(Text(o->label), "start");
  // Reading calls the after callback once and the before callback not at all.
  EXPECT_EQ(o->afterCalls, 1);
  EXPECT_EQ(o->beforeCalls, 0);
  o = static_cast<JsonDefaults*>(FromJsonText(R"({"count": 8})", ClassOf<JsonDefaults>()));
  EXPECT_EQ(o->count, 8);
  // Naming one member changes that field alone. The label keeps the value from the constructor.
  EXPECT_EQ(Text(o->label), "start");
}

// --- writing -------------------------------------------------------------------------------------

TEST_F(ManagedSerialization, ToJsonWritesEveryFieldAndReadsBack) {
  // Many fields stay unset on purpose, so that the text also shows how null strings, arrays,
  // references and nested classes are written.
  JsonEveryField* source = RuntimeApi::New<JsonEveryField>();
  source->flag = true;
  source->letter = u'A';
  source->count = 3;
  source->big = -5;
  source->ratio = 0.5f;
  source->area = {};
  // Index 2 of the four floats is the width.
  reinterpret_cast<float*>(&source->area)[2] = 8;
  // The mask is set through its bits as an int, 0x20 being bit 5.
  reinterpret_cast<int32_t&>(source->mask) = 0x20;
  source->switches = ArrayOf<bool>({true, false});
  source->packed = {1, 2, 3, 4};
  source->colors = ArrayOf<VeltoEngine::Color32>({{9, 8, 7, 6}});
  source->cargoArray = ArrayOf<Cargo*>({NewCargo("c", 2, 1)});
  std::string text = JsonToJson(source, false);
  // A char is written as its code, 65 for A, which is the form FromJson reads back; a letter in
  // quotes would read as 0.
  EXPECT_NE(text.find("\"flag\":true,\"letter\":65,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"title\":\"\""), std::string::npos) << "a null string writes as empty";
  // The elements must go out as 1 and 0, because FromJson reads a JSON true inside a bool array as
  // false.
  EXPECT_NE(text.find("\"switches\":[1,0]"), std::string::npos) << text;
  // A float of zero is written as 0.0, so it keeps a fractional part.
  EXPECT_NE(text.find("\"area\":{\"serializedVersion\":2,\"x\":0.0,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"buddy\":{\"m_FileID\":0,\"m_PathID\":0}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"numbers\":[]"), std::string::npos) << "a null array writes as empty";
  EXPECT_EQ(source->numbers, nullptr) << "and stays null";
  EXPECT_NE(source->cargo, nullptr) << "a null nested class is written from a new instance, kept in the field";

  JsonEveryField* copy = ReadEveryField(text);
  ASSERT_NE(copy, nullptr);
  // Comparing the two texts covers every written field in one step, including those without a
  // check of their own.
  EXPECT_EQ(JsonToJson(copy, false), text) << "write, read and write again give the same text";
  // Without the version in the text the mask would be read as version 1 and come back as
  // 0xFFFF0020.
  EXPECT_EQ(reinterpret_cast<int32_t&>(copy->mask), 0x20) << "the version travels as a number";
  EXPECT_EQ(copy->colors->Data()[0].g, 8);
  EXPECT_EQ(JsonToJson(nullptr, false), "{}");
}

TEST_F(ManagedSerialization, TheJsonWriterFollowsItsMetaFlags) {
  // The writer is used directly here, without a managed object, so that each member can be given
  // its own flags.
  JsonWriteTransfer writer(0);
  int64_t one = 1;
  int32_t hidden = 5;
  // This flag writes the bytes of the value in hex, lowest byte first, so a 64-bit 1 becomes
  // 0100000000000000.
  writer.Transfer(one, "hex", 0x1000000);
  writer.Transfer(one, "plain", 0);
  // This member must be missing from the expected text: its flag makes the writer leave it out.
  writer.Transfer(hidden, "hidden", 0x80000);
  // The inner Transfer passes 0 as its flags and still writes hex, because members written inside
  // the body take over the flag of the member around them.
  writer.WriteMember("outer", 0x1000000, [&](JsonValue&) { writer.Transfer(one, "inherited", 0); });
  // JSON has no number for infinity, so the writer puts null to keep the text valid.
  float infinite = INFINITY;
  writer.Transfer(infinite, "inf", 0);
  EXPECT_EQ(writer.ToText(false),
            R"({"hex":"0100000000000000","plain":1,"outer":{"inherited":"0100000000000000"},"inf":null})");
}

// --- cross-check with python3's json module ------------------------------------------------------

// Texts both python3's json.loads and FromJson accept, with the value python reads (checked
// by hand with python3 -c 'import json; print(repr(json.loads(text)))').
TEST_F(ManagedSerialization, FromJsonAgreesWithPythonOnTheValuesBothAccept) {
  struct Case {
    const char* text;
    std::function<void(JsonEveryField*)> check;
  };
  // The doubles are compared without tolerance, so a parse that is off in the last bit fails. The
  // long ones are the largest double and the smallest normal one, and -0.0 is tested by its sign
  // bit because it compares equal to 0.0.
  const Case cases[] = {
      {R"({"precise": 1E3})", [](JsonEveryField* o) { EXPECT_EQ(o->precise, 1000.0); }},
      {R"({"precise": 1e-7})", [](JsonEveryField* o) { EXPECT_EQ(o->precise, 1e-7); }},
      {R"({"precise": -0.0})", [](JsonEveryField* o) { EXPECT_TRUE(std::signbit(o->precise)); }},
      {R"({"precise": 1.7976931348623157e308})",
       [](JsonEveryField* o) { EXPECT_EQ(o->precise, 1.7976931348623157e308); }},
      {R"({"precise": 2.2250738585072014e-308})",
       [](JsonEveryField* o) { EXPECT_EQ(o->precise, 2.2250738585072014e-308); }},
      {R"({"big": 9223372036854775807})", [](JsonEveryField* o) { EXPECT_EQ(o->big, INT64_MAX); }},
      {R"({"big": -12})", [](JsonEveryField* o) { EXPECT_EQ(o->big, -12); }},
      {R"({"title": "a\/b"})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "a/b"); }},
      {R"({"title": "\b\f\n\r\t\"\\"})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "\b\f\n\r\t\"\\"); }},
      {R"({"title": "\u0041\u00e9\u4e2d"})",
       [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "A\xC3\xA9\xE4\xB8\xAD"); }},
      {R"({"title": "\ud83d\ude00"})", [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "\xF0\x9F\x98\x80"); }},
      {"{\"title\": \"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x99\x82\"}",
       [](JsonEveryField* o) { EXPECT_EQ(Text(o->title), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x99\x82"); }},
      {R"({"numbers": [1, 2 , 3 ] , "flag" : true })",
       [](JsonEveryField* o) {
         // The spaces around the commas, the colon and the closing brackets must not change what
         // is read.
         EXPECT_EQ(o->numbers->Length(), 3);
         EXPECT_TRUE(o->flag);
       }},
      {R"({"ratio": 1.5, "precise": 0.1})",
       [](JsonEveryField* o) {
         EXPECT_EQ(o->ratio, 1.5f);
         // An unquoted 0.1 keeps full double precision, unlike the quoted "0.1" of the conversion
         // table, which passes through float.
         EXPECT_EQ(o->precise, 0.1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonEveryField* object = ReadEveryField(c.text);
    ASSERT_NE(object, nullptr);
    c.check(object);
  }
}

// Where the two differ by design: a member named twice (python keeps the last value, FromJson's
// lookup the first), a lone surrogate escape and a number beyond the double range (python
// accepts both, RapidJSON refuses them), NaN (python's extension).
TEST_F(ManagedSerialization, FromJsonTakesTheFirstOfTwoMembersOfOneName) {
  JsonEveryField* object = ReadEveryField(R"({"count": 1, "count": 2})");
  ASSERT_NE(object, nullptr);
  // The first value wins because the field is looked up by name and the search ends at the first
  // match.
  EXPECT_EQ(object->count, 1);
}

// --- fuzz corpus ---------------------------------------------------------------------------------

TEST_F(ManagedSerialization, TheFromJsonFuzzCorpusReadsWithoutFault) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(VELTO_JSON_FUZZ_DIR) / "fromjson_corpus";
  // Checked first because directory_iterator throws for a missing folder. This way the failure
  // names the path.
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int replayed = 0;
  LogCapture log;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    // Binary mode keeps line ends and zero bytes as they are, so the replay sees the same input as
    // the fuzzer.
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // No result is compared. A case fails by crashing or by letting an exception other than a
    // ManagedException escape.
    json_fuzz::FuzzFromJson(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  // An empty folder would otherwise pass without having tested anything.
  EXPECT_GT(replayed, 0);
}

namespace {

// Fills the native record behind a managed curve. The slopes derive from the value in different
// ways, for example 4 and -2 for a value of 2, so a read that swaps the two is noticed.
VeltoEngine::AnimationCurve* NewCurve(std::initializer_list<std::pair<float, float>> keys, int32_t preInfinity) {
  auto* curve = RuntimeApi::New<VeltoEngine::AnimationCurve>();
  ManagedCurveRecord& record = *NativeRecordOf<ManagedCurveRecord>(curve);
  for (auto [time, value] : keys) {
    ManagedCurveRecord::Keyframe key(time, value);
    key.inSlope = value * 2;
    key.outSlope = -value;
    record.m_Curve.push_back(key);
  }
  record.m_PreInfinity = preInfinity;
  // The keys are pushed straight into the record, so the cached evaluation state has to be dropped
  // by hand, or Evaluate could answer from before the change.
  record.InvalidateCache();
  return curve;
}

// Builds three colour keys at the times 0, 30000 and 65535. The red of the first key is the
// parameter, which tells one gradient from another in the checks.
VeltoEngine::Gradient* NewGradient(uint8_t red) {
  auto* gradient = RuntimeApi::New<VeltoEngine::Gradient>();
  Gradient& record = *NativeRecordOf<Gradient>(gradient);
  record.SetNumColorKeys(3);
  record.SetColorKey(0, red, 0, 0, 0);
  record.SetColorKey(1, 0, 200, 0, 30000);
  record.SetColorKey(2, 0, 0, 100, 65535);
  // Alpha shares the key slot with the colour: slot 1 holds both green 200 and alpha 40, and
  // ExpectCurveHolder checks the two there.
  record.SetAlphaKey(1, 40, 65535);
  return gradient;
}

CurveHolder* NewCurveHolder() {
  // The field unset is not assigned here, so each mode also has to handle a null curve in a field
  // of its own.
  auto* holder = RuntimeApi::New<CurveHolder>();
  // The plain ints first and last show whether ordinary fields still come back correctly next to
  // the curves.
  holder->first = 11;
  holder->ease = NewCurve({{0, 0}, {0.5f, 2}, {1, 1}}, 1);
  holder->ramp = NewGradient(250);
  holder->curves = ManagedArrayOf<VeltoEngine::AnimationCurve*>::New(2);
  holder->curves->Data()[0] = NewCurve({{2, 5}}, 0);  // element 1 stays null: the native default
  holder->ramps = ArrayOf<VeltoEngine::Gradient*>({NewGradient(7)});
  holder->last = 22;
  return holder;
}

/// What every mode must bring back of NewCurveHolder's fields.
void ExpectCurveHolder(CurveHolder* read, const char* mode) {
  SCOPED_TRACE(mode);
  // An ASSERT inside a helper returns from the helper alone, so after a failure here the calling
  // test goes on to its next mode.
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->first, 11);
  EXPECT_EQ(read->last, 22);
  ASSERT_NE(read->ease, nullptr);
  const ManagedCurveRecord& ease = *NativeRecordOf<ManagedCurveRecord>(read->ease);
  ASSERT_EQ(ease.m_Curve.size(), 3u);
  EXPECT_EQ(ease.m_Curve[1].time, 0.5f);
  EXPECT_EQ(ease.m_Curve[1].value, 2.0f);
  EXPECT_EQ(ease.m_Curve[1].inSlope, 4.0f);
  EXPECT_EQ(ease.m_Curve[1].outSlope, -2.0f);
  EXPECT_EQ(ease.m_PreInfinity, 1);
  // 0.5 is the time of the middle key, so the result is that key's value whatever the slopes are.
  EXPECT_FLOAT_EQ(read->ease->Evaluate(0.5f), 2.0f) << "the cache was reset by the read";
  ASSERT_NE(read->ramp, nullptr);
  const Gradient& ramp = *NativeRecordOf<Gradient>(read->ramp);
  EXPECT_EQ(ramp.GetNumColorKeys(), 3);
  EXPECT_EQ(ramp.m_Keys[0].r, 250);
  EXPECT_EQ(ramp.m_Keys[1].g, 200);
  EXPECT_EQ(ramp.m_ColorTimes[1], 30000);
  EXPECT_EQ(ramp.m_Keys[1].a, 40);
  ASSERT_NE(read->unset, nullptr) << "a null curve is written as the default and read into a new object";
  EXPECT_TRUE(NativeRecordOf<ManagedCurveRecord>(read->unset)->m_Curve.empty());
  ASSERT_NE(read->curves, nullptr);
  ASSERT_EQ(read->curves->Length(), 2);
  EXPECT_EQ(NativeRecordOf<ManagedCurveRecord>(read->curves->Data()[0])->m_Curve[0].value, 5.0f);
  ASSERT_NE(read->curves->Data()[1], nullptr);
  // The curves built by the test use 1 and 0 here, so 2 cannot have leaked in from one of them.
  EXPECT_EQ(NativeRecordOf<ManagedCurveRecord>(read->curves->Data()[1])->m_PreInfinity, 2) << "the native default";
  ASSERT_NE(read->ramps, nullptr);
  ASSERT_EQ(read->ramps->Length(), 1);
  EXPECT_EQ(NativeRecordOf<Gradient>(read->ramps->Data()[0])->m_Keys[0].r, 7);
}

class AskedFunctor : public GenerateIDFunctor {
 public:
  int32_t asked = 0;
  // Counts the calls and returns the id unchanged, so being asked would alter no reference.
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override {
    ++asked;
    return instanceID;
  }
};

}  // namespace

// A script's curve and gradient fields are written and read by the binary kinds, read back
// through a stored tree, written to and read from JSON, and left alone by the remap kind.
TEST_F(ManagedSerialization, CurveAndGradientFieldsSurviveEveryMode) {
  CurveHolder* source = NewCurveHolder();
  // These bytes serve twice: for the plain read just below and later for the safe read through the
  // tree.
  const Bytes bytes = WriteFields(source);
  EXPECT_EQ(source->unset, nullptr) << "the write leaves a null field null";
  auto* binary = RuntimeApi::New<CurveHolder>();
  ASSERT_TRUE(ReadFields(binary, bytes));
  ExpectCurveHolder(binary, "binary");

  TypeTree tree;
  {
    TypeTreeBuildTransfer build(0, tree, nullptr, 0);
    // The field transfer adds just the nodes of the fields, so the root around them is opened and
    // closed by hand.
    build.BeginNode(CommonString::Base, "CurveHolder", nullptr, 0);
    TransferScriptingObjectGenerateTypeTree(build, source, ClassOf<CurveHolder>(), RecordOf<CurveHolder>());
    build.EndNode();
  }
  // Array.data is the node that describes one element, so the last two paths check the type of the
  // elements and not that of the array.
  for (auto [path, type] :
       {std::pair{"ease", "AnimationCurve"}, std::pair{"ease.m_Curve", "vector"}, std::pair{"ramp", "GradientNEW"},
        std::pair{"curves.Array.data", "AnimationCurve"}, std::pair{"ramps.Array.data", "GradientNEW"}}) {
    TypeTreeIterator it = tree.Root().FindPath(path);
    ASSERT_FALSE(it.IsNull()) << path;
    EXPECT_STREQ(it.GetTypeName(), type) << path;
  }
  auto* safe = RuntimeApi::New<CurveHolder>();
  {
    SerializedByteBuffer buffer(kMemTempAlloc);
    buffer.assign(bytes.begin(), bytes.end());
    MemoryCacheReader reader(buffer);
    SafeReadTransfer transfer;
    transfer.SetupReading(tree, &reader, 0, buffer.size(), 0);
    SafeReadConverter converter = nullptr;
    // The root has to be opened before the fields can be matched by name, just as it was when the
    // tree was built. A result above 0 is required, and EndField closes the root again.
    ASSERT_GT(transfer.BeginField(CommonString::Base, "CurveHolder", &converter, true), 0);
    TransferScriptingObjectSafeRead(transfer, safe, ClassOf<CurveHolder>(), RecordOf<CurveHolder>());
    transfer.EndField();
  }
  ExpectCurveHolder(safe, "safe read");

  const std::string text = JsonToJson(source, false);
  EXPECT_NE(text.find("\"ease\":{\"serializedVersion\":2,\"m_Curve\":[{\"time\":0.0,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"key0\":{\"r\":250,\"g\":0,\"b\":0,\"a\":255}"), std::string::npos) << text;
  auto* json = static_cast<CurveHolder*>(FromJsonText(text.c_str(), ClassOf<CurveHolder>()));
  ExpectCurveHolder(json, "JSON");
  // The texts agree although the source has null curves and the copy has objects, because a null
  // curve is written as the native default.
  EXPECT_EQ(JsonToJson(json, false), text) << "write, read and write again give the same text";

  AskedFunctor functor;
  // Write-back is on, so a curve wrongly treated as holding references could be changed; the
  // closing check on the same object would show it.
  PPtrRemapTransfer remap(0, true);
  remap.SetGenerateIDFunctor(&functor);
  TransferScriptingObjectRemapPPtrs(remap, binary, ClassOf<CurveHolder>(), RecordOf<CurveHolder>());
  EXPECT_EQ(functor.asked, 0) << "curves and gradients hold no references";
  ExpectCurveHolder(binary, "after the remap");
}
