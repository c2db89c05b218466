/*
 * Checks how a Camera reads, writes and describes its serialized form. CameraStream lays a
 * CameraValues out by hand in a chosen byte order, the fixture feeds those bytes to a detached
 * camera, either directly or through a type tree, and ExpectCameraHolds compares the getters with
 * the same values. Because the layout is spelled out apart from the camera's own transfer code, a
 * field that moves, changes width or loses its padding shows up as a mismatch. Other cases edit
 * the tree to stand for older data, remap references and check the work done after loading.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

/// The values a stream fixture carries, in transfer order.
struct CameraValues {
  // Most values differ from the reset defaults, for example near 0.5 against 0.3 and field of view
  // 45 against 60, so a field that a read skips does not pass by holding its default.
  uint32_t clearFlags = 2;
  float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float viewport[4] = {0.125f, 0.25f, 0.5f, 0.75f};
  float zNear = 0.5f, zFar = 250.0f, fov = 45.0f;
  uint8_t orthographic = 1;
  float size = 7.5f, depth = -2.0f;
  // Bit 5 is set on purpose to be harmless: a version 2 mask loads unchanged, while the version 1
  // upgrade would turn this value into 0xFFFFF0F0.
  uint32_t mask = 0x00F0F0F0u;
  int32_t path = 2;
  int32_t target = 0;
  int32_t display = 0, eye = 1;
  uint8_t hdr = 1, occlusion = 0;
  float convergence = 12.0f, separation = 0.05f;
  uint8_t mirror = 1;
};

// The order of the calls is the layout itself. It must follow the camera's transfer order, since
// one test compares these bytes with what the camera writes.
std::vector<uint8_t> CameraStream(const CameraValues& v, ByteOrder order) {
  ByteStreamWriter w(order);
  w.I32(0);  // "m_GameObject": none
  w.I64(0);
  w.U8(1);  // "m_Enabled"
  // Twelve reference bytes and the enabled byte make 13, so padding to 16 puts the clear flags on
  // a four-byte boundary.
  w.Align4();
  w.U32(v.clearFlags);
  for (float c : v.color) w.F32(c);
  for (float r : v.viewport) w.F32(r);
  w.F32(v.zNear);
  w.F32(v.zFar);
  w.F32(v.fov);
  w.U8(v.orthographic);
  w.Align4();
  w.F32(v.size);
  w.F32(v.depth);
  w.U32(v.mask);
  w.I32(v.path);
  // The target texture reference is a 4-byte file ID followed directly by an 8-byte path ID, which
  // is why its tree node has size 12.
  w.I32(v.target);
  w.I64(0);
  w.I32(v.display);
  w.I32(v.eye);
  // The two flags are packed together and padded once, after the second. The type tree agrees:
  // m_OcclusionCulling carries kMetaAlignBytes and m_HDR does not.
  w.U8(v.hdr);
  w.U8(v.occlusion);
  w.Align4();
  w.F32(v.convergence);
  w.F32(v.separation);
  // No padding follows the last flag, so the stream ends at 117 bytes, which is not a multiple of
  // four.
  w.U8(v.mirror);
  return w.Bytes();
}

// Floats are compared exactly, because loading moves their bits, with at most a byte swap, and
// does no arithmetic on them.
void ExpectCameraHolds(Camera& camera, const CameraValues& v) {
  EXPECT_EQ(camera.GetClearFlags(), v.clearFlags);
  EXPECT_EQ(camera.GetBackgroundColor(), ColorRGBAf(v.color[0], v.color[1], v.color[2], v.color[3]));
  EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]));
  EXPECT_EQ(camera.GetNear(), v.zNear);
  EXPECT_EQ(camera.GetFar(), v.zFar);
  EXPECT_EQ(camera.GetFieldOfView(), v.fov);
  EXPECT_EQ(camera.GetOrthographic(), v.orthographic != 0);
  EXPECT_EQ(camera.GetOrthographicSize(), v.size);
  EXPECT_EQ(camera.GetDepth(), v.depth);
  EXPECT_EQ(camera.GetCullingMask(), v.mask);
  EXPECT_EQ(camera.GetStoredRenderingPath(), v.path);
  EXPECT_EQ(camera.GetTargetDisplay(), v.display);
  EXPECT_EQ(camera.GetTargetEye(), v.eye);
  EXPECT_EQ(camera.GetHDR(), v.hdr != 0);
  EXPECT_EQ(camera.GetOcclusionCulling(), v.occlusion != 0);
  EXPECT_EQ(camera.GetStereoConvergence(), v.convergence);
  EXPECT_EQ(camera.GetStereoSeparation(), v.separation);
  EXPECT_EQ(camera.GetStereoMirrorMode(), v.mirror != 0);
}

class CameraSerializationTest : public CameraTest {
 protected:
  // No GameObject is attached, which agrees with the null m_GameObject reference at the start of
  // the streams.
  Camera* NewDetachedCamera() {
    return static_cast<Camera*>(CreateObjectFromClassID(kCameraClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  // Reads without a type tree, so the bytes must have exactly the current layout. Byte order is
  // chosen by the transfer class.
  void Read(Camera& camera, const std::vector<uint8_t>& bytes, bool swapped) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    MemoryCacheReader reader(buffer);
    if (swapped) {
      SwappedBinaryReadTransfer transfer(0);
      transfer.GetCache().Init(&reader, 0, buffer.size());
      camera.TransferReadSwapped(transfer);
      // The read has to stop exactly at the end of the bytes. A field read too wide or a missing
      // alignment would shift this position.
      EXPECT_EQ(transfer.GetCache().End(), bytes.size());
    } else {
      BinaryReadTransfer transfer(0);
      transfer.GetCache().Init(&reader, 0, buffer.size());
      camera.TransferRead(transfer);
      EXPECT_EQ(transfer.GetCache().End(), bytes.size());
    }
  }
  /// Reads through the stored tree (bytes of either order).
  void SafeRead(Camera& camera, const TypeTree& tree, const std::vector<uint8_t>& bytes, bool swapped) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    MemoryCacheReader reader(buffer);
    SafeReadTransfer transfer;
    // One tree serves both byte orders, as swapping is only a flag here. The transfer is given a
    // pointer to the reader, so reader and buffer must outlive it.
    transfer.SetupReading(tree, &reader, 0, buffer.size(), swapped ? kTransferSwapEndianness : 0);
    camera.TransferSafeRead(transfer);
    transfer.FinishReading();
  }
  // Gives the tree of the current layout, which some tests then edit to stand for data of an older
  // or different one.
  TypeTree Tree(Camera& camera) {
    TypeTree tree;
    BuildTypeTreeForObject(camera, tree, 0);
    return tree;
  }
};

TEST_F(CameraSerializationTest, WriteProducesTheStoredLayout) {
  Camera* camera = NewDetachedCamera();
  const CameraValues values;
  Read(*camera, CameraStream(values, ByteOrder::kLittle), false);
  SerializedByteBuffer written;
  ASSERT_TRUE(WriteObjectToBuffer(*camera, written, 0));
  EXPECT_EQ(TransferTest::ToVector(written), CameraStream(values, ByteOrder::kLittle));
}

TEST_F(CameraSerializationTest, StreamRoundTripsInBothByteOrders) {
  for (bool swapped : {false, true}) {
    // A new camera for each order keeps the second pass from succeeding on values left by the
    // first.
    Camera* camera = NewDetachedCamera();
    const CameraValues values;
    Read(*camera, CameraStream(values, swapped ? ByteOrder::kBig : ByteOrder::kLittle), swapped);
    ExpectCameraHolds(*camera, values);
  }
}

TEST_F(CameraSerializationTest, TypeTreeRoundTripsInBothByteOrders) {
  Camera* source = NewDetachedCamera();
  const TypeTree tree = Tree(*source);
  for (bool swapped : {false, true}) {
    Camera* camera = NewDetachedCamera();
    const CameraValues values;
    SafeRead(*camera, tree, CameraStream(values, swapped ? ByteOrder::kBig : ByteOrder::kLittle), swapped);
    ExpectCameraHolds(*camera, values);
  }
}

TEST_F(CameraSerializationTest, TypeTreeCarriesVersionsFlagsAndSizes) {
  Camera* camera = NewDetachedCamera();
  const TypeTree tree = Tree(*camera);
  const TypeTreeIterator root = tree.Root();
  EXPECT_STREQ(root.GetName(), "Base");
  EXPECT_STREQ(root.GetTypeName(), "Camera");
  EXPECT_EQ(root.Node().m_Version, 2);

  struct NodeCase {
    const char* path;
    const char* type;
    int32_t size;
    uint32_t flags;
    int16_t version;
  };
  // Sizes count data without the padding after it: m_OcclusionCulling stays at 1 although it is
  // aligned.
  const NodeCase cases[] = {
      {"m_ClearFlags", "unsigned int", 4, 0x800, 1},
      {"m_BackGroundColor", "ColorRGBA", 16, 0x800 | 0x200000, 1},
      {"m_BackGroundColor.r", "float", 4, 0x800 | 0x200000 | 1, 1},  // children inherit their parent's flags
      {"m_NormalizedViewPortRect", "Rectf", 16, 0, 2},
      {"near clip plane", "float", 4, 0, 1},
      {"far clip plane", "float", 4, 0, 1},
      {"field of view", "float", 4, 0x800, 1},
      {"orthographic", "bool", 1, kMetaAlignBytes, 1},
      {"orthographic size", "float", 4, 0, 1},
      {"m_CullingMask", "BitField", 4, 0, 2},
      {"m_CullingMask.m_Bits", "unsigned int", 4, 0x400001, 1},
      {"m_RenderingPath", "int", 4, 0, 1},
      {"m_TargetTexture", "PPtr<RenderTexture>", 12, 0, 1},
      {"m_TargetTexture.m_FileID", "int", 4, 1, 1},
      {"m_TargetTexture.m_PathID", "SInt64", 8, 1, 1},
      {"m_HDR", "bool", 1, 0, 1},
      {"m_OcclusionCulling", "bool", 1, kMetaAlignBytes, 1},
      {"m_StereoMirrorMode", "bool", 1, 0, 1},
  };
  for (const NodeCase& c : cases) {
    const TypeTreeIterator node = root.FindPath(c.path);
    ASSERT_FALSE(node.IsNull()) << c.path;
    EXPECT_STREQ(node.GetTypeName(), c.type) << c.path;
    EXPECT_EQ(node.Node().m_ByteSize, c.size) << c.path;
    // The any-child-aligned bit is masked off, so the table does not have to state it. The other
    // bits must match exactly.
    EXPECT_EQ(node.Node().m_MetaFlag & ~uint32_t(kMetaAnyChildAligned), c.flags) << c.path;
    EXPECT_EQ(node.Node().m_Version, c.version) << c.path;
  }
}

TEST_F(CameraSerializationTest, VersionOneMasksWithBitFiveGainTheUpperBits) {
  Camera* source = NewDetachedCamera();
  TypeTree tree = Tree(*source);
  // Only the tree's version changes; the bytes keep their layout, so the upgrade step alone can
  // account for a different mask.
  tree.NodeAt(tree.Root().FindPath("m_CullingMask")).m_Version = 1;
  struct MaskCase {
    uint32_t stored, loaded;
  };
  // A stored 0x20 loads as 0xFFFF0020, while 0x10 has bit 5 clear and stays 0x10.
  for (const MaskCase& c : {MaskCase{1u << 5, (1u << 5) | 0xFFFF0000u}, MaskCase{1u << 4, 1u << 4}}) {
    CameraValues values;
    values.mask = c.stored;
    Camera* camera = NewDetachedCamera();
    SafeRead(*camera, tree, CameraStream(values, ByteOrder::kLittle), false);
    EXPECT_EQ(camera->GetCullingMask(), c.loaded);
  }
}

TEST_F(CameraSerializationTest, OlderOrthographicFieldNameStillLoads) {
  Camera* source = NewDetachedCamera();
  TypeTree tree = Tree(*source);
  // The value bytes stay the same and only the name in the tree differs, so the camera has to look
  // the field up under its old name.
  tree.SetName(tree.Root().FindPath("orthographic"), "is ortho graphic");
  Camera* camera = NewDetachedCamera();
  const CameraValues values;
  SafeRead(*camera, tree, CameraStream(values, ByteOrder::kLittle), false);
  EXPECT_TRUE(camera->GetOrthographic());
}

TEST_F(CameraSerializationTest, AbsentFieldsKeepTheirValues) {
  Camera* source = NewDetachedCamera();
  source->SetStereoSeparation(0.5f);
  Camera* camera = NewDetachedCamera();
  camera->SetStereoSeparation(0.75f);
  TypeTree tree = Tree(*source);
  // The renamed field still occupies its four bytes. A result of 0.5 would mean that it was taken
  // by position instead of by name.
  tree.SetName(tree.Root().FindPath("m_StereoSeparation"), "m_SomethingElse");
  TypeTree stored = tree;
  SerializedByteBuffer bytes;
  WriteObjectToBuffer(*source, bytes, 0);
  SafeRead(*camera, stored, TransferTest::ToVector(bytes), false);
  EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.75f);
}

// Records the requested IDs in order and shifts non-null ones by 1000, so a remapped reference can
// be told from an untouched one. Null stays null.
struct CollectingFunctor : GenerateIDFunctor {
  int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override {
    seen.push_back(id);
    return id == 0 ? 0 : id + 1000;
  }
  std::vector<int32_t> seen;
};

TEST_F(CameraSerializationTest, ReferenceRemappingVisitsTheTargetTextureOnly) {
  Camera* camera = NewDetachedCamera();
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  PPtrRemapTransfer transfer(kTransferSkipHierarchy, true);
  CollectingFunctor functor;
  transfer.SetGenerateIDFunctor(&functor);
  camera->TransferRemapPPtrs(transfer);
  // Comparing the whole list also rules out extra visits: the null m_GameObject would have added a
  // 0.
  EXPECT_EQ(functor.seen, std::vector<int32_t>{texture->GetInstanceID()});
  EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), texture->GetInstanceID() + 1000);
}

TEST_F(CameraSerializationTest, LoadCompleteMarksMatricesDirtyAndReFilesTheCamera) {
  services.camera.screenWidth = 200;
  services.camera.screenHeight = 100;
  Camera* camera = MakeCamera();
  // At aspect 2 this element is cot(30°) / 2, about 0.87, for 60 degrees, and about 1.87 for the
  // 30 degrees set next.
  const float before = camera->GetProjectionMatrix()[0];
  camera->SetFieldOfView(30.0f);
  RenderingCalls().clear();
  camera->OnLoadComplete(0);
  EXPECT_NE(camera->GetProjectionMatrix()[0], before);
  EXPECT_EQ(RenderingCalls(), (std::vector<std::string>{"list.Remove", "list.Add"}));
  EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
}

}  // namespace
