// Managed fields read from data stored with another layout (safe read through the stored type
// tree), from data of the other byte order (swapped read), and visited for their object
// references (remap).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Scripting/Serialization/LayoutScripts.h"
#include "tests/Runtime/Scripting/Serialization/ManagedSerializationTestSupport.h"

using namespace TestGame;

namespace {

// Writes a whole object, its native fields included, in the plain binary form. The bytes are
// copied after End, once the cached writer has handed everything to the buffer.
Bytes WriteObject(Object& object) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(0);
  transfer.GetCache().Init(&writer);
  object.TransferWrite(transfer);
  transfer.GetCache().End();
  return Bytes(buffer.begin(), buffer.end());
}

// The tree must describe exactly these bytes, so callers build both from the same object. Fields
// of the object that the tree does not match are handled by the safe read and are not an error
// here.
void SafeReadObject(Object& object, const TypeTree& stored, const Bytes& bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(stored, &reader, 0, buffer.size(), 0);
  object.TransferSafeRead(transfer);
  transfer.FinishReading();
}

// Reads the managed fields alone, so the bytes must start at the first field, without the native
// part that WriteObject puts in front. The result tells whether the transfer accepted the object.
template <class T>
bool ReadFieldsSwapped(T* object, const Bytes& bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  SwappedBinaryReadTransfer transfer(0, kMemDefault);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  bool accepted = TransferScriptingObjectReadSwapped(transfer, object, ClassOf<T>());
  transfer.GetCache().End();
  return accepted;
}

/// Big-endian bytes of the values, each in its own width.
template <class T>
Bytes BigEndian(std::initializer_list<T> values) {
  Bytes bytes;
  for (T value : values) {
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    // Copies from the last byte to the first, which turns the values of a little-endian machine
    // into big-endian ones: an int 2 becomes 00 00 00 02. The test runs before the decrement, so
    // the unsigned index ends cleanly at byte 0.
    for (size_t i = sizeof(T); i-- > 0;) bytes.push_back(raw[i]);
  }
  return bytes;
}

/// Maps instance ids through a table and records what it was asked.
class TableFunctor : public GenerateIDFunctor {
 public:
  std::map<int32_t, int32_t> table;
  std::vector<std::pair<int32_t, TransferMetaFlags>> asked;
  // Records the question before answering it, so the list keeps the order of the visit and
  // repeated ids. An id missing from the table is returned unchanged, and a mapped id is not
  // looked up a second time.
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags flags) override {
    asked.emplace_back(instanceID, flags);
    auto found = table.find(instanceID);
    return found == table.end() ? instanceID : found->second;
  }
};

}  // namespace

// --- safe read -----------------------------------------------------------------------------------

/// The standard conversions for one case (the persistent manager registers them in the player).
class SafeReadConversionsScope {
 public:
  // The converters live in a shared registry. The scope fills it when it is empty and remembers
  // having done so, so the destructor clears nothing that others had registered before.
  SafeReadConversionsScope() : m_HadNone(GetSafeReadConverterCount() == 0) {
    if (m_HadNone) RegisterSafeReadConversions();
  }
  ~SafeReadConversionsScope() {
    if (m_HadNone) ClearSafeReadConverters();
  }
  // A copy would carry the same flag and clear the registry a second time, possibly while the
  // first scope still needs it.
  SafeReadConversionsScope(const SafeReadConversionsScope&) = delete;
  SafeReadConversionsScope& operator=(const SafeReadConversionsScope&) = delete;

 private:
  bool m_HadNone;
};

TEST_F(ManagedSerialization, ChangedFieldsLoadThroughTheStoredTypeTree) {
  // Has to live until the safe read is done, because the read looks the converters up in the
  // registry.
  SafeReadConversionsScope conversions;
  StoredLayoutScript* stored = nullptr;
  GameBehaviour* storedBehaviour = NewBehaviour(&stored);
  GoldenScript* buddyInstance = nullptr;
  GameBehaviour* buddy = NewBehaviour(&buddyInstance);
  // Field names such as intToFloat give the stored type first and then the type that
  // ChangedLayoutScript declares.
  stored->intToFloat = 7;
  stored->intToLong = -9;
  stored->longToInt = 5;
  stored->floatToDouble = 0.5f;
  stored->floatToInt = 2.5f;
  stored->oldCount = 42;
  stored->tint = {0.1f, 0.2f, 0.3f, 0.4f};
  stored->packed = {1, 2, 3, 4};
  stored->titleAsInt = 12;
  stored->note = MakeManagedString("kept");
  stored->path = ArrayOf<VeltoEngine::Vector3>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  stored->cargo = ArrayOf<Cargo*>({NewCargo("a", 1, 10), NewCargo("b", 2, 20), NewCargo("c", 3, 30)});
  stored->numbers = ArrayOf<int32_t>({4, 5});
  stored->dropped = 1.0f;
  stored->buddy = buddyInstance;
  TypeTree tree(kMemTypeTree);
  // The tree and the bytes come from the same object with no change in between, so the layout fits
  // the data.
  BuildTypeTreeForObject(*storedBehaviour, tree, 0);
  Bytes bytes = WriteObject(*storedBehaviour);

  ChangedLayoutScript* changed = nullptr;
  GameBehaviour* changedBehaviour = NewBehaviour(&changed);
  // The values preset here tell a field that was left alone from one that was read as zero. The
  // fields checked for their old value, such as longToInt and added, rely on this.
  changed->longToInt = -1;
  changed->tint = {9, 9, 9, 9};
  changed->packed = {0.5f, 0.5f, 0.5f, 0.5f};
  changed->added = 77;
  // Five elements against three stored ones force a new array, while the cargo below has the
  // stored count and can be reused.
  changed->path = ArrayOf<VeltoEngine::Vector3>({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  Cargo* existing[3] = {NewCargo("x", 0, 0), NewCargo("y", 0, 0), NewCargo("z", 0, 0)};
  changed->cargo = ArrayOf<Cargo*>({existing[0], existing[1], existing[2]});
  // The array and its three objects are remembered by address, to tell an update in place from a
  // replacement with equal contents.
  ManagedArrayOf<Cargo*>* cargoArray = changed->cargo;
  SafeReadObject(*changedBehaviour, tree, bytes);

  EXPECT_EQ(changed->intToFloat, 7.0f) << "int converts to float";
  EXPECT_EQ(changed->intToLong, -9) << "int converts to SInt64";
  EXPECT_EQ(changed->longToInt, -1) << "SInt64 converts to nothing";
  EXPECT_EQ(changed->floatToDouble, 0.5);
  // This field was not preset, so 0 means that the stored 2.5 did not arrive, not even cut to 2.
  EXPECT_EQ(changed->floatToInt, 0) << "float converts to no integer type";
  EXPECT_EQ(changed->count, 42) << "found under its former name";
  EXPECT_EQ(changed->tint.r, 9) << "a stored Color does not become a Color32";
  EXPECT_EQ(changed->packed.r, 0.5f) << "nor a stored Color32 a Color";
  // A string differs from the numbers here: a failed match empties it, while a failed number
  // conversion keeps the old value.
  EXPECT_EQ(Text(changed->titleAsInt), "") << "a string stored under another type becomes empty";
  EXPECT_EQ(Text(changed->note), "kept");
  ASSERT_NE(changed->path, nullptr);
  ASSERT_EQ(changed->path->Length(), 3) << "three stored vectors replace the array of five";
  EXPECT_EQ(changed->path->Data()[2].z, 9);
  EXPECT_EQ(changed->cargo, cargoArray) << "three stored elements update the three objects in place";
  EXPECT_EQ(changed->cargo->Data()[1], existing[1]);
  EXPECT_EQ(Text(existing[1]->label), "b");
  EXPECT_EQ(existing[2]->spot.x, 30);
  ASSERT_NE(changed->numbers, nullptr) << "an int array read into a list";
  EXPECT_EQ(changed->numbers->get_Count(), 2);
  EXPECT_EQ(changed->numbers->get_Item(1), 5);
  // Lists and arrays differ when nothing was stored for them: the null list is created, and the
  // null array two lines down is not.
  ASSERT_NE(changed->addedList, nullptr) << "a null list without stored data gets a new empty list";
  EXPECT_EQ(changed->addedList->get_Count(), 0);
  EXPECT_EQ(changed->addedArray, nullptr) << "a null array without stored data stays null";
  EXPECT_EQ(changed->added, 77) << "a field not stored keeps its value";
  EXPECT_EQ(changed->buddy, buddyInstance);
  (void)buddy;
}

TEST_F(ManagedSerialization, TheSafeReadOfTheSameLayoutReadsEveryField) {
  // No conversions are registered by this test, since equal types on both sides need no converter.
  GoldenScript* source = nullptr;
  GameBehaviour* sourceBehaviour = NewBehaviour(&source);
  source->flag = true;
  source->count = -5;
  source->title = MakeManagedString("same");
  source->small = 9;
  TypeTree tree(kMemTypeTree);
  BuildTypeTreeForObject(*sourceBehaviour, tree, 0);
  Bytes bytes = WriteObject(*sourceBehaviour);
  GoldenScript* copy = nullptr;
  GameBehaviour* copyBehaviour = NewBehaviour(&copy);
  SafeReadObject(*copyBehaviour, tree, bytes);
  EXPECT_TRUE(copy->flag);
  EXPECT_EQ(copy->count, -5);
  EXPECT_EQ(Text(copy->title), "same");
  EXPECT_EQ(copy->small, 9);
}

TEST_F(ManagedSerialization, StoredBoolBytesOtherThanZeroAndOneReadAsTrue) {
  // A damaged file's bool bytes (2, 255) are held to what a managed bool holds, 1, on the
  // plain read and on the read through the stored type tree; 0 stays false.
  SafeReadConversionsScope conversions;
  SwitchesScript* source = nullptr;
  GameBehaviour* sourceBehaviour = NewBehaviour(&source);
  source->flag = true;
  source->switches = ArrayOf<bool>({true, false, true});
  TypeTree tree(kMemTypeTree);
  BuildTypeTreeForObject(*sourceBehaviour, tree, 0);
  // The fields end both streams: flag, its padding, the count, the three switches, padding.
  const Bytes tail = {0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x01, 0x00, 0x01, 0};
  // Takes the bytes by value, so the caller's data stays intact. Comparing the tail first proves
  // that the offsets hit the right bytes: 0 is the flag, 8 and 10 are the first and third switch.
  // The second switch, at 9, stays 0.
  auto damage = [&](Bytes bytes) {
    EXPECT_GE(bytes.size(), tail.size());
    const size_t at = bytes.size() - tail.size();
    EXPECT_EQ(Bytes(bytes.begin() + long(at), bytes.end()), tail);
    bytes[at] = 0x02;
    bytes[at + 8] = 0xFF;
    bytes[at + 10] = 0x02;
    return bytes;
  };
  // Reads the byte through memcpy, because a bool that holds 2 or 255 can still compare as true
  // and would hide what is really stored.
  auto raw = [](const bool& value) {
    uint8_t byte = 0;
    std::memcpy(&byte, &value, 1);
    return int(byte);
  };
  enum class Road { kPlain, kStoredTypeTree };
  for (Road road : {Road::kPlain, Road::kStoredTypeTree}) {
    SCOPED_TRACE(int(road));
    SwitchesScript* copy = nullptr;
    GameBehaviour* copyBehaviour = NewBehaviour(&copy);
    // The plain road reads the fields alone, while the other reads the whole object through the
    // tree, so each gets bytes written in its own form.
    if (road == Road::kPlain)
      EXPECT_TRUE(ReadFields(copy, damage(WriteFields(source))));
    else
      SafeReadObject(*copyBehaviour, tree, damage(WriteObject(*sourceBehaviour)));
    EXPECT_EQ(raw(copy->flag), 1);
    ASSERT_NE(copy->switches, nullptr);
    ASSERT_EQ(copy->switches->Length(), 3);
    EXPECT_EQ(raw((*copy->switches)[0]), 1);
    EXPECT_EQ(raw((*copy->switches)[1]), 0);
    EXPECT_EQ(raw((*copy->switches)[2]), 1);
  }
}

// --- byte-swapped read ---------------------------------------------------------------------------

TEST_F(ManagedSerialization, BigEndianDataLoadsWithEveryValueReversed) {
  // bool (aligned), int, string, byte: the golden layout in the other byte order.
  const Bytes golden = Concat({Bytes{1, 0, 0, 0}, BigEndian<int32_t>({-2}), BigEndian<int32_t>({3}),
                               Bytes{'x', 'y', 'z', 0}, Bytes{7, 0, 0, 0}});
  // The string's characters and the single bytes are not reversed; the count in front of the
  // string is. Padding fills each of these fields up to a multiple of four bytes.
  GoldenScript* script = RuntimeApi::New<GoldenScript>();
  ASSERT_TRUE(ReadFieldsSwapped(script, golden));
  EXPECT_TRUE(script->flag);
  EXPECT_EQ(script->count, -2);
  EXPECT_EQ(Text(script->title), "xyz");
  EXPECT_EQ(script->small, 7);

  GoldenScript* targetInstance = nullptr;
  GameBehaviour* target = NewBehaviour(&targetInstance);
  Bytes matrix;
  // The stream holds the matrix row by row, so element 1 is row 0, column 1. Memory holds it
  // column by column, so the same value is checked at index 1 * 4 + 0 = 4.
  for (int i = 0; i < 16; ++i) matrix = Concat({matrix, BigEndian<float>({i == 1 ? 5.0f : 0.0f})});  // e01 = 5
  // The bytes carry no names, so their order must follow the order of the fields in SwapScript.
  // Adding or moving a field there means changing this list too.
  const Bytes bytes = Concat({
      Bytes{1, 2, 3, 4},                                                       // Color32: bytes keep their order
      BigEndian<double>({1.0}),                                                // double
      BigEndian<int32_t>({2}), BigEndian<int32_t>({1, 2}),                     // int[]
      BigEndian<float>({1.5f, -2.0f, 3.0f}),                                   // Vector3
      BigEndian<uint64_t>({0x0102030405060708ull}),                            // ulong
      BigEndian<int32_t>({3}), Bytes{1, 0, 1, 0},                              // bool[], aligned
      matrix,                                                                  // Matrix4x4, row by row
      BigEndian<int32_t>({2}), BigEndian<int16_t>({-2, 3}),                    // List<short>
      BigEndian<int32_t>({target->GetInstanceID()}), BigEndian<int64_t>({0}),  // reference
  });
  SwapScript* swapped = RuntimeApi::New<SwapScript>();
  ASSERT_TRUE(ReadFieldsSwapped(swapped, bytes));
  EXPECT_EQ(swapped->packed.r, 1);
  EXPECT_EQ(swapped->packed.a, 4);
  EXPECT_EQ(swapped->precise, 1.0);
  ASSERT_NE(swapped->numbers, nullptr);
  ASSERT_EQ(swapped->numbers->Length(), 2);
  EXPECT_EQ(swapped->numbers->Data()[1], 2);
  EXPECT_EQ(swapped->v.x, 1.5f);
  EXPECT_EQ(swapped->v.y, -2.0f);
  EXPECT_EQ(swapped->ubig, 0x0102030405060708ull);
  ASSERT_EQ(swapped->switches->Length(), 3);
  EXPECT_TRUE(swapped->switches->Data()[2]);
  EXPECT_EQ(reinterpret_cast<float*>(&swapped->matrix)[4], 5.0f) << "e01 lies at column 1, row 0";
  ASSERT_NE(swapped->shorts, nullptr);
  EXPECT_EQ(swapped->shorts->get_Item(0), -2);
  EXPECT_EQ(swapped->shorts->get_Item(1), 3);
  // The id is turned back from big-endian before the lookup; otherwise it would not lead to the
  // target.
  EXPECT_EQ(swapped->buddy, targetInstance);

  EXPECT_EQ(GetCachedTransferCommands(RecordOf<SwapScript>(), kTransferCommandsReadSwapped), nullptr)
      << "the swapped list is built for each read, not kept";
}

TEST_F(ManagedSerialization, TheBehavioursSwappedSlotReadsItsManagedFields) {
  GoldenScript* script = nullptr;
  GameBehaviour* behaviour = NewBehaviour(&script);
  // The behaviour's own fields hold only zeros and single bytes here, so their little-endian
  // bytes serve as big-endian ones; the managed fields (16 bytes here) follow in the other order.
  Bytes own = WriteObject(*behaviour);
  // The 16 bytes cut off are the managed fields: the flag with padding 4, the count 4, the length
  // of an empty string 4, and the byte with padding 4. A change to the fields of GoldenScript
  // changes this number.
  own.resize(own.size() - 16);
  const Bytes bytes =
      Concat({own, Bytes{1, 0, 0, 0}, BigEndian<int32_t>({9}), BigEndian<int32_t>({0}), Bytes{3, 0, 0, 0}});
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  SwappedBinaryReadTransfer transfer(0, kMemDefault);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  behaviour->TransferReadSwapped(transfer);
  // End gives the position reached, so the native and the managed part together used up exactly
  // the whole input.
  EXPECT_EQ(transfer.GetCache().End(), bytes.size());
  EXPECT_TRUE(script->flag);
  EXPECT_EQ(script->count, 9);
  EXPECT_EQ(script->small, 3);
}

// --- object-reference remap ----------------------------------------------------------------------

TEST_F(ManagedSerialization, RemapVisitsAndRewritesEveryReferenceOfTheFields) {
  ReferenceScript* script = nullptr;
  GameBehaviour* behaviour = NewBehaviour(&script);
  GoldenScript* a = nullptr;
  GoldenScript* b = nullptr;
  GameBehaviour* first = NewBehaviour(&a);
  GameBehaviour* second = NewBehaviour(&b);
  // The references sit in a single field, an array, a list, a nested class and an array of nested
  // classes, so each kind of container is visited.
  script->one = a;
  script->many = ArrayOf<VeltoEngine::GameBehaviour*>({a, nullptr, b});
  script->listed = ListOf<VeltoEngine::GameBehaviour*>({b});
  script->holder = RuntimeApi::New<ReferenceHolder>();
  script->holder->target = a;
  script->holders = ArrayOf<ReferenceHolder*>({RuntimeApi::New<ReferenceHolder>()});
  script->holders->Data()[0]->target = b;

  const int32_t idA = first->GetInstanceID();
  const int32_t idB = second->GetInstanceID();
  TableFunctor functor;
  // The first id maps to the second, and the second to 0. Each answer is used as it is, so a
  // reference to a becomes b and is not followed on to null.
  functor.table = {{idA, idB}, {idB, 0}};
  PPtrRemapTransfer transfer(0, true);
  transfer.SetGenerateIDFunctor(&functor);
  TransferScriptingObjectRemapPPtrs(transfer, script, ClassOf<ReferenceScript>(), RecordOf<ReferenceScript>());

  std::vector<int32_t> asked;
  for (auto& [id, flags] : functor.asked) {
    asked.push_back(id);
    EXPECT_TRUE(flags & kMetaManagedField) << "the fields' meta flags travel to the functor";
  }
  // The ids come in visiting order: one; the three elements of many, the null one asked as 0;
  // listed; the target of holder; the target in holders.
  EXPECT_EQ(asked, (std::vector<int32_t>{idA, idA, 0, idB, idB, idA, idB}));
  EXPECT_EQ(script->one, b);
  EXPECT_EQ(script->many->Data()[0], b);
  EXPECT_EQ(script->many->Data()[2], nullptr) << "an id the functor maps to 0 leaves null";
  EXPECT_EQ(script->listed->get_Item(0), nullptr);
  EXPECT_EQ(script->holder->target, b);
  EXPECT_EQ(script->holders->Data()[0]->target, nullptr);
  EXPECT_EQ(script->plainHolder, nullptr) << "a nested class without references gets no command";
  (void)behaviour;
}

TEST_F(ManagedSerialization, RemapWithoutWriteBackOnlyReportsAndFillsMissingContainers) {
  // Created without a behaviour, because the transfer is called directly on the managed object and
  // needs just its class and record.
  ReferenceScript* script = RuntimeApi::New<ReferenceScript>();
  CallbackHolder* callbacks = RuntimeApi::New<CallbackHolder>();
  script->callbacks = callbacks;
  GoldenScript* a = nullptr;
  GameBehaviour* first = NewBehaviour(&a);
  script->one = a;
  TableFunctor functor;
  // Mapping the id to 0 makes a rewrite visible: the same table leaves the reference alone in the
  // first pass and clears it in the second.
  functor.table = {{first->GetInstanceID(), 0}};
  PPtrRemapTransfer visit(0, false);
  visit.SetGenerateIDFunctor(&functor);
  TransferScriptingObjectRemapPPtrs(visit, script, ClassOf<ReferenceScript>(), RecordOf<ReferenceScript>());
  EXPECT_EQ(script->one, a) << "without write-back the reference keeps its object";
  EXPECT_EQ(script->many, nullptr) << "arrays keep their (missing) arrays";
  // So even a visit without write-back can change the object, by filling in null nested classes.
  EXPECT_NE(script->holder, nullptr) << "a null nested class receives a new instance during the visit";
  EXPECT_EQ(callbacks->afterCalls, 0) << "OnAfterDeserialize runs only with write-back";

  // The second pass runs on the same object with the same functor, and write-back is the one thing
  // that differs.
  PPtrRemapTransfer rewrite(0, true);
  rewrite.SetGenerateIDFunctor(&functor);
  TransferScriptingObjectRemapPPtrs(rewrite, script, ClassOf<ReferenceScript>(), RecordOf<ReferenceScript>());
  EXPECT_EQ(script->one, nullptr);
  ASSERT_NE(script->many, nullptr) << "a null array field with write-back receives a new empty array";
  EXPECT_EQ(script->many->Length(), 0);
  ASSERT_NE(script->listed, nullptr);
  EXPECT_EQ(script->listed->get_Count(), 0);
  EXPECT_EQ(callbacks->afterCalls, 1) << "a nested class with callbacks gets its callback commands";
}

TEST_F(ManagedSerialization, ClassesWithoutReferencesHaveAnEmptyRemapList) {
  const TransferCommandList* list = GetCachedTransferCommands(RecordOf<GoldenScript>(), kTransferCommandsRemapPPtrs);
  // An empty list is not the same as a null one: the list was built and kept, and it simply has no
  // commands. For the swapped read, by contrast, the cache gives null.
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->commands.empty());
  const TransferCommandList* cargo = GetCachedTransferCommands(RecordOf<Cargo>(), kTransferCommandsRemapPPtrs);
  ASSERT_NE(cargo, nullptr);
  EXPECT_TRUE(cargo->commands.empty());
}

// Remap through the behaviour's own transfer slot reaches the managed fields too.
TEST_F(ManagedSerialization, TheBehavioursRemapSlotVisitsItsManagedReferences) {
  ReferenceScript* script = nullptr;
  GameBehaviour* behaviour = NewBehaviour(&script);
  GoldenScript* a = nullptr;
  GameBehaviour* first = NewBehaviour(&a);
  script->one = a;
  // The table is left empty, so the ids are returned unchanged and the functor serves just as a
  // record of the visit.
  TableFunctor functor;
  PPtrRemapTransfer transfer(0, false);
  transfer.SetGenerateIDFunctor(&functor);
  behaviour->TransferRemapPPtrs(transfer);
  bool seen = false;
  // The behaviour's own native references may be asked for as well, so the id is searched for
  // among all entries and no exact list is expected.
  for (auto& entry : functor.asked) seen |= entry.first == first->GetInstanceID();
  EXPECT_TRUE(seen);
}
