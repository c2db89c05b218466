// The JSON library's object mapping and the typed JSON helpers: records, lists, maps and arrays
// by member name; numbers only where they fit; scalars logged by ConvertJsonValue; malformed,
// too deep and cyclic input refused without a crash.
#include <string>

#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/JsonMapping.h"
#include "Game/Flow/SimpleJson.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_flow_tests {
namespace {
using GameFlowTests::JsonEntry;
using GameFlowTests::JsonRecord;
using JsonHelpers = Game::GameHelpers;
using EntryList = System::Collections::Generic::List<JsonEntry*>;
using LooseMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
using LooseList = System::Collections::Generic::List<ManagedObject*>;

// Feeds JSON text through the parser into loose values (maps, lists, strings and boxed numbers)
// and then onto typed records, lists and structs. Parse and DeserializeJson report bad input by
// raising, while ConvertJsonValue returns null and writes to the log, so the cases watch either
// the exception or the captured lines. Some cases build or parse the loose values first and map
// them afterwards, which tests the second step apart from the first.
class JsonMapping : public GameFlowTest {
 protected:
  static ManagedObject* Read(const char* text) { return Game::JsonMapping::Parse(S(text)); }
  // Looks for a part of a line, so the checks do not depend on prefixes or the rest of the
  // message.
  static bool Logged(const LogCapture& log, const std::string& part) {
    for (const std::string& line : log.Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(JsonMapping, ATextMapsOntoARecordByMemberName) {
  // The literals are raw, so the escape in the title reaches the JSON reader undecoded and the
  // reader has to turn it into the letter. The text also carries an unknown key with nested
  // content, which must be skipped without disturbing its neighbours.
  JsonRecord* r = JsonHelpers::DeserializeJson<JsonRecord*>(
      S(R"({"id": 7, "big": 5000000000, "ratio": 1.5, "exact": 2, "flag": true, "title": "h\u00e9", "kind": 7,)"
        R"( "numbers": [1, 2, 3], "entries": [{"name": "a", "score": 4}, {"name": "b"}], "labels": {"x": "y"},)"
        R"( "best": {"score": 9}, "point": {"x": 2, "y": 0.5}, "path": [{"x": 1}, {"y": 2}], "anything": [null],)"
        R"( "hidden": 99, "unknown": {"deep": [1]}})"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, 7);
  // Above the 32-bit limit of 2147483647, so the number must stay 64 bits wide all the way to the
  // field.
  EXPECT_EQ(r->big, 5000000000);
  EXPECT_FLOAT_EQ(r->ratio, 1.5f);
  EXPECT_DOUBLE_EQ(r->exact, 2.0) << "an integer goes to a double";
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(Text(r->title), "h\xC3\xA9");
  EXPECT_EQ(int32_t(r->kind), 7);
  ASSERT_NE(r->numbers, nullptr);
  ASSERT_EQ(r->numbers->GetLength(), 3u);
  EXPECT_EQ(r->numbers->Data()[2], 3);
  ASSERT_NE(r->entries, nullptr);
  ASSERT_EQ(r->entries->get_Count(), 2);
  EXPECT_EQ(Text(r->entries->get_Item(0)->name), "a");
  EXPECT_EQ(r->entries->get_Item(0)->score, 4);
  EXPECT_EQ(r->entries->get_Item(1)->score, 0) << "an absent key leaves the field as made";
  ASSERT_NE(r->labels, nullptr);
  EXPECT_EQ(Text(r->labels->get_Item(S("x"))), "y");
  EXPECT_EQ(r->best->score, 9);
  EXPECT_EQ(r->point.x, 2) << "a struct member is filled in place";
  EXPECT_FLOAT_EQ(r->point.y, 0.5f);
  ASSERT_NE(r->path, nullptr);
  ASSERT_EQ(r->path->GetLength(), 2u);
  // The path elements are structs stored in the array itself; the first is given only x and the
  // second only y.
  EXPECT_EQ(r->path->Data()[0].x, 1);
  EXPECT_FLOAT_EQ(r->path->Data()[1].y, 2.0f);
  EXPECT_NE(ManagedCast<LooseList>(r->anything), nullptr) << "an object member takes the loose value";
  // The text does contain "hidden": 99, yet the field keeps the 3 it was constructed with.
  EXPECT_EQ(r->Hidden(), 3) << "private fields are not mapped";
}

TEST_F(JsonMapping, ValuesThatDoNotFitTheirMemberRaiseFormatException) {
  // Each text breaks one rule. For the integer member: a fraction, a number above 2147483647, a
  // quoted number, a boolean and null are all refused. The rest put a wrong kind of value in a
  // member, an element or a map entry, and the last has an array where the record itself belongs.
  for (const char* text : {R"({"id": 1.5})", R"({"id": 3000000000})", R"({"id": "12"})", R"({"id": true})",
                           R"({"id": null})", R"({"title": 5})", R"({"flag": 1})", R"({"numbers": {"a": 1}})",
                           R"({"best": [1]})", R"({"entries": [3]})", R"({"labels": {"x": 1}})", R"([1])"}) {
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { JsonHelpers::DeserializeJson<JsonRecord*>(S(text)); }))
        << text;
  }
  JsonRecord* r = JsonHelpers::DeserializeJson<JsonRecord*>(S(R"({"id": 2.0, "big": -9223372036854775808})"));
  EXPECT_EQ(r->id, 2) << "a whole floating-point value is an integer";
  // The lowest 64-bit value is an edge of its own: its magnitude, 9223372036854775808, does not
  // fit a signed 64-bit integer, so it cannot be read as a positive number and then negated.
  EXPECT_EQ(r->big, INT64_MIN);
}

TEST_F(JsonMapping, MalformedOrTooDeepTextIsRefused) {
  // Besides cut-off text, this covers an empty text, a doubled comma, anything left over after a
  // complete value, a misspelt literal and single quotes.
  for (const char* text : {"", "{", "[1,2", "[1,,2]", "{\"a\":1} x", "nul", "{'a':1}"}) {
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Read(text); })) << text;
  }
  // A reader that recurses once per bracket could run out of stack on this text, so the depth
  // limit has to stop it early with an ordinary exception.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Read(deep.c_str()); }));
  // Nesting of exactly kMaxDepth is still accepted, so the limit is inclusive.
  const std::string fits =
      std::string(Game::JsonMapping::kMaxDepth, '[') + std::string(Game::JsonMapping::kMaxDepth, ']');
  EXPECT_NE(ManagedCast<LooseList>(Read(fits.c_str())), nullptr);
  // Null is a wrong argument and raises its own exception type, unlike the empty text above, which
  // is a format error.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Game::JsonMapping::Parse(nullptr); }));
}

TEST_F(JsonMapping, TheLooseValuesMatchPythonsReading) {
  // python3: json.loads('{"a":1,"b":[true,null,"x"],"c":-2.5,"d":18446744073709551615}')
  auto* map = ManagedCast<LooseMap>(Read(R"({"a":1,"b":[true,null,"x"],"c":-2.5,"d":18446744073709551615})"));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->get_Count(), 4);
  // Unboxed demands the exact boxed class, so this also fixes the number types: integers arrive as
  // int64, those beyond its range such as 18446744073709551615 as uint64, and fractions as double.
  EXPECT_EQ(Unboxed<int64_t>(map->get_Item(S("a"))), 1);
  auto* list = ManagedCast<LooseList>(map->get_Item(S("b")));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->get_Count(), 3);
  EXPECT_TRUE(Unboxed<bool>(list->get_Item(0)));
  EXPECT_EQ(list->get_Item(1), nullptr);
  EXPECT_EQ(Text(ManagedCast<ManagedString>(list->get_Item(2))), "x");
  EXPECT_DOUBLE_EQ(Unboxed<double>(map->get_Item(S("c"))), -2.5);
  EXPECT_EQ(Unboxed<uint64_t>(map->get_Item(S("d"))), UINT64_MAX);
}

TEST_F(JsonMapping, ConvertJsonValueLogsScalarsAndNeverRaises) {
  {
    // Each block has its own capture, so the checks for an empty log further down do not see the
    // lines logged here.
    LogCapture log;
    int64_t five = 5;
    EXPECT_EQ(JsonHelpers::ConvertJsonValue<EntryList*>(RuntimeApi::Box(ClassOf<int64_t>(), &five)), nullptr);
    EXPECT_TRUE(Logged(log, "Int64")) << "the number's type name";
    EXPECT_EQ(JsonHelpers::ConvertJsonValue<EntryList*>(S("text")), nullptr);
    EXPECT_TRUE(Logged(log, "String"));
  }
  {
    LogCapture log;
    EXPECT_EQ(JsonHelpers::ConvertJsonValue<EntryList*>(nullptr), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "none gives none without a log";
    EntryList* empty = JsonHelpers::ConvertJsonValue<EntryList*>(Read("[]"));
    ASSERT_NE(empty, nullptr) << "an empty array is an empty collection of the type";
    EXPECT_EQ(empty->get_Count(), 0);
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    LogCapture log;
    // The score is a string where an integer belongs. The mapping raises, and ConvertJsonValue
    // turns that into a log line and a null result.
    EXPECT_EQ(JsonHelpers::ConvertJsonValue<EntryList*>(Read(R"([{"score": "x"}])")), nullptr);
    EXPECT_TRUE(Logged(log, "ConvertJsonValue: System.FormatException")) << "a map or list that does not fit is logged";
  }
  EntryList* entries =
      JsonHelpers::ConvertJsonValue<EntryList*>(Game::SimpleJson::Parse(S(R"([{"name":"a","score":2}])")));
  ASSERT_NE(entries, nullptr) << "SimpleJson's loose values map too";
  EXPECT_EQ(entries->get_Item(0)->score, 2);
}

TEST_F(JsonMapping, ACyclicLooseValueIsRefusedAtTheDepthLimit) {
  auto* map = RuntimeApi::New<LooseMap>();
  // The map holds itself, so every step into "next" meets the same map again and only the depth
  // limit can end the walk.
  map->set_Item(S("next"), map);
  EXPECT_TRUE(RaisesManaged<System::FormatException>(
      [&] { Game::JsonMapping::ToClass(map, ClassOf<GameFlowTests::JsonNode>()); }));
  LogCapture log;
  EXPECT_EQ(JsonHelpers::ConvertJsonValue<GameFlowTests::JsonNode*>(map), nullptr);
  EXPECT_TRUE(Logged(log, "nests too deep"));
}

TEST_F(JsonMapping, GetValueOrDefaultMapsThePresentValue) {
  auto* map = ManagedCast<LooseMap>(Read(R"({"n": 12, "t": "x", "list": [{"score": 1}]})"));
  // The parser boxed 12 as int64, so the value is mapped to int32 and not merely unboxed. The
  // default of 3 is used only when the key is absent.
  EXPECT_EQ(JsonHelpers::GetValueOrDefault<int32_t>(map, S("n"), 3), 12);
  EXPECT_EQ(JsonHelpers::GetValueOrDefault<int32_t>(map, S("absent"), 3), 3);
  EXPECT_EQ(Text(JsonHelpers::GetValueOrDefault<ManagedString*>(map, S("t"), nullptr)), "x");
  EXPECT_EQ(JsonHelpers::GetValueOrDefault<EntryList*>(map, S("list"), nullptr)->get_Item(0)->score, 1);
  // A key that is present with an unfitting value raises; the default of 0 does not hide the
  // mismatch.
  EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { JsonHelpers::GetValueOrDefault<int32_t>(map, S("t"), 0); }))
      << "a value of another type is a failure";
}

}  // namespace
}  // namespace game_flow_tests
