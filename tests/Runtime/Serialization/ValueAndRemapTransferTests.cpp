/*
 * Runs small value types through the shared field-transfer functions and compares the bytes, type
 * trees and values that result. The wrapper structs add a type name and a Transfer method, so one
 * description serves writing, reading and tree building. The remap test sends ids through a
 * recording functor while meta flags are pushed and popped, and the last test follows a reference
 * count down to destruction.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Serialization/ValueTransfers.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  static const char* GetTypeString() { return "Vector3f"; }
  template <class T>
  void Transfer(T& t) {
    TransferVector3Fields(*this, t);
  }
};
struct Box {
  Vec3 m_Center, m_Extent;
  static const char* GetTypeString() { return "AABB"; }
  template <class T>
  void Transfer(T& t) {
    TransferAABBFields(*this, t);
  }
};
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  static const char* GetTypeString() { return "ColorRGBA"; }
  template <class T>
  void Transfer(T& t) {
    TransferColorRGBAFields(*this, t);
  }
};
struct Matrix {
  float m[16] = {};
  static const char* GetTypeString() { return "Matrix4x4f"; }
  template <class T>
  void Transfer(T& t) {
    TransferMatrix4x4Fields(m, t);
  }
};
// Shares the type name "ColorRGBA" with Color but keeps the four channels in one integer; its tree
// node has version 2.
struct Packed {
  uint32_t rgba = 0;
  static const char* GetTypeString() { return "ColorRGBA"; }
  template <class T>
  void Transfer(T& t) {
    TransferColorRGBA32Fields(rgba, t);
  }
};
struct Mask {
  uint32_t bits = 0;
  static const char* GetTypeString() { return "BitField"; }
  template <class T>
  void Transfer(T& t) {
    TransferBitFieldFields(bits, t);
  }
};

struct Refs {
  int32_t a = 0;
  std::vector<int32_t> list;
  float noise = 0;
  static const char* GetTypeString() { return "Refs"; }
  struct Ref {
    int32_t* id;
  };
  template <class T>
  void Transfer(T& t) {
    // Resolved at compile time, so other transfers need no PushMetaFlags or TransferPPtr. The id
    // in a goes through twice, under the first pushed flag and again after both pops.
    if constexpr (T::IsRemapTransfer()) {
      t.PushMetaFlags(kMetaFollowDependency);
      t.TransferPPtr(a);
      t.PushMetaFlags(0x2);
      for (int32_t& id : list) t.TransferPPtr(id);
      t.PopMetaFlags();
      t.PopMetaFlags();
      t.TransferPPtr(a);
    }
    t.Transfer(noise, "noise");
  }
};

class Recorder : public GenerateIDFunctor {
 public:
  int32_t GenerateInstanceID(int32_t id, TransferMetaFlags flags) override {
    // Records the id as it arrives, before the +1000 that tells a replaced id from an original
    // one.
    seen.emplace_back(id, flags);
    return id + 1000;
  }
  std::vector<std::pair<int32_t, TransferMetaFlags>> seen;
};

}  // namespace

TEST(ValueTransfers, MatrixIsTransferredRowByRow) {
  Matrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(i);  // column-major: index 4c + r
  std::vector<uint8_t> bytes = TransferTest::Write(m);
  ByteStreamWriter w;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) w.F32(float(c * 4 + r));
  // The stored order is by row, so the floats come out as 0, 4, 8, 12, 1, 5 and so on. Node 0 of
  // the tree is the matrix itself, which puts e01 at node 2 and e10 at node 5.
  EXPECT_EQ(bytes, w.Bytes());
  TypeTree tree = TransferTest::BuildTree(m);
  EXPECT_STREQ(TypeTreeIterator(&tree, 2).GetName(), "e01");
  EXPECT_STREQ(TypeTreeIterator(&tree, 5).GetName(), "e10");
  EXPECT_EQ(tree.Nodes()[0].m_ByteSize, 64);
  Matrix back;
  TransferTest::Read(back, bytes);
  EXPECT_EQ(memcmp(back.m, m.m, sizeof m.m), 0);
}

TEST(ValueTransfers, TypeTreesOfColoursAndBoxes) {
  Color c;
  TypeTree colour = TransferTest::BuildTree(c);
  EXPECT_EQ(colour.Nodes()[0].m_MetaFlag & kMetaCompactValue, kMetaCompactValue);
  EXPECT_STREQ(TypeTreeIterator(&colour, 4).GetName(), "a");
  EXPECT_EQ(colour.Nodes()[4].m_MetaFlag & kMetaReferenceField, kMetaReferenceField);
  Box box;
  TypeTree boxTree = TransferTest::BuildTree(box);
  TypeTreeIterator extent = boxTree.Root().FindPath("m_Extent");
  EXPECT_STREQ(extent.GetTypeName(), "Vector3f");
  EXPECT_EQ(extent.Node().m_ByteSize, 12);
  EXPECT_EQ(extent.Node().m_MetaFlag, kMetaCompactValue);
  EXPECT_EQ(boxTree.Nodes()[0].m_ByteSize, 24);
}

TEST(ValueTransfers, PackedColourKeepsItsByteOrderAndMasksWiden) {
  Packed p;
  p.rgba = 0x44332211;  // bytes 11 22 33 44 in memory
  std::vector<uint8_t> bytes = TransferTest::Write(p);
  Packed swapped;
  TransferTest::Read(swapped, bytes, true);
  EXPECT_EQ(swapped.rgba, 0x44332211u) << "the four bytes keep their stored order";
  TypeTree tree = TransferTest::BuildTree(p);
  EXPECT_EQ(tree.Nodes()[0].m_Version, 2);
  Packed safe;
  TransferTest::SafeRead(safe, tree, bytes, kTransferSwapEndianness);
  EXPECT_EQ(safe.rgba, 0x44332211u);

  TypeTreeFixture f;
  f.Add(0, "BitField", "Base", 4, 0, false, 1).Add(1, "unsigned int", "m_Bits", 4);
  ByteStreamWriter w;
  w.U32(0x21);
  Mask mask;
  TransferTest::SafeRead(mask, f.Tree(), w.Bytes());
  // While the node is not at version 2, the upper half of the mask is filled with ones: 0x21
  // becomes 0xFFFF0021. At version 2 the same bytes are taken as they are and must also clear the
  // upper bits left by this read.
  EXPECT_EQ(mask.bits, 0xFFFF0021u);
  f.Tree().Nodes()[0].m_Version = 2;
  TransferTest::SafeRead(mask, f.Tree(), w.Bytes());
  EXPECT_EQ(mask.bits, 0x21u);
}

TEST(PPtrRemapTransfer, MetaFlagsAccumulateAndWriteBackIsOptional) {
  Refs refs;
  refs.a = 4;
  refs.list = {6, 8};
  for (bool writeBack : {false, true}) {
    Recorder recorder;
    PPtrRemapTransfer t(0, writeBack);
    t.SetGenerateIDFunctor(&recorder);
    // Each pass needs its own copy, because writing back changes the ids in place.
    Refs copy = refs;
    copy.Transfer(t);
    // Pushed flags add up: 0x40 for a, then 0x40 | 0x2 = 0x42 for the list. The functor is asked
    // in both modes but its result is stored only when writing back, so the second visit to a sees
    // 1004 instead of 4.
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<int32_t, TransferMetaFlags>>{
                                 {4, 0x40}, {6, 0x42}, {8, 0x42}, {writeBack ? 1004 : 4, 0}}));
    EXPECT_EQ(t.GetMetaFlags(), 0u);
    EXPECT_EQ(copy.list[1], writeBack ? 1008 : 8);
  }
}

namespace {
struct Shared : ThreadSharedObject {
  explicit Shared(bool* flag) : ThreadSharedObject(kMemDefault), destroyed(flag) {}
  ~Shared() override { *destroyed = true; }
  bool* destroyed;
};
}  // namespace

TEST(ThreadSharedObject, LastReleaseDestroys) {
  bool destroyed = false;
  Shared* s = NewWithLabel<Shared>(kMemDefault, &destroyed);
  EXPECT_EQ(s->GetRefCount(), 1);
  s->AddRef();
  // The count goes 1, 2, 1, 0 and only the last step runs the destructor. The flag lives outside
  // the object, so it can still be read when s no longer may be.
  s->Release(kMemDefault);
  EXPECT_FALSE(destroyed);
  s->Release(kMemDefault);
  EXPECT_TRUE(destroyed);
}
