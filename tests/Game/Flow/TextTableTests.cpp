// Text tables and the byte line reader: records by public field name in the C locale, short
// lines logged and left empty, the built data folder's tables, and line and record reading.
#include <clocale>
#include <filesystem>
#include <fstream>

#include "Game/Flow/ByteLineReader.h"
#include "Game/Flow/TextTable.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_flow_tests {
namespace {
using GameFlowTests::TableRecord;

// Checks two readers of plain text. The table parser matches header names to the public fields of
// a record class and gives one array place per line; a line with too few cells leaves a null there
// and logs a warning, while a cell that does not fit its field raises an exception. The byte
// reader moves through an array with each call and gives lines, a dictionary or CSV records, so
// the order of calls on one reader matters. Log capture is how the tests see the warnings.
class TextTables : public GameFlowTest {};

// Counts by a fragment of the message, so it depends on the parser's wording. If that changes, the
// tests expecting no warning would still pass, and only the one expecting exactly one would
// notice.
int WarningsIn(const LogCapture& log) {
  int n = 0;
  for (const std::string& line : log.Lines())
    if (line.find("fewer cells than the header") != std::string::npos) ++n;
  return n;
}

TEST_F(TextTables, RecordsByColumnNameWithCarriageReturnsRemoved) {
  // The capture has to exist before the parse, or its warnings would be missed.
  LogCapture log;
  auto* records = Game::TextTable::ParseTextTable<TableRecord*>(S("id,name\r\n1,a\r\n2,b"));
  // The last line has no line end, so there is no third place.
  ASSERT_EQ(records->GetLength(), 2u);
  EXPECT_EQ(records->Data()[0]->id, 1);
  EXPECT_EQ(Text(records->Data()[0]->name), "a");
  EXPECT_EQ(records->Data()[1]->id, 2);
  EXPECT_EQ(Text(records->Data()[1]->name), "b");
  EXPECT_EQ(WarningsIn(log), 0);
}

TEST_F(TextTables, ATrailingLineEndOrAShortLineLeavesAnEmptyPlaceAndWarns) {
  // places is the whole array length, null entries included; empty is the index of the null one.
  struct Case {
    const char* text;
    size_t places;
    size_t empty;
  };
  // In the first text the final line end opens a third line without cells, so index 2 is null. In
  // the second, the line "1" has one cell of two, so index 0 is null and "2,b" keeps index 1.
  for (const Case& c : {Case{"id,name\r\n1,a\r\n2,b\n", 3, 2}, Case{"id,name\n1\n2,b", 2, 0}}) {
    LogCapture log;
    auto* records = Game::TextTable::ParseTextTable<TableRecord*>(S(c.text));
    ASSERT_EQ(records->GetLength(), c.places) << c.text;
    EXPECT_EQ(records->Data()[c.empty], nullptr) << c.text;
    EXPECT_EQ(WarningsIn(log), 1) << c.text;
  }
}

TEST_F(TextTables, NumbersReadInTheCLocaleAndPrivateOrUnknownColumnsAreIgnored) {
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma-decimal locale, where present, changes nothing
  // The header names a private field and a column the class does not have; their cells x and y
  // must be dropped without an error.
  auto* records = Game::TextTable::ParseTextTable<TableRecord*>(S("\xEF\xBB\xBFid,speed,hidden,extra\n7,2.5,x,y"));
  // The locale belongs to the whole process, so it is put back before the first ASSERT, which
  // would leave the test early and pass the changed locale on to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(records->GetLength(), 1u);
  EXPECT_EQ(records->Data()[0]->id, 7) << "the byte-order mark is skipped";
  EXPECT_FLOAT_EQ(records->Data()[0]->speed, 2.5f);
  EXPECT_EQ(Text(records->Data()[0]->Hidden()), "kept");
  // Letters in an int, a fraction in an int, and a float followed by other characters: a number
  // must fill its whole cell, so "1;5" is not read as 1.
  for (const char* bad : {"id\nx", "id\n1.5", "speed\n1;5"}) {
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] { Game::TextTable::ParseTextTable<TableRecord*>(S(bad)); }))
        << bad;
  }
  // An empty cell does not fall back to 0; the exception ends the parse of the whole table.
  EXPECT_TRUE(RaisesManaged<System::FormatException>([&] {
    Game::TextTable::ParseTextTable<TableRecord*>(S("id,name\n,a"));
  })) << "an empty int cell is a format failure";
}

TEST_F(TextTables, OtherFieldTypesTakeTheTextThroughTheReflection) {
  auto* records =
      Game::TextTable::ParseTextTable<GameFlowTests::JsonRecord*>(S("id,title,anything,ratio\n4,t,x,0.5\n5,u,y,1"));
  ASSERT_EQ(records->GetLength(), 2u);
  EXPECT_EQ(records->Data()[1]->id, 5);
  EXPECT_EQ(Text(records->Data()[0]->title), "t");
  EXPECT_EQ(Text(ManagedCast<ManagedString>(records->Data()[0]->anything)), "x") << "an object field holds the text";
  EXPECT_FLOAT_EQ(records->Data()[0]->ratio, 0.5f);
  EXPECT_EQ(records->Data()[0]->Hidden(), 3) << "each record is made by its constructor";
  // The exception type differs from a bad number's: the text is offered to the bool field
  // unconverted, so this is an ArgumentException and not a FormatException.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([] {
    Game::TextTable::ParseTextTable<GameFlowTests::JsonRecord*>(S("flag\nyes"));
  })) << "a text cannot go into a bool field";
}

// An enum field over int reads its cell as an int field does: the number as it stands, named by
// the enum or not; a cell that is no number fails as an int's does.
TEST_F(TextTables, AnEnumFieldTakesItsCellsNumber) {
  using GameFlowTests::JsonKind;
  auto* records = Game::TextTable::ParseTextTable<GameFlowTests::JsonRecord*>(S("id,kind\n1,7\n2,3\n3,0"));
  ASSERT_EQ(records->GetLength(), 3u);
  EXPECT_EQ(records->Data()[0]->kind, JsonKind::Special);
  // Compared as an integer because 3 has no enumerator to name it.
  EXPECT_EQ(int32_t(records->Data()[1]->kind), 3) << "a number the enum does not name is kept";
  EXPECT_EQ(records->Data()[2]->kind, JsonKind::Plain);
  for (const char* bad : {"kind\nx", "kind\n1.5"}) {
    EXPECT_TRUE(RaisesManaged<System::FormatException>([&] {
      Game::TextTable::ParseTextTable<GameFlowTests::JsonRecord*>(S(bad));
    })) << bad;
  }
}

// The columns a record class needs are its public instance fields; the header is read as the
// reader reads it (a byte-order mark and a carriage return are no part of a name).
TEST_F(TextTables, AMissingColumnIsThePublicFieldTheHeaderDoesNotName) {
  // Some literals below are split in two because a hex escape takes in every hex digit after it:
  // without the split, \x1d followed by "ed" would be read as one longer escape.
  struct Case {
    const char* text;
    const char* missing;  // none: the header names them all
  } cases[] = {
      {"id,speed,name\n1,2,a", nullptr},
      {"\xEF\xBB\xBF"
       "name,extra,speed,id\r\n1,2,3,4",
       nullptr},
      {"id,speed,name", nullptr},
      {"id,sp\x1d"
       "ed,name\n1,2,a",
       "speed"},
      {"nXme,id,speed\n", "name"},
      {"id,speed", "name"},
      {"", "id"},
      {"ID,Speed,Name\n", "id"},
  };
  // One name is reported even when several are missing: the empty header and "ID,Speed,Name" match
  // none of the three fields, and both answer id. The latter also shows that names are compared
  // with their case. A header without any data lines is enough for the check.
  for (const Case& c : cases) {
    ManagedString* missing =
        Game::TextTable::MissingColumn(S(c.text), RuntimeApi::GetTypeObject(ClassOf<TableRecord>()));
    // Null is turned into a printable word on both sides, so the comparison works on texts and a
    // failure can be read.
    EXPECT_EQ(missing ? Text(missing) : "<none>", c.missing ? c.missing : "<none>") << c.text;
  }
  EXPECT_EQ(Game::TextTable::MissingColumn(S("x"), RuntimeApi::GetTypeObject(ClassOf<GameFlowTests::AnyRecord>())),
            nullptr)
      << "a class without fields needs no column";
}

TEST_F(TextTables, EveryTableOfTheBuiltDataFolderParsesWithoutAWarning) {
  // The folder comes from a macro set by the build, so the data must have been built before this
  // test runs.
  const std::filesystem::path folder = std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".csv") continue;
    // Binary mode keeps carriage returns and any byte-order mark, so the parser sees the bytes as
    // they are stored.
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LogCapture log;
    // This record class has no fields, so no cell is converted: the test covers the shape of each
    // table, with every line as wide as its header, and not the values.
    auto* records = Game::TextTable::ParseTextTable<GameFlowTests::AnyRecord*>(S(bytes.c_str()));
    EXPECT_GT(records->GetLength(), 0u) << entry.path();
    EXPECT_EQ(WarningsIn(log), 0) << entry.path();
    ++tables;
  }
  // Without this, a folder holding no csv file would pass, as the loop would check nothing.
  EXPECT_GT(tables, 0);
}

class ByteLines : public GameFlowTest {
 protected:
  // Copies the text into a managed byte array of the same length, the form the reader takes; an
  // empty text gives an array of length zero.
  static Game::ByteLineReader* Reader(const std::string& bytes) {
    auto* array = ManagedArrayOf<uint8_t>::New(int32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array->Data());
    return RuntimeApi::New<Game::ByteLineReader>(array);
  }
};

TEST_F(ByteLines, LineBreaksAreSkippedOrEachEndsALine) {
  Game::ByteLineReader* skipping = Reader("a\r\n\r\nb");
  // Here the whole run of four break characters between a and b is passed over, so no empty line
  // is returned.
  EXPECT_EQ(Text(skipping->ReadLine(true)), "a");
  EXPECT_EQ(Text(skipping->ReadLine(true)), "b");
  EXPECT_EQ(skipping->ReadLine(true), nullptr);
  Game::ByteLineReader* exact = Reader("a\r\n\r\nb");
  // Each break character ends a line by itself, so "\r\n" counts as two: the first "\r" ends a,
  // and the other three characters each give an empty line before b.
  for (const char* expected : {"a", "", "", "", "b"}) EXPECT_EQ(Text(exact->ReadLine(false)), expected);
  EXPECT_EQ(exact->ReadLine(false), nullptr);
  // The end of the data is a null, not an empty text, which is how a caller tells it from an empty
  // line.
  EXPECT_EQ(Reader("")->ReadNextLine(), nullptr);
  EXPECT_EQ(Text(Reader("h\xC3\xA9")->ReadNextLine()), "h\xC3\xA9") << "lines decode as UTF-8";
}

TEST_F(ByteLines, DictionaryLinesAreTrimmedAndMalformedOnesIgnored) {
  // Only key, z and key2 remain. The comment has no equals sign, "=x" has no key and "y=" has no
  // value, so all three are left out.
  auto* d = Reader("// comment\n  key  =  a value \\n next \n=x\ny=\nz=1=2\nkey2=b\nkey2=c")->ReadDictionary();
  EXPECT_EQ(d->get_Count(), 3);
  // The backslash and n in the data become a real line break. Blanks at both ends are trimmed;
  // those around the break stay.
  EXPECT_EQ(Text(d->get_Item(S("key"))), "a value \n next");
  // The line is split at its first equals sign, so the second belongs to the value.
  EXPECT_EQ(Text(d->get_Item(S("z"))), "1=2");
  EXPECT_EQ(Text(d->get_Item(S("key2"))), "c");
}

TEST_F(ByteLines, CsvRecordsKeepQuotedCommasAndSpanLines) {
  // Inside quotes a comma is text, a doubled quote stands for one quote, and a line break belongs
  // to the field. The three lines of this text therefore make two records.
  Game::ByteLineReader* reader = Reader("plain,\"with, comma\",\"say \"\"hi\"\"\"\n\"first\nsecond\",x,\n");
  auto* fields = reader->ReadCsvRecord();
  ASSERT_NE(fields, nullptr);
  ASSERT_EQ(fields->get_Count(), 3);
  EXPECT_EQ(Text(fields->get_Item(0)), "plain");
  EXPECT_EQ(Text(fields->get_Item(1)), "with, comma");
  EXPECT_EQ(Text(fields->get_Item(2)), "say \"hi\"");
  fields = reader->ReadCsvRecord();
  ASSERT_NE(fields, nullptr);
  ASSERT_EQ(fields->get_Count(), 2) << "a line ending in a comma has no empty last field";
  EXPECT_EQ(Text(fields->get_Item(0)), "first\nsecond");
  EXPECT_EQ(Text(fields->get_Item(1)), "x");
  // The line end after the last record starts no further one; null marks the end.
  EXPECT_EQ(reader->ReadCsvRecord(), nullptr);
}

}  // namespace
}  // namespace game_flow_tests
