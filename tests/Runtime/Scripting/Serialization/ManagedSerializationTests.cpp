// Managed-object serialization: the fields a script class serializes, the bytes the write
// kind produces, the read kind taking them back (reusing or replacing arrays and lists), the
// type tree, callbacks, the depth limit, refused counts, and script behaviours in serialized
// files loaded through the persistent manager.
//
// Sections: fields, their bytes and the read; callbacks, the depth limit and refused counts; the
// type tree, the shared cache and object references; serialized files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Scripting/Serialization/ManagedSerializationTestSupport.h"
#include "tests/Runtime/Scripting/Serialization/SerializedScripts.h"
#include "tests/TestSupport/LogCapture.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace TestGame;

// --- fields, their bytes and the read ------------------------------------------------------------

namespace {

/// A member's byte offset measured on an object (the managed classes are not standard-layout).
template <class T, class M>
size_t OffsetOf(M T::*member) {
  // No T is ever constructed here: the storage only supplies a suitably aligned address, and the
  // result is the distance from its start to the member. Being static, it also keeps large script
  // classes off the stack.
  alignas(T) static uint8_t storage[sizeof(T)];
  T* object = reinterpret_cast<T*>(storage);
  return size_t(reinterpret_cast<uint8_t*>(&(object->*member)) - storage);
}

}  // namespace

// Field transfers address members by reflected offset, so a disagreement with the C++ layout would
// make them touch the wrong memory. Checking it separately tells a layout error from a transfer
// error when the tests further down fail.
TEST_F(ManagedSerialization, ReflectedOffsetsAgreeWithTheGeneratedLayout) {
  struct Expected {
    const char* name;
    size_t offset;
  };
  const Expected fields[] = {
      {"flag", OffsetOf(&EveryFieldScript::flag)},       {"letter", OffsetOf(&EveryFieldScript::letter)},
      {"big", OffsetOf(&EveryFieldScript::big)},         {"title", OffsetOf(&EveryFieldScript::title)},
      {"spot", OffsetOf(&EveryFieldScript::spot)},       {"matrix", OffsetOf(&EveryFieldScript::matrix)},
      {"packed", OffsetOf(&EveryFieldScript::packed)},   {"buddy", OffsetOf(&EveryFieldScript::buddy)},
      {"weights", OffsetOf(&EveryFieldScript::weights)}, {"spotList", OffsetOf(&EveryFieldScript::spotList)},
  };
  for (const Expected& field : fields) {
    ScriptingFieldPtr reflected = ScriptingClass::FindField(ClassOf<EveryFieldScript>(), field.name);
    ASSERT_NE(reflected, nullptr) << field.name;
    EXPECT_EQ(size_t(ScriptingField::GetOffset(reflected)), field.offset) << field.name;
  }
  // Struct members count the header too, though the struct lies inline without one.
  EXPECT_EQ(ScriptingField::GetOffset(ScriptingClass::FindField(ClassOf<Spot>(), "y")),
            int32_t(16 + OffsetOf(&Spot::y)));
  // Element sizes are those of the inline values with no header: 16 floats make 64 bytes for a
  // matrix, and 6 floats make 24 for a bounds.
  EXPECT_EQ(ScriptingClass::GetArrayElementSize(ClassOf<VeltoEngine::Matrix4x4>()), 64);
  EXPECT_EQ(ScriptingClass::GetArrayElementSize(ClassOf<VeltoEngine::Bounds>()), 24);
}

TEST_F(ManagedSerialization, PublicBoolIntStringByteGiveTheGoldenBytes) {
  GoldenScript* script = RuntimeApi::New<GoldenScript>();
  script->flag = true;
  script->count = 7;
  script->title = MakeManagedString("abc");
  script->small = 5;
  // Four values of four, four, eight and four bytes: the bool padded to 4, the int 7, the string
  // as its length 3 with "abc" and one padding byte, and the byte 5 padded to 4. That makes 20
  // bytes, and any change to alignment or string layout shows up here first.
  const Bytes golden = {0x01, 0, 0, 0, 0x07, 0, 0, 0, 0x03, 0, 0, 0, 'a', 'b', 'c', 0, 0x05, 0, 0, 0};
  EXPECT_EQ(WriteFields(script), golden);

  GoldenScript* copy = RuntimeApi::New<GoldenScript>();
  uint64_t consumed = 0;
  EXPECT_TRUE(ReadFields(copy, golden, &consumed));
  // The read position has to reach 20, not 17: the three padding bytes after the last one-byte
  // field count as consumed. A reader that left them would start whatever follows at the wrong
  // place.
  EXPECT_EQ(consumed, golden.size());
  EXPECT_TRUE(copy->flag);
  EXPECT_EQ(copy->count, 7);
  EXPECT_EQ(Text(copy->title), "abc");
  EXPECT_EQ(copy->small, 5);
}

TEST_F(ManagedSerialization, StringsStopAtTheirFirstNulAndNullsWriteAsEmpty) {
  GoldenScript* script = RuntimeApi::New<GoldenScript>();
  // The explicit length 5 is needed, since building the std::string from the literal alone would
  // already stop at the NUL and the managed string would never contain one.
  script->title = MakeManagedString(std::string("ab\0cd", 5));
  Bytes written = WriteFields(script);
  // The flag and the count take the first 8 bytes, so the title starts at 8. Its length is written
  // as 2, not 5, followed by 'a', 'b' and two padding bytes, which ends the string at 16.
  EXPECT_EQ(Bytes(written.begin() + 8, written.begin() + 16), Concat({Ints<int32_t>({2}), Bytes{'a', 'b', 0, 0}}))
      << "a string stops at its first NUL";
  script->title = nullptr;
  written = WriteFields(script);
  EXPECT_EQ(Bytes(written.begin() + 8, written.begin() + 12), Ints<int32_t>({0})) << "a null string writes as empty";
  EXPECT_EQ(script->title, nullptr) << "and stays null";
}

// Gives the fields distinct values, writes them, reads them into a fresh object and compares. A
// field added to EveryFieldScript needs a value here and a check below; left at its default, it
// would round-trip even if it were not transferred at all.
TEST_F(ManagedSerialization, EveryFieldKindRoundTripsThroughWriteAndRead) {
  EveryFieldScript* source = RuntimeApi::New<EveryFieldScript>();
  source->flag = true;
  source->letter = u'Z';
  source->tiny = -3;
  source->small = 200;
  source->shortValue = -1234;
  source->ushortValue = 54321;
  source->count = -77;
  source->ucount = 4000000000u;
  source->big = -(int64_t(1) << 40);
  source->ubig = ~uint64_t(0) - 5;
  source->ratio = 0.25f;
  source->precise = 1.0 / 3.0;
  // The accented letter takes two bytes in UTF-8, so this title has five characters but six bytes.
  // A length counted in characters would cut the string short or shift the fields after it.
  source->title = MakeManagedString("h\xC3\xA9llo");
  source->rank = Rank::High;
  source->tier = Tier::Second;
  source->cargo = NewCargo("crate", 12, 3);
  source->spot.x = 9;
  source->spot.y = -9;
  source->v2 = {1, 2};
  source->v3 = {3, 4, 5};
  source->v4 = {6, 7, 8, 9};
  source->rotation = {0.5f, 0.5f, 0.5f, 0.5f};
  // The value is filled as a plain run of floats in memory order, here 10 to 13, so the test needs
  // none of its member names. The matrix and the box below are filled in the same way.
  float* area = reinterpret_cast<float*>(&source->area);
  for (int i = 0; i < 4; ++i) area[i] = float(10 + i);
  float* matrix = reinterpret_cast<float*>(&source->matrix);
  for (int i = 0; i < 16; ++i) matrix[i] = float(i);
  float* box = reinterpret_cast<float*>(&source->box);
  for (int i = 0; i < 6; ++i) box[i] = float(20 + i);
  source->tint = {0.1f, 0.2f, 0.3f, 0.4f};
  source->packed = {1, 2, 3, 4};
  reinterpret_cast<int32_t&>(source->mask) = 0x55;
  source->numbers = ArrayOf<int32_t>({1, -2, 3});
  // These five one-byte elements and the three two-byte ones below take 5 and 6 bytes, so neither
  // ends on a four-byte boundary. The read must skip exactly the padding that the write added, or
  // the fields after them come out shifted.
  source->switches = ArrayOf<bool>({true, false, true, true, false});
  source->shorts = ArrayOf<int16_t>({7, 8, 9});
  // The null sits between two real strings, so losing it instead of writing an empty string would
  // move "ccc" to the wrong index.
  source->names = ArrayOf<ManagedString*>({MakeManagedString("a"), nullptr, MakeManagedString("ccc")});
  source->cargoArray = ArrayOf<Cargo*>({NewCargo("one", 1, 1), nullptr});
  Spot spots[2] = {{1, 2}, {3, 4}};
  source->spots = ManagedArrayOf<Spot>::New(2);
  std::memcpy(source->spots->Data(), spots, sizeof(spots));
  source->path = ArrayOf<VeltoEngine::Vector3>({{1, 1, 1}, {2, 2, 2}});
  source->matrices = ManagedArrayOf<VeltoEngine::Matrix4x4>::New(1);
  for (int i = 0; i < 16; ++i) reinterpret_cast<float*>(source->matrices->Data())[i] = float(100 + i);
  source->ranks = ArrayOf<Rank>({Rank::Low, Rank::High});
  source->weights = ListOf<float>({1.5f, 2.5f, 3.5f});
  source->tags = ListOf<ManagedString*>({MakeManagedString("x"), MakeManagedString("yz")});
  source->cargoList = ListOf<Cargo*>({NewCargo("listed", 5, 7)});
  source->spotList = ListOf<Spot>({Spot{5, 6}});

  // Writing is not free of side effects on the source: the null in cargoArray is replaced by a new
  // Cargo inside the same array. Code that writes an object cannot count on its null nested
  // elements staying null.
  Bytes written = WriteFields(source);
  EXPECT_NE(source->cargoArray->Data()[1], nullptr) << "a null element of a nested-class array is filled on write";

  EveryFieldScript* copy = RuntimeApi::New<EveryFieldScript>();
  uint64_t consumed = 0;
  ASSERT_TRUE(ReadFields(copy, written, &consumed));
  EXPECT_EQ(consumed, written.size());
  // Comparing the second write with the first covers fields that have no check of their own below,
  // such as the cargo list's label. It cannot reveal a field that both directions skip, which is
  // why the values are also checked one by one.
  EXPECT_EQ(WriteFields(copy), written) << "what was read writes the same bytes";

  EXPECT_TRUE(copy->flag);
  EXPECT_EQ(copy->letter, u'Z');
  EXPECT_EQ(copy->tiny, -3);
  EXPECT_EQ(copy->small, 200);
  EXPECT_EQ(copy->shortValue, -1234);
  EXPECT_EQ(copy->ushortValue, 54321);
  EXPECT_EQ(copy->count, -77);
  EXPECT_EQ(copy->ucount, 4000000000u);
  EXPECT_EQ(copy->big, source->big);
  EXPECT_EQ(copy->ubig, source->ubig);
  EXPECT_EQ(copy->ratio, 0.25f);
  // Exact comparison is right even for 1.0 / 3.0, because the stream carries the value's eight
  // bytes and no conversion to text or to a narrower type takes place.
  EXPECT_EQ(copy->precise, 1.0 / 3.0);
  EXPECT_EQ(Text(copy->title), "h\xC3\xA9llo");
  EXPECT_EQ(copy->rank, Rank::High);
  EXPECT_EQ(copy->tier, Tier::Second);
  ASSERT_NE(copy->cargo, nullptr);
  EXPECT_EQ(Text(copy->cargo->label), "crate");
  EXPECT_EQ(copy->cargo->weight, 12);
  EXPECT_EQ(copy->cargo->spot.y, 4);
  EXPECT_EQ(copy->spot.y, -9);
  // Values made only of floats or bytes have no padding, so comparing their memory is enough. Spot
  // does have padding and is compared by member instead.
  EXPECT_EQ(0, std::memcmp(&copy->v2, &source->v2, sizeof(source->v2)));
  EXPECT_EQ(0, std::memcmp(&copy->v3, &source->v3, sizeof(source->v3)));
  EXPECT_EQ(0, std::memcmp(&copy->v4, &source->v4, sizeof(source->v4)));
  EXPECT_EQ(0, std::memcmp(&copy->rotation, &source->rotation, sizeof(source->rotation)));
  EXPECT_EQ(0, std::memcmp(&copy->area, &source->area, sizeof(source->area)));
  EXPECT_EQ(0, std::memcmp(&copy->matrix, &source->matrix, sizeof(source->matrix)));
  EXPECT_EQ(0, std::memcmp(&copy->box, &source->box, sizeof(source->box)));
  EXPECT_EQ(0, std::memcmp(&copy->tint, &source->tint, sizeof(source->tint)));
  EXPECT_EQ(0, std::memcmp(&copy->packed, &source->packed, sizeof(source->packed)));
  EXPECT_EQ(reinterpret_cast<int32_t&>(copy->mask), 0x55);
  ASSERT_NE(copy->numbers, nullptr);
  EXPECT_EQ(std::vector<int32_t>(copy->numbers->begin(), copy->numbers->end()), (std::vector<int32_t>{1, -2, 3}));
  EXPECT_EQ(std::vector<bool>(copy->switches->begin(), copy->switches->end()),
            (std::vector<bool>{true, false, true, true, false}));
  EXPECT_EQ(std::vector<int16_t>(copy->shorts->begin(), copy->shorts->end()), (std::vector<int16_t>{7, 8, 9}));
  ASSERT_EQ(copy->names->Length(), 3);
  EXPECT_EQ(Text(copy->names->Data()[0]), "a");
  EXPECT_NE(copy->names->Data()[1], nullptr) << "a null string element reads back as an empty string";
  EXPECT_EQ(Text(copy->names->Data()[1]), "");
  EXPECT_EQ(Text(copy->names->Data()[2]), "ccc");
  ASSERT_EQ(copy->cargoArray->Length(), 2);
  EXPECT_EQ(Text(copy->cargoArray->Data()[0]->label), "one");
  ASSERT_EQ(copy->spots->Length(), 2);
  for (int i = 0; i < 2; ++i) {  // field by field: a Spot has padding bytes
    EXPECT_EQ(copy->spots->Data()[i].x, spots[i].x) << i;
    EXPECT_EQ(copy->spots->Data()[i].y, spots[i].y) << i;
  }
  EXPECT_EQ(0, std::memcmp(copy->path->Data(), source->path->Data(), 2 * sizeof(VeltoEngine::Vector3)));
  EXPECT_EQ(0, std::memcmp(copy->matrices->Data(), source->matrices->Data(), sizeof(VeltoEngine::Matrix4x4)));
  EXPECT_EQ(copy->ranks->Data()[1], Rank::High);
  ASSERT_NE(copy->weights, nullptr) << "a null list field receives a new list";
  // The count is what get_Count reports, so this checks the new list's size and not just its items
  // array; a list with filled items but a size of 0 would look empty to scripts.
  EXPECT_EQ(copy->weights->get_Count(), 3);
  EXPECT_EQ(copy->weights->get_Item(2), 3.5f);
  EXPECT_EQ(Text(copy->tags->get_Item(1)), "yz");
  ASSERT_EQ(copy->cargoList->get_Count(), 1);
  EXPECT_EQ(copy->cargoList->get_Item(0)->weight, 5);
  ASSERT_EQ(copy->spotList->get_Count(), 1);
  EXPECT_EQ(copy->spotList->get_Item(0).y, 6);
}

TEST_F(ManagedSerialization, EngineValuesHaveTheirNativeStreamOrder) {
  EveryFieldScript* script = RuntimeApi::New<EveryFieldScript>();
  float* matrix = reinterpret_cast<float*>(&script->matrix);
  // Element i holds the value i, so a streamed value names the memory slot it came from. The first
  // row is 0, 4, 8, 12 because neighbours within a row lie four slots apart in column-major
  // memory.
  for (int i = 0; i < 16; ++i) matrix[i] = float(i);
  script->packed = {1, 2, 3, 4};
  Bytes written = WriteFields(script);
  // The matrix follows the fixed-size prefix; find it by its first row 0, 4, 8, 12.
  std::vector<float> rowOrder = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  Bytes expected(reinterpret_cast<const uint8_t*>(rowOrder.data()),
                 reinterpret_cast<const uint8_t*>(rowOrder.data()) + 64);
  auto found = std::search(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_NE(found, written.end()) << "a column-major matrix is streamed row by row";
  // The four colour bytes must appear in the order in which they lie in memory; a stream that
  // treated the colour as one integer in another byte order would give 4, 3, 2, 1.
  const Bytes packed = {1, 2, 3, 4};
  EXPECT_NE(std::search(written.begin(), written.end(), packed.begin(), packed.end()), written.end());
}

// Scripts may hold on to an array, a list or an element object, so whether a read keeps it or
// replaces it is visible to them. The first read below meets matching lengths and keeps the
// objects; the second meets other lengths and replaces the storage.
TEST_F(ManagedSerialization, ReadingReusesArraysAndListsOfTheStoredLength) {
  EveryFieldScript* source = RuntimeApi::New<EveryFieldScript>();
  source->numbers = ArrayOf<int32_t>({4, 5, 6});
  source->weights = ListOf<float>({1, 2, 3});
  source->cargoArray = ArrayOf<Cargo*>({NewCargo("a", 1, 0), NewCargo("b", 2, 0)});
  Bytes written = WriteFields(source);

  EveryFieldScript* target = RuntimeApi::New<EveryFieldScript>();
  auto* sameLength = ArrayOf<int32_t>({0, 0, 0});
  target->numbers = sameLength;
  auto* list = ListOf<float>({9, 9, 9, 9, 9});
  // Five items are added, the capacity is raised to 8 and the size is then forced down to 3. The
  // list now matches the stored count of 3, while slots 3 and 4 still hold 9, which shows whether
  // the read writes past the size.
  list->set_Capacity(8);
  list->_size = 3;
  // The items array is noted only after set_Capacity, because raising the capacity gives the list
  // a new array; one noted earlier would make the comparison below fail.
  auto* items = list->_items;
  target->weights = list;
  Cargo* keptElement = NewCargo("old", 0, 0);
  // One element exists and one is null, so a single read covers both cases: slot 0 keeps its
  // object with new contents, and slot 1 gets a new object.
  target->cargoArray = ArrayOf<Cargo*>({keptElement, nullptr});
  ASSERT_TRUE(ReadFields(target, written));
  EXPECT_EQ(target->numbers, sameLength) << "an array of the stored length is overwritten in place";
  EXPECT_EQ(sameLength->Data()[2], 6);
  EXPECT_EQ(target->weights, list);
  EXPECT_EQ(list->_items, items) << "a list whose size is the stored count keeps its longer items array";
  EXPECT_EQ(items->Data()[3], 9.0f) << "items past the size keep their values";
  EXPECT_EQ(target->cargoArray->Data()[0], keptElement) << "existing element objects are filled again";
  EXPECT_EQ(Text(keptElement->label), "a");
  ASSERT_NE(target->cargoArray->Data()[1], nullptr) << "null elements receive new objects";

  // Both targets now differ from the stored count of 3: the array has length 1 and the list has
  // size 2. The list's items array still has room for 8, yet it is replaced, so it is the size
  // that decides and not the capacity.
  target->numbers = ArrayOf<int32_t>({1});
  list->_size = 2;
  ASSERT_TRUE(ReadFields(target, written));
  EXPECT_EQ(target->numbers->Length(), 3) << "another length gives a new array of exactly the stored length";
  EXPECT_NE(list->_items, items);
  // The new items array is exactly 3 long with no spare room, so the next Add on this list has to
  // grow it.
  EXPECT_EQ(list->_items->Length(), 3);
  EXPECT_EQ(list->_size, 3);
}

// The stream cannot tell null from empty: both are a count of 0. Equal output for the two objects
// proves that, and the checks after it show which null fields the write leaves alone and which it
// fills.
TEST_F(ManagedSerialization, NullAndEmptySequencesWriteACountOfZeroAndStayNull) {
  EveryFieldScript* empty = RuntimeApi::New<EveryFieldScript>();
  EveryFieldScript* withEmpty = RuntimeApi::New<EveryFieldScript>();
  withEmpty->numbers = ManagedArrayOf<int32_t>::New(0);
  // The empty initializer list gives a real list with no items, as opposed to the null list field
  // of the other object.
  withEmpty->weights = ListOf<float>({});
  EXPECT_EQ(WriteFields(empty), WriteFields(withEmpty));
  EXPECT_EQ(empty->numbers, nullptr);
  EXPECT_EQ(empty->weights, nullptr) << "the write kind never stores the list it reads through";
  EXPECT_NE(empty->cargo, nullptr) << "a null nested class field receives a new instance, also on write";
}

TEST_F(ManagedSerialization, TheSelectionRulesLeaveFieldsOut) {
  LogCapture log;
  SelectionScript* script = RuntimeApi::New<SelectionScript>();
  script->first = 1;
  script->hidden = 2;
  script->skipped = 3;
  script->wide = Wide::Near;
  script->last = 4;
  script->chain = RuntimeApi::New<Chain>();
  script->chain->value = 9;
  // An engine object's own type is a reference (12 bytes), not a nesting.
  EXPECT_EQ(WriteFields(script), Concat({Ints<int32_t>({1, 9, 0}), Ints<int64_t>({0}), Ints<int32_t>({4})}))
      << "private, not-serialized, static, non-serializable class, 64-bit enum and a nested class's own-type "
         "fields take no bytes";
  // The child would have the same class as its owner, so it is left out entirely. Unlike a null
  // nested field that is serialized, it gets no new instance from the write; otherwise each write
  // would lengthen the chain.
  EXPECT_EQ(script->chain->child, nullptr);
  // Most left-out fields vanish silently, but the enum is reported. The loop looks for its line
  // among whatever else was logged, so additional messages do not fail the test.
  bool enumReported = false;
  for (const std::string& line : log.Lines())
    enumReported |=
        line.find("Unsupported enum type 'TestGame.Wide' used for field 'wide' in class 'SelectionScript'") !=
        std::string::npos;
  EXPECT_TRUE(enumReported);

  LeafScript* leaf = RuntimeApi::New<LeafScript>();
  leaf->a = 1;
  leaf->b = 2;
  leaf->c = 3;
  // The three values come out as a, b, c in eight bytes each, 24 bytes in total. Moving a field to
  // another class of the hierarchy can therefore change the stream's order even if its name and
  // type stay the same.
  EXPECT_EQ(WriteFields(leaf), Ints<int64_t>({1, 2, 3})) << "base classes first; the engine bases add nothing";
}

// --- callbacks, the depth limit and refused counts -----------------------------------------------

TEST_F(ManagedSerialization, CallbacksRunOnceAroundTheirKind) {
  CallbackScript* script = RuntimeApi::New<CallbackScript>();
  script->value = 5;
  Bytes written = WriteFields(script);
  EXPECT_EQ(script->beforeCalls, 1);
  EXPECT_EQ(script->afterCalls, 0);
  // The counters are serialized fields themselves, so the stream records when the callback ran:
  // beforeCalls is already 1 in it. Had the callback run after the fields were written, the stream
  // would hold 5, 0, 0.
  EXPECT_EQ(written, Ints<int32_t>({5, 1, 0})) << "the callback runs before the fields are written";
  CallbackScript* copy = RuntimeApi::New<CallbackScript>();
  ASSERT_TRUE(ReadFields(copy, written));
  // This 1 is the value read from the stream and does not show that a callback ran on the copy.
  EXPECT_EQ(copy->beforeCalls, 1);
  // The stream holds 0 for this counter, so a callback run before the fields were read would have
  // been overwritten. Only one that runs after this field is read leaves 1, and a second run would
  // leave 2.
  EXPECT_EQ(copy->afterCalls, 1) << "after its last field, once";
}

TEST_F(ManagedSerialization, TheDepthLimitDropsDeepClassFieldsWithOneMessage) {
  // The capture starts before the list is built by hand and stays open over the write, since the
  // message count at the end covers the reports of both.
  LogCapture log;
  TransferCommandList list;
  TransferCommandBuildContext context{ClassOf<DeepScript>(), ClassOf<DeepScript>(), &GetCoreScriptingClasses(), 0,
                                      kTransferCommandsWrite};
  // The list is built directly, outside the class's cache, because depthReported is a member of
  // the list itself and can be checked here without a transfer.
  BuildTransferCommands(context, list, false);
  EXPECT_TRUE(list.depthReported);
  DeepScript* script = RuntimeApi::New<DeepScript>();
  Bytes written = WriteFields(script);
  // Depth1 .. Depth8 each write their value; Depth8's class and array fields are dropped.
  EXPECT_EQ(written, Bytes(8 * 4, 0));
  // The eight steps lead from the script through Depth1 to Depth8. Those objects exist because the
  // write filled the null class fields on its way down, and it stopped exactly where the limit
  // drops the next one.
  Depth8* deepest = script->next->next->next->next->next->next->next->next;
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->next, nullptr);
  int messages = 0;
  for (const std::string& line : log.Lines())
    messages += line.find("Serialization depth limit exceeded at 'TestGame::Depth8'") != std::string::npos;
  // The cache holds the binary read, binary write, type-tree, reference-remap and safe-read lists.
  EXPECT_EQ(messages, 1 + 5) << "once for the list built here, once for each list of the class's cache";
}

// A count comes from the stream, so it has to be held against the bytes left before memory is
// reserved for it. Each case damages one count and then checks that the read reports failure, that
// earlier fields were stored and that later ones were not.
TEST_F(ManagedSerialization, CountsBeyondTheBytesLeftStopTheRead) {
  // A valid stream with markers that locate the counts of "title", "numbers" and "cargoArray".
  EveryFieldScript* source = RuntimeApi::New<EveryFieldScript>();
  source->title = MakeManagedString("TTTT");
  source->numbers = ArrayOf<int32_t>({0x5A5A5A5A});
  source->cargoArray = ArrayOf<Cargo*>({NewCargo("QQQQ", 0, 0)});
  const Bytes valid = WriteFields(source);
  auto find = [&valid](const Bytes& marker) {
    auto found = std::search(valid.begin(), valid.end(), marker.begin(), marker.end());
    EXPECT_NE(found, valid.end());
    return size_t(found - valid.begin());
  };
  // Each marker is a count followed by contents that stand out, so the position found is that of
  // the count itself. For cargoArray it is the array count 1, then the first label's length 4 and
  // its letters.
  const size_t titleAt = find(Concat({Ints<int32_t>({4}), Bytes{'T', 'T', 'T', 'T'}}));
  const size_t numbersAt = find(Concat({Ints<int32_t>({1, 0x5A5A5A5A})}));
  const size_t cargoAt = find(Concat({Ints<int32_t>({1, 4}), Bytes{'Q', 'Q', 'Q', 'Q'}}));
  // Keeps the valid bytes up to the count, puts the given count in place of the old one and adds
  // 64 zero bytes. There is thus data left to read, just far less than the count asks for: a
  // string of 1000 bytes has 64 to draw on.
  auto withCountAt = [&valid](size_t at, uint32_t count) {
    Bytes bytes(valid.begin(), valid.begin() + at);
    Bytes raw = Ints<uint32_t>({count});
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    bytes.insert(bytes.end(), 64, 0);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes stream;
    bool titleRead;
    bool numbersRead;
  };
  // The two flags follow from field order: title is read first, then numbers, then cargoArray. A
  // bad title length leaves all three null, a bad numbers count leaves the title read, and a bad
  // cargoArray count leaves both earlier fields read.
  const Case cases[] = {
      {"a string longer than the data", withCountAt(titleAt, 1000), false, false},
      {"a string length of 0xFFFFFFFF", withCountAt(titleAt, 0xFFFFFFFFu), false, false},
      {"an int array count beyond the data", withCountAt(numbersAt, 1u << 30), true, false},
      {"a nested-class array count of 0xFFFFFFFF, which is not the missing-array marker",
       withCountAt(cargoAt, 0xFFFFFFFFu), true, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EveryFieldScript* target = RuntimeApi::New<EveryFieldScript>();
    EXPECT_FALSE(ReadFields(target, c.stream)) << c.what;
    EXPECT_EQ(target->title != nullptr, c.titleRead) << c.what;
    EXPECT_EQ(target->numbers != nullptr, c.numbersRead) << c.what;
    EXPECT_EQ(target->cargoArray, nullptr) << c.what;
    EXPECT_EQ(target->weights, nullptr) << c.what << ": later fields are not read";
    EXPECT_FALSE(log.Lines().empty()) << c.what;
  }

  LogCapture quiet;
  EveryFieldScript* target = RuntimeApi::New<EveryFieldScript>();
  // Unlike a count that is too large, a stream that ends four bytes early is accepted. A true
  // result therefore does not prove that the stream was complete; a caller who needs to know must
  // compare the consumed bytes with the size.
  EXPECT_TRUE(ReadFields(target, Bytes(valid.begin(), valid.end() - 4)))
      << "a read past the end yields zeros, which are accepted";
}

// --- the type tree, the shared cache and object references ---------------------------------------

TEST_F(ManagedSerialization, TheTypeTreeDescribesTheFields) {
  EveryFieldScript* instance = nullptr;
  GameBehaviour* behaviour = NewBehaviour(&instance);
  TypeTree tree(kMemTypeTree);
  BuildTypeTreeForObject(*behaviour, tree, 0);
  struct Node {
    const char* path;
    const char* type;
    int32_t byteSize;
    TransferMetaFlags flagsSet;
    int16_t version;
  };
  // A byte size of -1 marks a node of variable length, which here means strings, arrays and
  // whatever contains them. The fixed size of a struct is the sum of its streamed members: Spot
  // gives 4 + 2 = 6, without the padding it has in memory.
  const Node nodes[] = {
      {"m_Script", "PPtr<GameScript>", 12, 0, 1},
      {"flag", "UInt8", 1, 0x900 | kMetaAlignBytes, 1},
      {"letter", "UInt16", 2, 0x2000800 | kMetaAlignBytes, 1},
      {"count", "int", 4, 0x800, 1},
      {"ubig", "UInt64", 8, 0x800, 1},
      {"title", "string", -1, 0x800, 1},
      {"title.Array", "Array", -1, 0x801 | kMetaAlignBytes, 1},
      {"rank", "int", 4, 0x800, 1},
      {"tier", "UInt8", 1, 0x800 | kMetaAlignBytes, 1},
      {"cargo", "Cargo", -1, 0x800, 1},
      {"cargo.spot", "Spot", 6, 0x800, 1},
      {"spot.y", "SInt16", 2, 0x800 | kMetaAlignBytes, 1},
      {"v3", "Vector3f", 12, 0x200800, 1},
      {"area", "Rectf", 16, 0x800, 2},
      {"matrix.e01", "float", 4, 0x800, 1},
      {"box.m_Extent", "Vector3f", 12, 0x200800, 1},
      {"tint.a", "float", 4, 0x801, 1},
      {"packed", "ColorRGBA", 4, 0x800, 2},
      {"mask", "BitField", 4, 0x800, 2},
      {"buddy", "PPtr<$GameBehaviour>", 12, 0x800, 1},
      {"numbers", "vector", -1, 0x800, 1},
      {"numbers.Array.data", "int", 4, 0x800, 1},
      {"switches", "vector", -1, 0x900 | kMetaAlignBytes, 1},
      {"switches.Array", "Array", -1, 0x900 | kMetaAlignBytes, 1},
      {"shorts", "vector", -1, 0x800 | kMetaAlignBytes, 1},
      {"names.Array.data", "string", -1, 0x800, 1},
      {"cargoArray", "Cargo", -1, 0x800, 1},
      {"cargoArray.Array.data", "Generic Type", -1, 0x800, 1},
      {"cargoArray.Array.data.label", "string", -1, 0x800, 1},
      {"buddies.Array.data", "PPtr<$GameBehaviour>", 12, 0x800, 1},
      {"weights.Array.data", "float", 4, 0x800, 1},
      {"cargoList.Array.data.spot.x", "int", 4, 0x800, 1},
  };
  for (const Node& expected : nodes) {
    TypeTreeIterator node = tree.Root().FindPath(expected.path);
    // A missing node ends the test here, because the checks below would otherwise read from a node
    // that does not exist.
    ASSERT_TRUE(node) << expected.path;
    EXPECT_STREQ(node.GetTypeName(), expected.type) << expected.path;
    EXPECT_EQ(node.Node().m_ByteSize, expected.byteSize) << expected.path;
    // Only the listed flags are required; further flags on the node do not fail the test. A row
    // therefore cannot show that a flag is absent, which needs a check of its own like the one
    // after the loop.
    EXPECT_EQ(node.Node().m_MetaFlag & expected.flagsSet, expected.flagsSet) << expected.path;
    EXPECT_EQ(node.Node().m_Version, expected.version) << expected.path;
  }
  EXPECT_FALSE(tree.Root().FindPath("shorts.Array").Node().m_MetaFlag & kMetaAlignBytes)
      << "only byte arrays align inside";
  // Managed fields point into the instance, the secondary block.
  int32_t countOffset = tree.Root().FindPath("count").GetByteOffset();
  // The top bit marks the secondary block and the remaining bits are the offset within the managed
  // instance. The script reference below is a member of the native behaviour, so its offset comes
  // without that bit.
  EXPECT_EQ(countOffset, int32_t(0x80000000u | OffsetOf(&EveryFieldScript::count)));
  EXPECT_EQ(tree.Root().FindPath("m_Script").GetByteOffset(), int32_t(OffsetOf(&GameBehaviour::m_Script)));

  // Two behaviours of one script describe equal trees; another script differs.
  EveryFieldScript* other = nullptr;
  GameBehaviour* twin = NewBehaviour(&other);
  TypeTree twinTree(kMemTypeTree);
  BuildTypeTreeForObject(*twin, twinTree, 0);
  EXPECT_TRUE(TypeTreesEqual(tree.Root(), twinTree.Root()));
  GoldenScript* golden = nullptr;
  GameBehaviour* stranger = NewBehaviour(&golden);
  TypeTree strangerTree(kMemTypeTree);
  BuildTypeTreeForObject(*stranger, strangerTree, 0);
  EXPECT_FALSE(TypeTreesEqual(tree.Root(), strangerTree.Root()));
  // The comparison is asked for because the two behaviours have different script classes, although
  // both are of the same native class. Going by the native class alone would let the fields of one
  // script be copied into the other.
  EXPECT_TRUE(behaviour->NeedsTypeTreeComparison(*stranger));
  EXPECT_FALSE(CopySerializedObject(*behaviour, *stranger)) << "scripts of different layouts are not copied";
}

TEST_F(ManagedSerialization, ThreadsAskingAtOnceShareOnePublishedCache) {
  // A class no other case transfers, so that its cache is built here, by the racing threads.
  ScriptTransferCacheRecord* record = RecordOf<MiddleScript>();
  const TransferCommandList* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes to its own element of `seen`, so the results need no lock. The array
  // outlives the threads because they are joined in this same function.
  for (const TransferCommandList*& slot : seen) {
    threads.emplace_back([record, &slot] {
      // A thread the test creates is unknown to the scripting runtime, so it attaches before
      // asking for the commands, which may build them from reflected classes, and detaches before
      // it ends.
      AttachCurrentThreadToScripting(GetScriptingDomain());
      slot = GetCachedTransferCommands(record, kTransferCommandsWrite);
      DetachCurrentThreadFromScripting();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  // Equal pointers, not merely equal contents, are required: a thread that built its own copy must
  // end up with the published one, or lists held by different threads would diverge.
  for (const TransferCommandList* list : seen) EXPECT_EQ(list, seen[0]);
  EXPECT_EQ(GetCachedTransferCommands(record, kTransferCommandsReadSwapped), nullptr) << "a kind the cache lacks";
  EXPECT_EQ(GetCachedTransferCommands(nullptr, kTransferCommandsWrite), nullptr);
}

TEST_F(ManagedSerialization, ObjectReferencesRoundTripAsInstanceIDs) {
  EveryFieldScript* targetInstance = nullptr;
  GameBehaviour* target = NewBehaviour(&targetInstance);
  EveryFieldScript* source = RuntimeApi::New<EveryFieldScript>();
  source->buddy = targetInstance;
  source->buddies = ArrayOf<VeltoEngine::GameBehaviour*>({targetInstance, nullptr});
  Bytes written = WriteFields(source);
  // A reference takes 12 bytes: the behaviour's instance id in 4, then 8 zero bytes. The id is the
  // native object's, although the field holds the managed instance.
  const Bytes reference = Concat({Ints<int32_t>({target->GetInstanceID()}), Ints<int64_t>({0})});
  EXPECT_NE(std::search(written.begin(), written.end(), reference.begin(), reference.end()), written.end());
  EveryFieldScript* copy = RuntimeApi::New<EveryFieldScript>();
  ASSERT_TRUE(ReadFields(copy, written));
  EXPECT_EQ(copy->buddy, targetInstance) << "the behaviour's managed instance is its managed object";
  // A null reference still takes its slot in the array, so the length stays 2 and the null returns
  // at index 1.
  ASSERT_EQ(copy->buddies->Length(), 2);
  EXPECT_EQ(copy->buddies->Data()[0], targetInstance);
  EXPECT_EQ(copy->buddies->Data()[1], nullptr);
}

// --- serialized files ----------------------------------------------------------------------------

namespace {

// The binder is a plain function pointer and cannot carry state, so the class to bind is handed
// over through this variable. It has to be set before a load begins.
ScriptingClassPtr g_BoundScriptClass = nullptr;

void BindTestScript(Object& behaviour, int32_t, Object*) {
  // The object is not registered yet, so only its virtual class id tells what it is.
  if (IsDerivedFrom(behaviour.GetClassID(), kGameBehaviourClassID))
    static_cast<GameBehaviour&>(behaviour).SetScriptClass(g_BoundScriptClass);
}

// Adds scratch files, the persistent manager and the script binder to the class world. The binder
// gives a behaviour its script class during loading; without it, the loader would not know from
// this test which managed fields follow in the stream.
class ManagedSerializationFiles : public ManagedSerialization {
 protected:
  void SetUp() override {
    ManagedSerialization::SetUp();
    m_Files.SetUp();
    CreatePersistentManager();
    SetBehaviourScriptBinder(&BindTestScript);
  }
  void TearDown() override {
    // The binder goes first, so later steps cannot bind a script class. Queued objects are then
    // integrated while their classes exist, and the objects are destroyed before the manager that
    // loaded them; the files go last, when the manager no longer needs them.
    SetBehaviourScriptBinder(nullptr);
    GetPersistentManager()->IntegrateAllQueued();
    ManagedSerialization::TearDown();
    DestroyPersistentManager();
    m_Files.TearDown();
  }
  // FilesTest is a test fixture itself, and is used here as a member to borrow its scratch
  // directory. The empty TestBody makes it possible to create one, and the using declarations open
  // its members to the fixture around it.
  struct Scratch : FilesTest {
    void TestBody() override {}
    using FilesTest::Path;
    using FilesTest::SetUp;
    using FilesTest::TearDown;
  } m_Files;
};

}  // namespace

TEST_F(ManagedSerializationFiles, ScriptBehavioursLoadTheirFieldsThroughThePersistentManager) {
  EveryFieldScript* first = nullptr;
  GameBehaviour* firstBehaviour = NewBehaviour(&first);
  EveryFieldScript* second = nullptr;
  GameBehaviour* secondBehaviour = NewBehaviour(&second);
  first->count = 41;
  first->title = MakeManagedString("first");
  first->cargo = NewCargo("hold", 3, 2);
  first->weights = ListOf<float>({0.5f});
  // The first behaviour points at the second, so the file contains a reference between two of its
  // own rows, and the load has to turn it back into a managed instance.
  first->buddy = second;
  second->count = 42;
  constexpr int32_t kScriptID = 424242;
  for (GameBehaviour* behaviour : {firstBehaviour, secondBehaviour}) {
    // Both behaviours name the same script id, and no object with that id is created here: the id
    // only needs a place to map to when the rows are written.
    behaviour->m_Script.SetInstanceID(kScriptID);
    behaviour->m_Name = "script behaviour";
  }

  ObjectPlaces places;
  // Every id the rows refer to needs a place before they are written. The script maps to local id
  // 77, the same one the script type below uses, and the behaviours map to 1 and 2, matching the
  // ids of their rows.
  places.MapInstanceID(kScriptID, 0, 77);
  places.Map(*firstBehaviour, 0, 1);
  places.Map(*secondBehaviour, 0, 2);
  SerializedFileWriter writer;
  // Both rows share this one script type, as both behaviours have the same script class and thus
  // the same layout.
  int16_t script = writer.AddScriptType(0, 77);
  AddObjectRow(writer, 1, *firstBehaviour, places, script);
  AddObjectRow(writer, 2, *secondBehaviour, places, script);
  std::string path = m_Files.Path("scripts.assets");
  ASSERT_TRUE(writer.WriteToFile(path));

  g_BoundScriptClass = ClassOf<EveryFieldScript>();
  LogCapture log;
  PersistentManager& manager = *GetPersistentManager();
  int32_t secondID = manager.InstanceIDFromPathAndLocalID(path, 2);
  // Dereferencing the id is what loads the object from the file. The two behaviours that were
  // written still exist under their own ids, so the loaded ones are fetched through the path and
  // their local ids.
  auto* loadedSecond = dynamic_object_cast<GameBehaviour>(PPtrDereference(secondID));
  ASSERT_NE(loadedSecond, nullptr);
  auto* loadedFirst =
      dynamic_object_cast<GameBehaviour>(PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, 1)));
  ASSERT_NE(loadedFirst, nullptr);
  // A clean load logs nothing, so each captured line becomes a failure that shows its own text.
  for (const std::string& line : log.Lines()) ADD_FAILURE() << line;
  auto* firstCopy = static_cast<EveryFieldScript*>(loadedFirst->GetInstance());
  ASSERT_NE(firstCopy, nullptr);
  EXPECT_EQ(firstCopy->count, 41);
  EXPECT_EQ(Text(firstCopy->title), "first");
  ASSERT_NE(firstCopy->cargo, nullptr);
  EXPECT_EQ(Text(firstCopy->cargo->label), "hold");
  ASSERT_NE(firstCopy->weights, nullptr);
  EXPECT_EQ(firstCopy->weights->get_Item(0), 0.5f);
  // The reference leads to the loaded second behaviour's instance and not to `second`, which is
  // still alive: it was stored by place in the file, not by the id it had when written.
  EXPECT_EQ(firstCopy->buddy, loadedSecond->GetInstance()) << "a reference inside the file resolves";
  EXPECT_EQ(static_cast<EveryFieldScript*>(loadedSecond->GetInstance())->count, 42);
  EXPECT_EQ(std::string(loadedFirst->m_Name.c_str()), "script behaviour");
  g_BoundScriptClass = nullptr;
}
