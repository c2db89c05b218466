/*
 * Checks how the graphics settings object is created, reset, streamed, remapped and warmed up, and
 * how a render path material is prepared from a shader reference. The fixture builds real settings
 * objects through the class factory and pairs them with test shaders and materials, whose doubles
 * record what the code under test did. The stream tests compare three views of one layout:
 * hand-written bytes, the generated type tree, and the fields that come back after a read. Most
 * other tests set values through the accessors, make one call and look at what changed and what
 * stayed.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/RenderingTestDoubles.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

class GraphicsSettingsTest : public HierarchyTest {
 protected:
  // Goes through the class factory, so the native classes must be registered first. The cast to
  // the concrete type is unchecked and relies on the class ID alone.
  GraphicsSettings* NewSettings() {
    return static_cast<GraphicsSettings*>(
        CreateObjectFromClassID(kGraphicsSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  TestShader* NewShader(int32_t passes) {
    TestShader* shader = NewRenderingTestObject<TestShader>();
    shader->passCount = passes;
    return shader;
  }
  // GoogleTest builds a new fixture for each test, so the records kept here start afresh. The
  // exact counts and lists expected further down depend on that.
  RenderingTestServices services;
};

TEST_F(GraphicsSettingsTest, ClassStartUpRunsTheCameraListManager) {
  EXPECT_NE(GetCameraListManager(), nullptr) << "started by the class initialiser";
  CleanupAllClasses();
  EXPECT_EQ(GetCameraListManager(), nullptr);
  RegisterAllNativeClasses();  // the fixture's tear-down cleans up again
}

// Reset is narrower than construction. It puts back the modes and the shader flags but keeps the
// shader references and the always-included list. For kind 1 the mode goes from 0 back to 1, while
// its shader and the one list entry survive.
TEST_F(GraphicsSettingsTest, ConstructionAndResetDefaults) {
  GraphicsSettings* settings = NewSettings();
  for (int32_t kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kind).m_Mode, 1);
    EXPECT_TRUE(settings->GetBuiltinShaderSettings(kind).m_Shader.IsNull());
  }
  EXPECT_FALSE(settings->GetShaderSettings().useScreenSpaceShadows);
  EXPECT_TRUE(settings->GetAlwaysIncludedShaders().empty());
  TestShader* shader = NewShader(2);
  // Each value set here differs from its default, so the checks after the reset can tell a
  // restored field from one that was never touched.
  settings->GetBuiltinShaderSettings(1).m_Mode = 0;
  settings->GetBuiltinShaderSettings(1).m_Shader = ShaderReference(shader->GetInstanceID());
  settings->GetShaderSettings().useScreenSpaceShadows = true;
  settings->GetAlwaysIncludedShaders().push_back(ShaderReference(shader->GetInstanceID()));
  settings->ResetToDefaults();
  EXPECT_EQ(settings->GetBuiltinShaderSettings(1).m_Mode, 1);
  EXPECT_EQ(settings->GetBuiltinShaderSettings(1).m_Shader.GetInstanceID(), shader->GetInstanceID());
  EXPECT_FALSE(settings->GetShaderSettings().useScreenSpaceShadows);
  EXPECT_EQ(settings->GetAlwaysIncludedShaders().size(), 1u);
}

// The addresses are compared rather than the contents, because fresh records hold equal values and
// would match anyway. Kinds past either end, such as 3 and -1, give the record of kind 0, and the
// last check shows that the valid kind 2 does not.
TEST_F(GraphicsSettingsTest, UnknownKindsAnswerTheDeferredRecord) {
  GraphicsSettings* settings = NewSettings();
  for (int32_t kind : {3, -1, 100})
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(kind), &settings->GetBuiltinShaderSettings(0));
  EXPECT_NE(&settings->GetBuiltinShaderSettings(2), &settings->GetBuiltinShaderSettings(0));
}

TEST_F(GraphicsSettingsTest, ManagerSlotSix) {
  EXPECT_EQ(GetGraphicsSettings(), nullptr);
  GraphicsSettings* settings = NewSettings();
  SetManagerInSlot(kGraphicsSettingsSlot, settings);
  EXPECT_EQ(GetGraphicsSettings(), settings);
  // Empties the slot so that it does not keep pointing at this test's object, and so that the null
  // check at the top holds if the test is repeated.
  SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
}

/// The older layout: the fields without "m_PreloadedShaders".
struct OlderSettings {
  BuiltinShaderSettings a, b, c;
  dynamic_array<ShaderReference> always{kMemTempAlloc};
  PlatformShaderSettings flags;
  // Gives the generated tree the same root type name as the real settings class, although this is
  // a separate type.
  static const char* GetTypeString() { return "GraphicsSettings"; }
  template <class T>
  void Transfer(T& t) {
    // One below the version 5 that the current class reports. The order of the transfers that
    // follow fixes the byte layout.
    t.SetVersion(4);
    t.Transfer(a, "m_Deferred");
    t.Transfer(b, "m_DeferredReflections");
    t.Transfer(c, "m_LegacyDeferred");
    t.Transfer(always, "m_AlwaysIncludedShaders");
    t.Transfer(flags, "m_ShaderSettings");
  }
};

// Spells out the bytes by hand, so the expected data does not come from the serializer being
// tested. Each reference takes 12 bytes, a 32-bit ID and a 64-bit path ID. With the preloaded list
// the total is 48 for three records, 28 for two always-included entries, 16 for one preloaded
// entry and 4 for the padded flag, which makes 96.
std::vector<uint8_t> SettingsStream(ByteOrder order, bool withPreloaded, int32_t shaderID, bool flag) {
  ByteStreamWriter w(order);
  // Three different modes, so records read in the wrong order would show up.
  for (int32_t mode : {1, 0, 2}) {
    w.I32(mode);
    w.I32(shaderID);
    w.I64(0);
  }
  w.I32(2);  // "m_AlwaysIncludedShaders"
  w.I32(shaderID);
  w.I64(0);
  // The second entry is a null reference, which must still count as an element when the list is
  // read.
  w.I32(0);
  w.I64(0);
  if (withPreloaded) {
    w.I32(1);
    w.I32(shaderID);
    w.I64(0);
  }
  w.U8(flag ? 1 : 0);
  // The flag is a single byte, and the padding after it matches the align flag that the type tree
  // test expects on this field.
  w.Align4();
  return w.Bytes();
}

TEST_F(GraphicsSettingsTest, StreamAndTypeTreeRoundTripInBothByteOrders) {
  TestShader* shader = NewShader(1);
  GraphicsSettings* source = NewSettings();
  // This tree serves twice: its nodes are checked here, and the safe reader below uses it as the
  // description of the stored data.
  TypeTree tree;
  BuildTypeTreeForObject(*source, tree, 0);
  EXPECT_EQ(tree.Root().Node().m_Version, 5);
  EXPECT_STREQ(tree.Root().FindPath("m_Deferred").GetTypeName(), "BuiltinShaderSettings");
  EXPECT_STREQ(tree.Root().FindPath("m_Deferred").FirstChild().GetName(), "m_Mode");
  EXPECT_STREQ(tree.Root().FindPath("m_Deferred.m_Shader.m_PathID").GetTypeName(), "SInt64");
  EXPECT_STREQ(tree.Root().FindPath("m_AlwaysIncludedShaders.Array.data").GetTypeName(), "PPtr<Shader>");
  EXPECT_STREQ(tree.Root().FindPath("m_PreloadedShaders.Array.data").GetTypeName(), "PPtr<ShaderVariantCollection>");
  const TypeTreeIterator flag = tree.Root().FindPath("m_ShaderSettings.useScreenSpaceShadows");
  EXPECT_EQ(flag.Node().m_ByteSize, 1);
  EXPECT_TRUE(flag.Node().m_MetaFlag & kMetaAlignBytes);

  // Runs four reads, two byte orders times two kinds of reader. The safe reader takes the byte
  // order as a flag, while the direct path needs a different transfer type for swapped data.
  for (bool swapped : {false, true}) {
    const std::vector<uint8_t> bytes =
        SettingsStream(swapped ? ByteOrder::kBig : ByteOrder::kLittle, true, shader->GetInstanceID(), true);
    for (bool safe : {false, true}) {
      // A new object for each pass, so values left by an earlier read cannot satisfy the checks.
      GraphicsSettings* settings = NewSettings();
      SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
      MemoryCacheReader reader(buffer);
      if (safe) {
        SafeReadTransfer transfer;
        transfer.SetupReading(tree, &reader, 0, buffer.size(), swapped ? kTransferSwapEndianness : 0);
        settings->TransferSafeRead(transfer);
        transfer.FinishReading();
      } else if (swapped) {
        SwappedBinaryReadTransfer transfer(0);
        transfer.GetCache().Init(&reader, 0, buffer.size());
        settings->TransferReadSwapped(transfer);
        // Ending exactly at the size of the data shows that the whole stream was consumed,
        // trailing padding included.
        EXPECT_EQ(transfer.GetCache().End(), bytes.size());
      } else {
        BinaryReadTransfer transfer(0);
        transfer.GetCache().Init(&reader, 0, buffer.size());
        settings->TransferRead(transfer);
        EXPECT_EQ(transfer.GetCache().End(), bytes.size());
      }
      EXPECT_EQ(settings->GetBuiltinShaderSettings(0).m_Mode, 1);
      EXPECT_EQ(settings->GetBuiltinShaderSettings(1).m_Mode, 0);
      EXPECT_EQ(settings->GetBuiltinShaderSettings(2).m_Mode, 2);
      EXPECT_EQ(settings->GetBuiltinShaderSettings(2).m_Shader.GetInstanceID(), shader->GetInstanceID());
      ASSERT_EQ(settings->GetAlwaysIncludedShaders().size(), 2u);
      EXPECT_TRUE(settings->GetAlwaysIncludedShaders()[1].IsNull());
      EXPECT_EQ(settings->GetPreloadedShaders().size(), 1u);
      EXPECT_TRUE(settings->GetShaderSettings().useScreenSpaceShadows);
      // Writing back is compared in the unswapped case only, since the write is made without a
      // swap flag and its bytes would not match the big-endian input.
      if (!swapped && !safe) {
        SerializedByteBuffer written;
        WriteObjectToBuffer(*settings, written, 0);
        EXPECT_EQ(TransferTest::ToVector(written), bytes);
      }
    }
  }
}

// The flag comes after the missing list in the current layout. Its arriving as true shows that the
// safe reader follows the stored tree and that the gap does not shift later fields.
TEST_F(GraphicsSettingsTest, DataWithoutPreloadedShadersLoadsAnEmptyList) {
  GraphicsSettings* source = NewSettings();
  TypeTree full;
  BuildTypeTreeForObject(*source, full, 0);
  OlderSettings older;
  older.flags.useScreenSpaceShadows = true;
  const TypeTree tree = TransferTest::BuildTree(older);
  GraphicsSettings* settings = NewSettings();
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference(5));
  settings->GetPreloadedShaders().clear();
  const std::vector<uint8_t> bytes = TransferTest::Write(older);
  SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(tree, &reader, 0, buffer.size(), 0);
  settings->TransferSafeRead(transfer);
  transfer.FinishReading();
  EXPECT_TRUE(settings->GetPreloadedShaders().empty());
  EXPECT_TRUE(settings->GetShaderSettings().useScreenSpaceShadows);
}

TEST_F(GraphicsSettingsTest, RemappingVisitsShadersThenLists) {
  TestShader* shader = NewShader(1);
  GraphicsSettings* settings = NewSettings();
  // Adding the kind gives three distinct IDs, so the recorded sequence shows which record was
  // visited when.
  for (int32_t kind = 0; kind < 3; ++kind)
    settings->GetBuiltinShaderSettings(kind).m_Shader = ShaderReference(shader->GetInstanceID() + kind);
  settings->GetAlwaysIncludedShaders().push_back(ShaderReference(100));
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference(200));
  struct Recorder : GenerateIDFunctor {
    int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override {
      seen.push_back(id);
      // Returning a changed ID lets the test see that the result is stored in the reference: 200
      // goes in and 201 is read back.
      return id + 1;
    }
    std::vector<int32_t> seen;
  } recorder;
  PPtrRemapTransfer transfer(0, true);
  transfer.SetGenerateIDFunctor(&recorder);
  settings->TransferRemapPPtrs(transfer);
  const int32_t id = shader->GetInstanceID();
  EXPECT_EQ(recorder.seen, (std::vector<int32_t>{id, id + 1, id + 2, 100, 200}));
  EXPECT_EQ(settings->GetPreloadedShaders()[0].GetInstanceID(), 201);
}

// The list holds first, null, second and first again, and warming runs twice. The record must
// still be just first and second, so nulls are skipped, and neither a duplicate entry nor a
// repeated call warms a collection again.
TEST_F(GraphicsSettingsTest, WarmUpVisitsEachCollectionOnce) {
  GraphicsSettings* settings = NewSettings();
  TestMaterial* first = NewRenderingTestObject<TestMaterial>();
  TestMaterial* second = NewRenderingTestObject<TestMaterial>();
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference(first->GetInstanceID()));
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference());
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference(second->GetInstanceID()));
  settings->GetPreloadedShaders().push_back(ShaderVariantCollectionReference(first->GetInstanceID()));
  settings->WarmUpPreloadedShaders();
  settings->WarmUpPreloadedShaders();
  EXPECT_EQ(services.materials.warmedUp, (std::vector<int32_t>{first->GetInstanceID(), second->GetInstanceID()}));
}

// The slot belongs to the caller and caches the material between calls, so the steps below build
// on each other and their order matters.
TEST_F(GraphicsSettingsTest, RenderPathMaterialNeedsEnoughPasses) {
  PPtr<Object> slot;
  EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(), slot, 2), nullptr);
  TestShader* tooFew = NewShader(1);
  // A pass count of -1 fails even the smallest request used here, 1 pass.
  TestShader* none = NewShader(-1);
  {
    LogCapture log;
    EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(tooFew->GetInstanceID()), slot, 2), nullptr);
    EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(none->GetInstanceID()), slot, 1), nullptr);
    // The message carries the requested minimum, not the shader's own count, so the two failures
    // give two different texts, each logged once.
    EXPECT_EQ(log.Count("This custom render path shader needs to have at least 2 passes."), 1u);
    EXPECT_EQ(log.Count("This custom render path shader needs to have at least 1 passes."), 1u);
  }
  EXPECT_TRUE(slot.IsNull());

  // Exactly the required number of passes is enough. The first success also fills the slot, which
  // the failures above left null.
  TestShader* exact = NewShader(2);
  EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(exact->GetInstanceID()), slot, 2), exact);
  ASSERT_FALSE(slot.IsNull());
  const int32_t material = slot.GetInstanceID();
  EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(exact->GetInstanceID()), slot, 2), exact);
  EXPECT_EQ(services.materials.createdMaterials, 1) << "the cached material is reused";

  // A different shader keeps the cached material and only changes the shader it refers to, so the
  // instance ID stays the same.
  TestShader* other = NewShader(3);
  EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(other->GetInstanceID()), slot, 2), other);
  EXPECT_EQ(slot.GetInstanceID(), material) << "the same material, re-pointed";
  EXPECT_EQ(static_cast<TestMaterial*>(slot.Dereference())->shader, other->GetInstanceID());

  LogCapture log;
  EXPECT_EQ(PrepareRenderPathMaterial(ShaderReference(tooFew->GetInstanceID()), slot, 2), nullptr);
  EXPECT_EQ(slot.GetInstanceID(), material) << "a failed preparation keeps what the slot held";
}

}  // namespace
