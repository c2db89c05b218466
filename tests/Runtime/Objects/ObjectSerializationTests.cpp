/*
 * Checks that objects survive a trip through serialized bytes, that unlike layouts are refused,
 * that type trees describe the real fields and that dependency collection follows the right
 * references. Small local classes supply the cases: one with several kinds of field, one of
 * another class, and one whose layout varies by instance. The same Transfer templates drive
 * writing, reading, tree building and dependency scans, so their field order fixes the byte
 * layout. The fixture replaces object lookup with a plain map, which lets references resolve to
 * objects on the stack.
 */
#include <gtest/gtest.h>

#include <map>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class Thing : public Object {
 public:
  VELTO_DECLARE_TRANSFER_SLOTS(Thing)
  explicit Thing(MemoryLabel label = kMemBaseObject) : Object(label) {}
  // Must equal the id passed to RegisterTypeInfo in SetUp, which is where the root type name
  // "Thing" comes from.
  int32_t GetClassID() const override { return 1030; }
  void OnLoadComplete(int32_t mode) override { completions.push_back(mode); }

  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    Object::Transfer(t);
    t.Transfer(m_Value, "m_Value");
    t.Transfer(m_Label, "m_Label");
    // Pads the stream after the string. With the label "label", the value and string take 4 + 4 +
    // 5 = 13 bytes, so three padding bytes bring the array count to offset 16.
    t.Align();
    t.Transfer(m_Data, "m_Data");
    // The flag is the only difference between m_Other and m_Loose, and it decides whether
    // dependency collection follows the reference.
    t.Transfer(m_Other, "m_Other", kMetaFollowDependency);
    t.Transfer(m_Loose, "m_Loose");
  }

  int32_t m_Value = 0;
  CoreString m_Label;
  std::vector<float> m_Data;
  PPtr<Thing> m_Other;
  PPtr<Thing> m_Loose;
  std::vector<int32_t> completions;
};
VELTO_IMPLEMENT_TRANSFER_SLOTS(Thing)

class OtherThing : public Object {
 public:
  VELTO_DECLARE_TRANSFER_SLOTS(OtherThing)
  OtherThing() : Object(kMemBaseObject) {}
  int32_t GetClassID() const override { return 1002; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    // The same name and type as Thing's first field, so a copy that slipped past the class check
    // would show up in this value.
    t.Transfer(m_Value, "m_Value");
  }
  int32_t m_Value = 0;
};
VELTO_IMPLEMENT_TRANSFER_SLOTS(OtherThing)

// A class whose layout depends on the instance, like a script behaviour.
class Scripted : public Object {
 public:
  VELTO_DECLARE_TRANSFER_SLOTS(Scripted)
  explicit Scripted(int fields) : Object(kMemBaseObject), m_Fields(fields) {}
  int32_t GetClassID() const override { return 1003; }
  // Class ids cannot tell a two-field instance from a three-field one, so this class asks for the
  // type trees to be compared before copying.
  bool NeedsTypeTreeComparison(const Object&) const override { return true; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    for (int i = 0; i < m_Fields; ++i) t.Transfer(m_Values[i], "v");
  }
  // Has to lie between 0 and 4, the size of m_Values, because Transfer indexes the array by it.
  int m_Fields;
  int32_t m_Values[4] = {};
};
VELTO_IMPLEMENT_TRANSFER_SLOTS(Scripted)

std::map<int32_t, Object*>& Registry() {
  static std::map<int32_t, Object*> objects;
  return objects;
}
Object* Lookup(int32_t id) {
  // Uses find, since operator[] would insert a null entry for each unknown id.
  auto found = Registry().find(id);
  return found == Registry().end() ? nullptr : found->second;
}

class ObjectSerialization : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTypeInfo({1030, "Thing", sizeof(Thing)});
    SetObjectLookupFunction(&Lookup);
  }
  void TearDown() override {
    // The map points at objects local to the test body, which are gone by now. It is disconnected
    // and emptied without touching them.
    SetObjectLookupFunction(nullptr);
    Registry().clear();
  }
};

}  // namespace

TEST_F(ObjectSerialization, CopyGoesThroughSerializedMemory) {
  Thing source, destination;
  source.m_Value = 42;
  source.m_Label = "label";
  source.m_Data.assign(100, 2.5f);  // more than one 256-byte block
  // No object has this id. The copy must carry the number over without resolving it.
  source.m_Other.SetInstanceID(-12);
  EXPECT_TRUE(CopySerializedObject(source, destination));
  EXPECT_EQ(destination.m_Value, 42);
  EXPECT_EQ(destination.m_Label, CoreString("label"));
  EXPECT_EQ(destination.m_Data, source.m_Data);
  EXPECT_EQ(destination.m_Other.GetInstanceID(), -12) << "copies keep the instance id";
  EXPECT_EQ(destination.completions, std::vector<int32_t>{kLoadCompleteAfterCopy});

  SerializedByteBuffer buffer;
  EXPECT_TRUE(WriteObjectToBuffer(source, buffer, 0));
  // Value 4, string length 4, five characters padded to 8, array count 4, a hundred floats 400,
  // and 12 for each reference: 444 bytes.
  EXPECT_EQ(buffer.size(), 4u + 4u + 8u + 4u + 400u + 12u + 12u) << "exactly the written bytes";
  EXPECT_EQ(buffer.capacity(), buffer.size());
}

TEST_F(ObjectSerialization, CopyRefusesMismatchedClassesAndLayouts) {
  LogCapture log;
  Thing source;
  source.m_Value = 7;
  OtherThing other;
  other.m_Value = 3;
  EXPECT_FALSE(CopySerializedObject(source, other));
  EXPECT_EQ(other.m_Value, 3);
  // Exactly one message, so the refusal is not also reported by a later step.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Count("Source and Destination Types do not match"), 1u);

  Scripted two(2), three(3), alsoTwo(2);
  two.m_Values[0] = 9;
  EXPECT_FALSE(CopySerializedObject(two, three));
  // Still 0 and not 9: the comparison comes before any field is written.
  EXPECT_EQ(three.m_Values[0], 0);
  EXPECT_TRUE(CopySerializedObject(two, alsoTwo));
  EXPECT_EQ(alsoTwo.m_Values[0], 9);

  Scripted none(0), noneToo(0);
  SerializedByteBuffer buffer;
  EXPECT_TRUE(WriteObjectToBuffer(none, buffer, 0));
  // An object without fields writes no bytes, and reading that empty buffer back counts as
  // success, not as truncated data.
  EXPECT_TRUE(buffer.empty());
  log.Clear();
  EXPECT_TRUE(ReadObjectFromBuffer(noneToo, buffer, 0));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ObjectSerialization, TypeTreeOfAnObjectHasItsClassAtTheRoot) {
  Thing thing;
  TypeTree tree;
  BuildTypeTreeForObject(thing, tree, 0);
  EXPECT_STREQ(tree.Root().GetName(), "Base");
  EXPECT_STREQ(tree.Root().GetTypeName(), "Thing");
  // The tree stores the field's offset inside the C++ object, not its position in the stream.
  EXPECT_EQ(tree.Root().FindPath("m_Value").GetByteOffset(),
            int32_t(reinterpret_cast<const char*>(&thing.m_Value) - reinterpret_cast<const char*>(&thing)));
  TypeTreeIterator other = tree.Root().FindPath("m_Other");
  EXPECT_STREQ(other.GetTypeName(), "PPtr<Thing>");
  EXPECT_STREQ(other.FirstChild().GetName(), "m_FileID");
  // Flags given to the reference are passed down to its child fields, next to the child's own
  // reference flag.
  EXPECT_EQ(other.FirstChild().Node().m_MetaFlag, kMetaReferenceField | kMetaFollowDependency);
  EXPECT_EQ(other.Node().m_ByteSize, 12);
  EXPECT_STREQ(thing.GetClassName(), "Thing");

  // Read back through its own tree with the safe-read slot.
  Thing source;
  source.m_Value = 5;
  source.m_Label = "x";
  SerializedByteBuffer buffer;
  WriteObjectToBuffer(source, buffer, 0);
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(tree, &reader, 0, buffer.size(), 0);
  Thing read;
  read.TransferSafeRead(transfer);
  // Finishing at the buffer's size proves the tree accounted for every byte, padding included.
  EXPECT_EQ(transfer.FinishReading(), buffer.size());
  EXPECT_EQ(read.m_Value, 5);
  EXPECT_EQ(read.m_Label, CoreString("x"));
}

TEST_F(ObjectSerialization, DependenciesFollowOnlyFlaggedReferencesOnce) {
  Thing a, b, c, d;
  a.SetInstanceID(2);
  b.SetInstanceID(4);
  c.SetInstanceID(6);
  d.SetInstanceID(8);
  for (Thing* t : {&a, &b, &c, &d}) Registry()[t->GetInstanceID()] = t;
  a.m_Other.SetInstanceID(4);
  b.m_Other.SetInstanceID(2);  // a cycle
  b.m_Loose.SetInstanceID(6);  // not followed
  c.m_Other.SetInstanceID(8);
  std::set<int32_t> ids;
  CollectDependencies(a, ids);
  // The starting object is part of the result. The cycle back to 2 adds nothing, and since 6 is
  // reached only through the loose reference, 8 is not found either.
  EXPECT_EQ(ids, (std::set<int32_t>{2, 4}));

  // A long chain does not recurse on the stack.
  std::vector<std::unique_ptr<Thing>> chain;
  for (int i = 0; i < 20000; ++i) {
    chain.push_back(std::make_unique<Thing>());
    chain.back()->SetInstanceID(100 + 2 * i);
    Registry()[100 + 2 * i] = chain.back().get();
    // Links the previous object to this one, giving ids 100, 102 and so on up to 40098. The first
    // has no predecessor.
    if (i) chain[i - 1]->m_Other.SetInstanceID(100 + 2 * i);
  }
  std::set<int32_t> all;
  CollectDependencies(*chain[0], all);
  EXPECT_EQ(all.size(), 20000u);
}
