/*
 * Writes meshes to bytes or temporary files and reads them back, in each compression level, in
 * both byte orders, through the plain and the safe reader, and from an older stored layout.
 * RichMesh and ExpectSameGeometry form a pair: one builds a mesh that uses many features, the
 * other compares two such meshes within a tolerance. LegacyMesh imitates the older layout, and
 * CookedDataPhysics records what reaches the physics interface. A read only fills the mesh;
 * AwakeFromLoad must follow before device buffers or collision meshes exist. The byte comparisons
 * depend on the exact field order and padding of the mesh's transfer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

// A mesh with positions, normals, colours, two uv sets, skin, bind poses and two submeshes.
Mesh* RichMesh(uint8_t level) {
  Mesh* mesh = NewTestObject<Mesh>();
  mesh->SetName("rich");
  const uint32_t n = 6;
  std::vector<Vector3f> positions, normals;
  std::vector<ColorRGBA32> colors;
  std::vector<Vector2f> uv0, uv1;
  for (uint32_t i = 0; i < n; ++i) {
    positions.emplace_back(float(i) * 0.5f, float(i % 2), -float(i));
    // Both normals have length 1 (0.6 squared plus 0.8 squared is 1), so a compressed form that
    // rebuilds a component from the unit length can restore them.
    normals.emplace_back(0.0f, i % 2 ? 0.6f : 0.0f, i % 2 ? 0.8f : 1.0f);
    colors.emplace_back(uint8_t(40 * i), 255, 0, 255);
    uv0.emplace_back(float(i) / n, 0.5f);
    uv1.emplace_back(0.25f, float(i) / n);
  }
  mesh->SetVertices(positions.data(), n);
  mesh->SetNormals(normals.data(), n);
  mesh->SetColors32(colors.data(), n);
  mesh->SetUVs2D(0, uv0.data(), n);
  mesh->SetUVs2D(1, uv1.data(), n);
  // The second submesh must exist before it is filled, since SetTriangles refuses a submesh index
  // beyond the count.
  mesh->SetSubMeshCount(2, false);
  const int32_t a[3] = {0, 1, 2}, b[6] = {3, 4, 5, 5, 4, 3};
  mesh->SetTriangles(a, 3, 0);
  mesh->SetTriangles(b, 6, 1);
  // Each vertex splits its weight evenly between bones 0 and 1, which match the two bind poses set
  // below.
  std::vector<BoneInfluence> skin(n);
  for (uint32_t i = 0; i < n; ++i) {
    skin[i].weight[0] = 0.5f;
    skin[i].weight[1] = 0.5f;
    skin[i].boneIndex[0] = 0;
    skin[i].boneIndex[1] = 1;
  }
  mesh->SetSkin(skin.data(), n);
  Matrix4x4f poses[2] = {Matrix4x4f(Matrix4x4f::kInitIdentity), Matrix4x4f(Matrix4x4f::kInitIdentity)};
  mesh->SetBindPose(poses, 2);
  mesh->SetMeshCompression(level);
  return mesh;
}

// Works only for meshes shaped like RichMesh: the name, the two bind poses and the second
// submesh's range (three 16-bit indices before it, so byte 6) are fixed here. A failed ASSERT
// leaves this helper but not the calling test.
void ExpectSameGeometry(Mesh& read, Mesh& written, float tolerance) {
  ASSERT_EQ(read.GetVertexCount(), written.GetVertexCount());
  EXPECT_EQ(MeshIndices(read), MeshIndices(written));
  ASSERT_EQ(read.GetSubMeshCount(), written.GetSubMeshCount());
  EXPECT_EQ(read.GetSubMeshFull(1).firstByte, 6u);
  EXPECT_EQ(read.GetSubMeshFull(1).indexCount, 6u);
  EXPECT_EQ(read.GetAvailableChannels(), written.GetAvailableChannels());
  std::vector<Vector3f> a(read.GetVertexCount()), b(written.GetVertexCount());
  read.GetVertices(a.data());
  written.GetVertices(b.data());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].x, b[i].x, tolerance) << i;
    EXPECT_NEAR(a[i].z, b[i].z, tolerance) << i;
  }
  std::vector<float> ua(a.size() * 2), ub(a.size() * 2);
  read.GetUVs(1, ua.data(), 2);
  written.GetUVs(1, ub.data(), 2);
  for (size_t i = 0; i < ua.size(); ++i) EXPECT_NEAR(ua[i], ub[i], tolerance) << i;
  ASSERT_EQ(read.GetSkin().size(), written.GetSkin().size());
  // This weight has its own tolerance whatever the caller passes: 0.5 lies between 15/31 and
  // 16/31, and either value is accepted.
  EXPECT_NEAR(read.GetSkin()[3].weight[1], 0.5f, 1.0f / 31);
  EXPECT_EQ(read.GetBindPose().size(), 2u);
  EXPECT_EQ(read.GetBounds().GetCenter().x, written.GetBounds().GetCenter().x);
  EXPECT_STREQ(read.GetName(), "rich");
}

// The records of a mesh of stored version 5: separate channel arrays, version-1 submeshes.
struct LegacySubMesh {
  uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
  AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  static const char* GetTypeString() { return "SubMesh"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    // The order of the calls below is the order of the fields in the stream, and the version and
    // names go into the type tree that the reader matches against. Reordering or renaming a field
    // changes the stored layout under test.
    transfer.SetVersion(1);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(isTriStrip, "isTriStrip");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
  }
};

// Stands in for a mesh of the older layout. It reports the type name "Mesh", so its tree and bytes
// can be stored under the mesh class and read by the real Mesh. Channels are separate arrays here,
// which the reader must merge into vertex data.
struct LegacyMesh {
  AlignedString name = AlignedString("legacy");
  dynamic_array<LegacySubMesh> submeshes = dynamic_array<LegacySubMesh>(kMemTempAlloc);
  dynamic_array<uint8_t> indices = dynamic_array<uint8_t>(kMemTempAlloc);
  dynamic_array<Vector3f> positions = dynamic_array<Vector3f>(kMemTempAlloc);
  dynamic_array<Vector2f> uv = dynamic_array<Vector2f>(kMemTempAlloc);
  dynamic_array<Vector3f> normals = dynamic_array<Vector3f>(kMemTempAlloc);
  dynamic_array<ColorRGBA32> colors = dynamic_array<ColorRGBA32>(kMemTempAlloc);
  uint8_t readable = 1;

  static const char* GetTypeString() { return "Mesh"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(5);
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(submeshes, "m_SubMeshes");
    transfer.Transfer(readable, "m_IsReadable");
    // The flag before this is a single byte, so padding is needed to bring the next array's count
    // back to a 4-byte boundary. The index bytes get the same treatment, as their length need not
    // be a multiple of 4.
    transfer.Align();
    transfer.Transfer(indices, "m_IndexBuffer");
    transfer.Align();
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv, "m_UV");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
  }
};

// Records what the mesh hands the physics module.
struct CookedDataPhysics final : IPhysics {
  std::vector<std::pair<bool, std::vector<uint8_t>>> created;
  std::vector<void*> released;
  void* CookCollisionMesh(Mesh&, CookKind, const Matrix4x4f&, int32_t) override { return nullptr; }
  void ReleaseTriangleMesh(void* cooked) override { released.push_back(cooked); }
  void ReleaseConvexMesh(void* cooked) override { released.push_back(cooked); }
  void* CreateMeshFromCookedData(bool convex, const void* data, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied because the pointer belongs to the caller and is compared only later,
    // after the load has finished.
    created.emplace_back(convex, std::vector<uint8_t>(bytes, bytes + size));
    // An invented handle that is never null and differs for each mesh: 16 for the first, 32 for
    // the second. It must not be dereferenced; the release methods just record it.
    return reinterpret_cast<void*>(uintptr_t(created.size()) * 16);
  }
};

}  // namespace

// Adds a private temporary folder and, if there is none yet, a file system to the mesh fixture.
// Write names and remembers the files, ReadBack loads the mesh from one, and TearDown removes what
// was made.
class MeshFileTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    // Only a file system created here is destroyed in TearDown; one that already existed stays.
    if (!GetFileSystem()) {
      CreateFileSystem();
      m_OwnsFront = true;
    }
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/velto-mesh-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so it needs a writable, null-terminated
    // buffer. The folder name is stored only after success, which is why TearDown tests it for
    // being empty.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    m_Folder = buffer.data();
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty folder.
    for (const std::string& path : m_Written) std::remove(path.c_str());
    if (!m_Folder.empty()) rmdir(m_Folder.c_str());
    if (m_OwnsFront) DestroyFileSystem();
    MeshTest::TearDown();
  }

  std::string Write(SerializedFileWriter& writer) {
    // The number of files written so far makes the name unique within the folder: file0, then
    // file1.
    std::string path = m_Folder + "/file" + std::to_string(m_Written.size());
    EXPECT_TRUE(writer.WriteToFile(path));
    m_Written.push_back(path);
    return path;
  }

  /// The mesh of path id 1 read back from the file.
  Mesh* ReadBack(const std::string& path) {
    // Returns null if the file does not open, so callers assert on the result. The mesh is
    // awakened before the file is released, and it is used after that, so it must not depend on
    // the open file.
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    Mesh* mesh = nullptr;
    if (file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0) == kSerializedFileOpenSuccess) {
      mesh = NewMesh();
      file->ReadObject(1, false, *mesh);
      mesh->AwakeFromLoad(0);
    }
    file->Release();
    return mesh;
  }

 private:
  std::string m_Folder;
  std::vector<std::string> m_Written;
  bool m_OwnsFront = false;
};

TEST_F(MeshFileTest, EveryCompressionLevelLoadsFromAWrittenFile) {
  struct Case {
    uint8_t level;
    bool typeTrees;
    float tolerance;
  };
  // Level 0 must come back exactly; the higher levels are allowed a growing error. Files without
  // type trees take the route where the reader relies on the current layout alone.
  const Case cases[] = {{0, true, 0},     {0, false, 0},    {1, true, 1e-4f}, {1, false, 1e-4f},
                        {2, true, 1e-3f}, {3, true, 5e-3f}, {3, false, 5e-3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " trees " << c.typeTrees);
    Mesh* written = RichMesh(c.level);
    SerializedFileWriter writer;
    writer.SetTypeTrees(c.typeTrees);
    writer.AddObject(1, *written);
    LogCapture log;
    Mesh* read = ReadBack(Write(writer));
    ASSERT_NE(read, nullptr);
    // A clean load logs nothing, so even a warning that leaves the geometry intact fails the case.
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    EXPECT_EQ(read->GetMeshCompression(), c.level);
    ExpectSameGeometry(*read, *written, c.tolerance);
    if (c.level == 0) {
      std::vector<Vector3f> a(6), b(6);
      read->GetNormals(a.data());
      written->GetNormals(b.data());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(Vector3f) * 6), 0);
    }
  }
}

TEST_F(MeshTest, CompressedFormWritesEmptyPlainFieldsAndClonesStayExact) {
  Mesh* plain = RichMesh(0);
  Mesh* compressed = RichMesh(2);
  std::vector<uint8_t> plainBytes = TransferTest::Write(*plain);
  std::vector<uint8_t> compressedBytes = TransferTest::Write(*compressed);
  EXPECT_NE(plainBytes.size(), compressedBytes.size());

  // The plain form's compressed record is ten empty vectors and "m_UVInfo" 0.
  CompressedMesh empty;
  // An empty record is 5 times 20 plus 5 times 12 plus 4, so 164 bytes. Finding this whole run
  // inside the plain mesh's bytes shows that the compressed part is present but empty.
  std::vector<uint8_t> emptyRecord = TransferTest::Write(empty);
  EXPECT_EQ(emptyRecord.size(), 5u * 20 + 5 * 12 + 4);  // float forms 20 bytes, integer forms 12
  const std::string haystack(plainBytes.begin(), plainBytes.end());
  EXPECT_NE(haystack.find(std::string(emptyRecord.begin(), emptyRecord.end())), std::string::npos);
  // The write leaves the mesh's own data untouched.
  EXPECT_EQ(compressed->GetVertexCount(), 6u);

  // A clone through the copy flag keeps the exact plain data whatever the level.
  std::vector<uint8_t> cloneBytes = TransferTest::Write(*compressed, false, kTransferInMemoryCopy);
  // The source has level 2, yet the clone is compared with tolerance 0 and its weight must be
  // exactly 0.5, which shows that the copy flag bypasses compression.
  Mesh* clone = NewMesh();
  TransferTest::Read(*clone, cloneBytes, false, kTransferInMemoryCopy);
  ExpectSameGeometry(*clone, *compressed, 0);
  EXPECT_EQ(clone->GetSkin()[3].weight[1], 0.5f);

  // Type trees are the same in both forms.
  TypeTree a, b;
  // The tree has to describe the layout whatever level a mesh uses, so the compressed and plain
  // fields must appear in both.
  BuildTypeTreeForObject(*plain, a, 0);
  BuildTypeTreeForObject(*compressed, b, 0);
  EXPECT_EQ(a.GetNodeCount(), b.GetNodeCount());
  EXPECT_STREQ(a.Root().GetTypeName(), "Mesh");
  EXPECT_EQ(a.Root().Node().m_Version, 8);
}

TEST_F(MeshTest, BindPosesStreamRowByRow) {
  Mesh* mesh = MeshWithVertices(1);
  Matrix4x4f pose;
  // Each element holds its own storage index. Storage is by column, so a row in the stream reads
  // 0, 4, 8, 12, and a stream that followed memory order would not contain the expected run.
  for (int i = 0; i < 16; ++i) pose.m_Data[i] = float(i);
  mesh->SetBindPose(&pose, 1);
  std::vector<uint8_t> bytes = TransferTest::Write(*mesh);
  std::vector<float> expected = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  const std::string haystack(bytes.begin(), bytes.end());
  std::string needle(reinterpret_cast<const char*>(expected.data()), 64);
  // The length is given explicitly because the count contains zero bytes, which would otherwise
  // end the string after its first character.
  needle = std::string("\x01\x00\x00\x00", 4) + needle;  // the array's count
  EXPECT_NE(haystack.find(needle), std::string::npos);
}

TEST_F(MeshTest, SwappedReadTurnsIndexBytes0102Into258) {
  // 258 is 0x0102, and without a swap it would read as 0x0201, or 513. With 600 vertices both are
  // valid, so a missed swap shows up as a wrong value instead of as a dropped index buffer.
  Mesh* mesh = MeshWithVertices(600);
  const uint16_t indices[3] = {258, 0, 1};
  mesh->SetIndicesChecked(indices, 3, 0, kMeshTriangles, kIndices16Bit);
  std::vector<uint8_t> bytes = TransferTest::Write(*mesh, true);
  // The big-endian file stores the index as the bytes 01 02.
  const std::string haystack(bytes.begin(), bytes.end());
  // The searched bytes are the big-endian length 6 followed by the indices 258, 0 and 1, each with
  // its high byte first.
  EXPECT_NE(haystack.find(std::string("\x00\x00\x00\x06\x01\x02\x00\x00\x00\x01", 10)), std::string::npos);
  Mesh* read = NewMesh();
  TransferTest::Read(*read, bytes, true);
  ASSERT_EQ(MeshIndices(*read).size(), 3u);
  EXPECT_EQ(MeshIndices(*read)[0], 258);
  EXPECT_EQ(read->GetVertexCount(), 600u);
}

TEST_F(MeshFileTest, Version5MeshesConvertTheirChannelArrays) {
  LegacyMesh legacy;
  for (int i = 0; i < 4; ++i) {
    legacy.positions.push_back(Vector3f(float(i), 0, 0));
    legacy.normals.push_back(Vector3f(0, 1, 0));
    legacy.colors.push_back(ColorRGBA32(10, 20, 30, uint8_t(i)));
  }
  // Only two uv entries for four vertices: the load must accept the short array. Vertex 1 gets u =
  // 1 (uv[2] below), while vertex 2 has no entry and reads 0 (uv[4]).
  legacy.uv.push_back(Vector2f(0.5f, 0.5f));
  legacy.uv.push_back(Vector2f(1, 1));
  LegacySubMesh strip;
  strip.indexCount = 4;
  // The old flag has to turn into the strip topology, and the load then uploads the strip with its
  // triangles 0 1 2 and 2 1 3 behind it.
  strip.isTriStrip = 1;
  legacy.submeshes.push_back(strip);
  const uint16_t stripIndices[4] = {0, 1, 2, 3};
  legacy.indices.assign(reinterpret_cast<const uint8_t*>(stripIndices),
                        reinterpret_cast<const uint8_t*>(stripIndices) + 8);
  TypeTree tree = TransferTest::BuildTree(legacy);
  SerializedFileWriter writer;
  // The legacy tree is stored with the object, so the reader sees the old fields and version 5 and
  // has to convert them.
  writer.AddObjectBytes(1, kMeshClassID, TransferTest::Write(legacy), kMeshClassID, -1, &tree);
  LogCapture log;
  Mesh* mesh = ReadBack(Write(writer));
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(log.Lines().empty()) << log.Text();
  EXPECT_STREQ(mesh->GetName(), "legacy");
  EXPECT_EQ(mesh->GetAvailableChannels(), kShaderChannelMaskVertex | kShaderChannelMaskNormal |
                                              kShaderChannelMaskColor | kShaderChannelMaskTexCoord0);
  EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
  std::vector<ColorRGBA32> colors(4);
  mesh->GetColors32(colors.data());
  EXPECT_EQ(colors[3], ColorRGBA32(10, 20, 30, 3));
  std::vector<float> uv(8);
  mesh->GetUVs(0, uv.data(), 2);
  EXPECT_EQ(uv[2], 1.0f);
  EXPECT_EQ(uv[4], 0.0f);  // beyond the stored entries, as the resize left them
  EXPECT_EQ(mesh->GetSubMeshFull(0).topology, kMeshTriangleStrip);
  EXPECT_EQ(BufferIndices(mesh->GetRenderingData()->m_IndexBuffer),
            (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshTest, BakedCollisionBytesAreKeptAndCookedOnTheMainThread) {
  Mesh* source = MeshWithVertices(3);
  std::vector<uint8_t> bytes = TransferTest::Write(*source);
  // Replace the two empty baked arrays at the end with a convex array of three bytes.
  bytes.resize(bytes.size() - 8);
  // Each empty array was just a 4-byte count, hence the 8 bytes removed. The new tail is the count
  // 3, the bytes 7 8 9, one byte of padding and a zero count for the second array, 12 bytes in
  // all.
  ByteStreamWriter tail(ByteOrder::kLittle);
  tail.I32(3);
  tail.U8(7);
  tail.U8(8);
  tail.U8(9);
  tail.Align4();
  tail.I32(0);
  bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());

  // Without a physics interface the baked bytes must still survive the load, as the write-back
  // check below applies to both rounds.
  for (bool withPhysics : {false, true}) {
    CookedDataPhysics physics;
    if (withPhysics) SetPhysicsInterface(&physics);
    Mesh* read = NewMesh();
    TransferTest::Read(*read, bytes);
    EXPECT_TRUE(physics.created.empty());  // nothing during the read itself
    read->AwakeFromLoad(0);
    if (withPhysics) {
      ASSERT_EQ(physics.created.size(), 1u);
      EXPECT_TRUE(physics.created[0].first);
      EXPECT_EQ(physics.created[0].second, (std::vector<uint8_t>{7, 8, 9}));
      EXPECT_NE(read->GetCollisionConvexMesh(), nullptr);
    }
    // Written back as read, so saving or cloning loses nothing.
    EXPECT_EQ(TransferTest::Write(*read), bytes);
    if (withPhysics) {
      // The mesh is destroyed while the interface is still set, so that its cooked mesh is
      // released through it. The interface is then cleared, because physics is a local that ends
      // with this round.
      DestroyObject(read);
      EXPECT_EQ(physics.released.size(), 1u);
      SetPhysicsInterface(nullptr);
    }
  }
}

// Each case damages a valid three-vertex mesh through its writable accessors, which get past the
// checks of the setters. The damaged mesh is written as it is, and the read must log the error and
// drop the bad part.
TEST_F(MeshTest, LoadDropsEachCorruptPartWithAnError) {
  struct Case {
    const char* what;
    std::function<void(Mesh&)> damage;
    std::function<void(Mesh&)> check;
  };
  const Case cases[] = {
      {"index beyond the vertices",
       [](Mesh& m) {
         const uint16_t far[3] = {0, 1, 9};
         // The size-only flag is passed and the indices are then copied in by hand, so that index
         // 9 reaches the stream although the mesh has three vertices.
         m.SetIndicesChecked(far, 3, 0, kMeshTriangles, kIndices16Bit | kIndicesSizeOnly);
         std::memcpy(m.GetWritableIndexBuffer().data(), far, 6);
       },
       [](Mesh& m) { EXPECT_TRUE(m.GetIndexBuffer().empty()); }},
      {"submesh range beyond the index buffer", [](Mesh& m) { m.GetWritableSubMeshes()[0].indexCount = 300; },
       [](Mesh& m) { EXPECT_EQ(m.GetSubMeshFull(0).indexCount, 0u); }},
      {"skin of another count", [](Mesh& m) { m.GetWritableSkin().resize_initialized(2); },
       [](Mesh& m) { EXPECT_TRUE(m.GetSkin().empty()); }},
      {"negative bone index",
       [](Mesh& m) {
         // The count matches the three vertices here, so the negative bone index is the one reason
         // for dropping the skin.
         m.GetWritableSkin().resize_initialized(3);
         m.GetWritableSkin()[1].boneIndex[2] = -4;
       },
       [](Mesh& m) { EXPECT_TRUE(m.GetSkin().empty()); }},
      {"blend shape range",
       [](Mesh& m) {
         MeshBlendShape shape;
         // The shape claims five vertices while the list of blend shape vertices is empty.
         shape.vertexCount = 5;
         m.GetBlendShapes().shapes.push_back(shape);
       },
       [](Mesh& m) { EXPECT_TRUE(m.GetBlendShapes().shapes.empty()); }},
  };
  for (const Case& c : cases) {
    Mesh* mesh = MeshWithVertices(3);
    const int32_t triangle[3] = {0, 1, 2};
    mesh->SetTriangles(triangle, 3, 0);
    c.damage(*mesh);
    std::vector<uint8_t> bytes = TransferTest::Write(*mesh);
    Mesh* read = NewMesh();
    LogCapture log;
    TransferTest::Read(*read, bytes);
    EXPECT_TRUE(LogHas(log, "is corrupt and was dropped")) << c.what << ": " << log.Text();
    // Checked before AwakeFromLoad, so the bad part has to be dropped by the read itself.
    c.check(*read);
    read->AwakeFromLoad(0);  // and it uploads without reading out of bounds
  }
}

TEST_F(MeshTest, SwappedWriteReadsBackSwappedAsTheSameMesh) {
  // Written in the other byte order, read back by the plain swapped reader and by the safe
  // reader with the swap flag: the same mesh as a write and read in the device's order.
  const struct {
    uint8_t level;
    bool halfUVs;
    bool safeRead;
  } cases[] = {{0, false, false}, {0, true, false}, {0, true, true},
               {1, false, false}, {2, false, true}, {3, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << int(c.level) << " half " << c.halfUVs << " safe " << c.safeRead);
    Mesh* mesh = RichMesh(c.level);
    if (c.halfUVs) {
      // Half floats whose two bytes differ, so that a missing or double swap shows.
      {
        // Kept in a scope of its own, so the capture ends before the channel is filled and read.
        LogCapture quiet;  // float values do not convert to half: the channel is re-made empty
        mesh->SetChannelFormat(kShaderChannelTexCoord1, kChannelFormatFloat16, 2);
      }
      StrideIterator<uint16_t> half =
          mesh->GetChannelIterator<uint16_t>(kShaderChannelTexCoord1, kChannelFormatFloat16, 2);
      ASSERT_TRUE(half);
      // Vertex 0 gets 0x3401 and vertex 5 gets 0x3406; a missed swap would turn the first into
      // 0x0134.
      for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) (&half[v])[0] = (&half[v])[1] = uint16_t(0x3401 + v);
    }
    const std::vector<uint8_t> native = TransferTest::Write(*mesh);
    const std::vector<uint8_t> swapped = TransferTest::Write(*mesh, true);
    // Swapping reorders bytes but adds none, so the sizes must agree while the contents differ.
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_NE(native, swapped);
    // The reference is a mesh read from the native bytes, not the source, because compression
    // loses precision. Both reads lose the same amount, so they can be compared byte for byte at
    // every level.
    Mesh* expected = NewMesh();
    TransferTest::Read(*expected, native);
    Mesh* read = NewMesh();
    if (c.safeRead) {
      // The safe reader finds fields through a type tree, built here from the source mesh; the
      // byte order is given separately by the swap flag.
      TypeTree tree;
      BuildTypeTreeForObject(*mesh, tree, 0);
      TransferTest::SafeRead(*read, tree, swapped, kTransferSwapEndianness);
    } else {
      TransferTest::Read(*read, swapped, true);
    }
    const VertexData& a = read->GetVertexData();
    const VertexData& b = expected->GetVertexData();
    EXPECT_EQ(a.GetChannels(), b.GetChannels());
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    ASSERT_NE(a.GetDataPtr(), nullptr);
    EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()), 0);
    EXPECT_EQ(MeshIndices(*read), MeshIndices(*expected));
    ExpectSameGeometry(*read, *expected, 0);
    EXPECT_EQ(
        std::memcmp(read->GetSkin().data(), expected->GetSkin().data(), read->GetSkin().size() * sizeof(BoneInfluence)),
        0);
    if (c.level == 0) {
      // Nothing lost at level 0, and the writer left the mesh's own bytes as they were.
      EXPECT_EQ(std::memcmp(a.GetDataPtr(), mesh->GetVertexData().GetDataPtr(), a.GetDataSize()), 0);
      EXPECT_EQ(MeshIndices(*read), MeshIndices(*mesh));
      EXPECT_EQ(TransferTest::Write(*mesh), native);
    }
  }
}
