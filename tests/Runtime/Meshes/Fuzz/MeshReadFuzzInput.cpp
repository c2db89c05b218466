/*
 * Turns a byte string into a mesh read and then runs the mesh through operations that depend on
 * its contents. The first byte picks one of four ways of reading, and the rest is the stored mesh.
 * The seed writer produces inputs of the same shape from a small valid mesh, so the reader and the
 * writer have to agree on that first byte.
 */
#include "tests/Runtime/Meshes/Fuzz/MeshReadFuzzInput.h"

#include <fstream>
#include <vector>

#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// These values are stored as the first byte of kept inputs, so renumbering them would change how
// those inputs are read.
enum FuzzKind : uint8_t { kPlain = 0, kSwapped = 1, kSafe = 2, kSafeSwapped = 3, kKindCount = 4 };

// Built once from an empty mesh and kept for the rest of the process, since the safe reads need
// the same layout for each input.
const TypeTree& MeshTree() {
  static TypeTree* tree = [] {
    auto* t = new TypeTree();
    Mesh mesh(kMemBaseObject, kCreateObjectDefault);
    BuildTypeTreeForObject(mesh, *t, 0);
    return t;
  }();
  return *tree;
}

void Exercise(Mesh& mesh) {
  mesh.AwakeFromLoad(0);
  mesh.RecalculateBounds();
  for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s) {
    mesh.RecalculateSubMeshVertexRange(s);
    mesh.GetSubMesh(s, true);
  }
  // Triangulation gets copies, so the mesh written at the end still has the submeshes and indices
  // that were read.
  dynamic_array<SubMesh> submeshes(kMemTempAlloc);
  submeshes.assign(mesh.GetSharedMeshData()->m_SubMeshes.begin(), mesh.GetSharedMeshData()->m_SubMeshes.end());
  dynamic_array<uint16_t> indices(kMemTempAlloc);
  const dynamic_array<uint8_t>& ib = mesh.GetIndexBuffer();
  // The index buffer is counted in bytes and may have an odd length here: 7 bytes give 3 indices,
  // and the copy below takes only 6 bytes.
  indices.resize_uninitialized(ib.size() / 2);
  if (!indices.empty()) std::memcpy(indices.data(), ib.data(), indices.size() * 2);
  Mesh::TriangulateStripsAndQuads(submeshes, indices);
  mesh.AreBoneIndicesBelow(4);
  mesh.GetSkinInfluences(2);
  std::vector<Vector3f> positions(mesh.GetVertexCount());
  if (!positions.empty()) mesh.GetVertices(positions.data());
  TransferTest::Write(mesh);
}

}  // namespace

void RunMeshReadFuzzInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // The remainder gives each possible byte a valid kind; 6, for example, becomes 2, a safe read.
  const uint8_t kind = data[0] % kKindCount;
  std::vector<uint8_t> bytes(data + 1, data + size);
  Mesh mesh(kMemBaseObject, kCreateObjectDefault);
  if (kind == kPlain || kind == kSwapped) {
    TransferTest::Read(mesh, bytes, kind == kSwapped);
  } else {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    // The reader works on the buffer above, so both stay in scope until FinishReading.
    MemoryCacheReader reader(buffer);
    SafeReadTransfer transfer;
    transfer.SetupReading(MeshTree(), &reader, 0, buffer.size(), kind == kSafeSwapped ? kTransferSwapEndianness : 0);
    mesh.TransferSafeRead(transfer);
    transfer.FinishReading();
  }
  // Runs whatever the read left in the mesh, including after input that broke off early.
  Exercise(mesh);
  mesh.MainThreadCleanup();
}

// Writes 16 files, one for each of four compression levels and four kinds. The folder must exist,
// because opening a file stream doesn't create it.
void WriteMeshReadFuzzSeeds(const std::string& folder) {
  for (uint8_t level = 0; level <= 3; ++level) {
    Mesh mesh(kMemBaseObject, kCreateObjectDefault);
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, -1}};
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetColors32(colors, 4);
    mesh.SetUVs2D(0, uv, 4);
    mesh.SetSubMeshCount(2, false);
    // A strip in one submesh and a plain list in the other, so that triangulation has something to
    // convert and something to keep.
    const int32_t strip[4] = {0, 1, 2, 3}, triangles[3] = {0, 2, 3};
    mesh.SetTriangles(strip, 4, 0, kMeshTriangleStrip);
    mesh.SetTriangles(triangles, 3, 1);
    BoneInfluence skin[4];
    for (BoneInfluence& b : skin) b.weight[0] = 0.4f, b.weight[1] = 0.3f, b.weight[2] = 0.2f, b.weight[3] = 0.1f;
    mesh.SetSkin(skin, 4);
    mesh.SetMeshCompression(level);
    for (uint8_t kind = 0; kind < kKindCount; ++kind) {
      // Plain and safe seeds share the same body; only the leading byte written below sends them
      // down different read paths.
      std::vector<uint8_t> stream = TransferTest::Write(mesh, kind == kSwapped || kind == kSafeSwapped);
      std::ofstream out(folder + "/level" + std::to_string(level) + "-kind" + std::to_string(kind), std::ios::binary);
      out.put(char(kind));
      out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    mesh.MainThreadCleanup();
  }
}
