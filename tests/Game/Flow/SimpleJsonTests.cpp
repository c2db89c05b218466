// The small JSON codec: values read as python's json module reads them, the pinned leniency
// (exponents without a point read 0, extra commas skipped), the failures, and the writer.
#include <cstdio>

#include "Game/Flow/SimpleJson.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"

namespace game_flow_tests {
namespace {
using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
using JsonList = System::Collections::Generic::List<ManagedObject*>;

// Feeds short texts to two JSON codecs and checks both the values and their boxed types:
// SimpleJson gives int64 and double, SimpleJson32 gives int32 and float. Objects come back as
// dictionaries, arrays as lists and JSON null as a null pointer. Since a null pointer is also the
// answer to some malformed texts, the tests keep those apart from the texts that raise a
// FormatException. Written text is compared with literals, with python's output, or by reading it
// back.
class SimpleJsonCodec : public GameFlowTest {};

// What python3's json module makes of the document, written back compactly.
std::string PythonRoundTrip(const std::string& document) {
  // The document is passed as one shell argument in single quotes, which protects its double
  // quotes, so it must not contain a single quote. The separators remove python's default blanks,
  // giving {"a":1} rather than {"a": 1}.
  std::string command =
      "/usr/bin/python3 -c \"import json,sys; sys.stdout.write(json.dumps(json.loads(sys.argv[1]), "
      "separators=(',', ':')))\" '" +
      document + "'";
  std::string out;
  // If the pipe cannot be opened the result stays empty, and the caller's comparison then fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // The buffer is never terminated with a zero; the append goes by the count that fread
    // returned.
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST_F(SimpleJsonCodec, AnObjectReadsAsPythonReadsIt) {
  const std::string document = R"({"a":1,"b":[true,null,"x"]})";
  ManagedObject* value = Game::SimpleJson::Deserialize(S(document.c_str()));
  auto* map = ManagedCast<JsonMap>(value);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->get_Count(), 2);
  EXPECT_EQ(Unboxed<int64_t>(map->get_Item(S("a"))), 1);
  auto* list = ManagedCast<JsonList>(map->get_Item(S("b")));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->get_Count(), 3);
  EXPECT_TRUE(Unboxed<bool>(list->get_Item(0)));
  EXPECT_EQ(list->get_Item(1), nullptr);
  EXPECT_EQ(Text(ManagedCast<ManagedString>(list->get_Item(2))), "x");
  // This compares whole texts, so the writer must also keep the keys in the order they were read,
  // as python does.
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(value)), PythonRoundTrip(document));
  // The same document through the 32-bit codec: the number must now unbox as int32, not int64.
  EXPECT_EQ(Unboxed<int32_t>(ManagedCast<JsonMap>(Game::SimpleJson32::Parse(S(document.c_str())))->get_Item(S("a"))),
            1);
}

TEST_F(SimpleJsonCodec, NumbersKeepThePinnedLeniency) {
  EXPECT_DOUBLE_EQ(Unboxed<double>(Game::SimpleJson::Parse(S("1.5"))), 1.5);
  EXPECT_EQ(Unboxed<int64_t>(Game::SimpleJson::Parse(S("15"))), 15);
  // The point decides the type: 15 and 1e5 both unbox as int64, while 1.5e2 unboxes as a double.
  EXPECT_EQ(Unboxed<int64_t>(Game::SimpleJson::Parse(S("1e5"))), 0) << "an exponent without a point reads 0";
  EXPECT_DOUBLE_EQ(Unboxed<double>(Game::SimpleJson::Parse(S("1.5e2"))), 150.0);
  EXPECT_FLOAT_EQ(Unboxed<float>(Game::SimpleJson32::Parse(S("1.5"))), 1.5f);
  EXPECT_EQ(Unboxed<int64_t>(Game::SimpleJson::Parse(S("-"))), 0);
}

TEST_F(SimpleJsonCodec, MalformedTextsFailOrGiveNone) {
  // Two kinds of bad text: fails means a FormatException is raised, otherwise the parser quietly
  // returns null.
  struct Case {
    const char* text;
    bool fails;
  };
  // Small differences change the outcome: "[1,2" stops right after a digit and raises, while "[1,2
  // " with a trailing blank gives null. In the same way an empty text raises but one of blanks
  // does not.
  for (const Case& c :
       {Case{"", true}, Case{"[1,2", true}, Case{"\"\\u00", true}, Case{"\"\\uzzzz\"", true}, Case{"   ", false},
        Case{"[1,2 ", false}, Case{"{\"a\" 1}", false}, Case{"[1:2]", false}, Case{"nope", false}, Case{"}", false}}) {
    if (c.fails) {
      EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Game::SimpleJson::Parse(S(c.text)); })) << c.text;
    } else {
      EXPECT_EQ(Game::SimpleJson::Parse(S(c.text)), nullptr) << c.text;
    }
  }
  EXPECT_EQ(Game::SimpleJson::Deserialize(nullptr), nullptr);
}

TEST_F(SimpleJsonCodec, ExtraCommasDuplicateKeysAndEscapes) {
  auto* list = ManagedCast<JsonList>(Game::SimpleJson::Parse(S("[1,,2]")));
  ASSERT_NE(list, nullptr);
  // The doubled comma adds no null between the numbers, so 2 sits at index 1.
  ASSERT_EQ(list->get_Count(), 2);
  EXPECT_EQ(Unboxed<int64_t>(list->get_Item(1)), 2);
  auto* map = ManagedCast<JsonMap>(Game::SimpleJson::Parse(S(R"({"a":1,"a":2})")));
  ASSERT_NE(map, nullptr);
  // The later of two equal keys wins, without an error.
  EXPECT_EQ(Unboxed<int64_t>(map->get_Item(S("a"))), 2);
  // The raw literal hands the backslashes to the parser. Both characters of \q vanish, leaving
  // only the two UTF-8 bytes of the first escape.
  auto* text = ManagedCast<ManagedString>(Game::SimpleJson::Parse(S(R"("\u00e9\q")")));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Text(text), "\xC3\xA9") << "the unknown escape is dropped";
  // A malformed inner object stores none and the outer array reads on from where it stopped
  // (the stray 1 and the object end, which appends none).
  auto* outer = ManagedCast<JsonList>(Game::SimpleJson::Parse(S(R"([{"a" 1},3])")));
  ASSERT_NE(outer, nullptr);
  // The list reads null, 1, null, 3, so one broken object shifts what follows: the 3 lands at
  // index 3 instead of 1.
  ASSERT_EQ(outer->get_Count(), 4);
  EXPECT_EQ(outer->get_Item(0), nullptr);
  EXPECT_EQ(Unboxed<int64_t>(outer->get_Item(1)), 1);
  EXPECT_EQ(outer->get_Item(2), nullptr);
  EXPECT_EQ(Unboxed<int64_t>(outer->get_Item(3)), 3);
}

TEST_F(SimpleJsonCodec, DeepNestingFailsInsteadOfOverflowing) {
  // The two depths enclose the nesting limit: 100 levels must parse and 100000 must raise an
  // exception the caller can catch.
  std::string deep(100000, '[');
  EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Game::SimpleJson::Parse(S(deep.c_str())); }));
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_NE(Game::SimpleJson::Parse(S(fine.c_str())), nullptr);
}

TEST_F(SimpleJsonCodec, TheWriterIsCompactAndEscapesBeyondAscii) {
  auto* map = RuntimeApi::New<JsonMap>();
  map->set_Item(S("a"), S("x\ny"));
  // The value held a real line break; in this raw literal it is written as a backslash and the
  // letter n.
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(map)), R"({"a":"x\ny"})");
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(S("\xC3\xA9"))), R"("\u00e9")");
  // The slash is written as it is; only the quote and the backslash get an escape.
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(S("a/b\"\\"))), R"("a/b\"\\")");
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(nullptr)), "null");
  double d = 0.1;
  ManagedObject* boxed = RuntimeApi::Box(ClassOf<double>(), &d);
  // The double is compared after reading it back, so the exact digits the writer chooses are not
  // pinned.
  EXPECT_DOUBLE_EQ(Unboxed<double>(Game::SimpleJson::Parse(Game::SimpleJson::Serialize(boxed))), 0.1) << "reads back";
}

TEST_F(SimpleJsonCodec, ArraysAreWrittenAsListsOfTheirElements) {
  auto* numbers = ManagedArrayOf<int32_t>::New(3);
  // Gives 10000, 6000 and 2000: distinct values, so a wrong order would show.
  for (int32_t i = 0; i < 3; ++i) (*numbers)[size_t(i)] = 10000 - 4000 * i;
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(numbers)), "[10000,6000,2000]");
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(ManagedArrayOf<int32_t>::New(0))), "[]");
  // Only element 0 is filled below; the untouched element 1 must be written as null, not left out.
  auto* texts = ManagedArrayOf<ManagedString*>::New(2);
  (*texts)[0] = S("a");
  auto* map = RuntimeApi::New<JsonMap>();
  map->set_Item(S("hp"), numbers);
  map->set_Item(S("names"), texts);
  EXPECT_EQ(Text(Game::SimpleJson::Serialize(map)), R"({"hp":[10000,6000,2000],"names":["a",null]})");
  auto* floats = ManagedArrayOf<float>::New(1);
  (*floats)[0] = 0.5f;
  // A half is exact in binary, so the expected text has no rounding digits.
  EXPECT_EQ(Text(Game::SimpleJson32::Serialize(floats)), "[0.5]");
}

}  // namespace
}  // namespace game_flow_tests
