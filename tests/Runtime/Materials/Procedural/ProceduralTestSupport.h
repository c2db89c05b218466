/*
 * Supplies the material, host, graph and fixture that let SubstanceSystem run without real
 * material or texture objects. The fixture builds one package from the graph, gives it to each
 * material it adds and registers that material with the host under its id. The system finds
 * materials through the host and hands generated images back to it, which copies the bytes and
 * marks the matching output as present. The graph and the material block describe the same inputs
 * separately, so identifiers, types, order and altered outputs have to be changed in both
 * together.
 */
#pragma once
// Procedural materials without the object classes: materials as plain records the system
// reaches through its material interface, a host that records uploads and fences, and
// assemblies of the kit's format made by its writer.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

class FakeMaterial : public ISubstanceMaterial {
 public:
  ProceduralMaterialData data;
  int32_t pending = 0;
  std::string name = "Mat";
  int animationTicks = 0;
  ProceduralMaterialData& GetData() override { return data; }
  int32_t& PendingGenerations() override { return pending; }
  int32_t GetInstanceID() const override { return static_cast<int32_t>(data.materialId); }
  const char* GetMaterialName() const override { return name.c_str(); }
  void CheckNotFrozen(const char*) override {}
  // Takes over the whole snapshot but puts the material's own input values back by position, so a
  // value set after the snapshot was taken is not lost. If the two lists differ in length, only
  // the common part is restored and further inputs keep the snapshot's values.
  void CopyFromSnapshot(const ProceduralMaterialData& snapshot) override {
    std::vector<SubstanceInput> kept = data.inputs;
    data = snapshot;
    for (size_t i = 0; i < kept.size() && i < data.inputs.size(); ++i) data.inputs[i].value = kept[i].value;
    // An output with a nonzero upload state counts as having content; one already marked present
    // stays so.
    for (ProceduralOutputDesc& out : data.outputs) out.present = out.uploadState != 0 || out.present;
  }
  void UpdateAnimation(float) override { ++animationTicks; }
};

// Holds raw pointers to materials owned by the fixture. Erasing an entry from the materials map
// makes a material look destroyed to the system while the object itself stays alive for the test
// to examine.
class FakeHost : public ISubstanceMaterialHost {
 public:
  std::map<uint32_t, FakeMaterial*> materials;
  std::map<uint32_t, std::vector<uint8_t>> uploads;  // texture id -> level 0 bytes
  std::map<uint32_t, int> uploadCount;
  bool playMode = true;
  double time = 0.0;
  // Fence numbers start at 1, so a waitedFence of 0 means that no fence has been waited on yet.
  // Both are atomic because a fence may be inserted on one thread and waited on from another.
  std::atomic<uint32_t> nextFence{1};
  std::atomic<uint32_t> waitedFence{0};
  // Texture reads: answers by texture id (absent: no texture).
  std::map<uint32_t, bool> textureHasPixels;

  ISubstanceMaterial* FindMaterial(uint32_t id, bool) override {
    auto it = materials.find(id);
    return it == materials.end() ? nullptr : it->second;
  }
  bool UploadGeneratedImage(uint32_t textureId, SubstanceOutputImage& image) override {
    const auto* p = static_cast<const uint8_t*>(image.buffer);
    // The pixels are copied, so the record does not depend on the image buffer after this call.
    // The size assumes four bytes per pixel and covers level 0 only: 8 x 8 gives 256 bytes.
    uploads[textureId].assign(p, p + size_t(image.width) * image.height * 4);
    ++uploadCount[textureId];
    // The material's description learns that its output has content.
    for (auto& m : materials)
      for (ProceduralOutputDesc& out : m.second->data.outputs)
        if (out.textureId == textureId) {
          out.present = true;
          out.uploadState = 4;
        }
    return true;
  }
  // Always refuses the copy and leaves the destination untouched. The two flags tell the caller
  // which case it met: no entry means no texture, false means a texture without pixels in memory,
  // and true means pixels that could not be copied.
  bool CopyTextureInto(uint32_t textureId, ImageView&, bool& exists, bool& hasCpuPixels) override {
    auto it = textureHasPixels.find(textureId);
    exists = it != textureHasPixels.end();
    hasCpuPixels = exists && it->second;
    return false;
  }
  bool IsPlayModeActive() override { return playMode; }
  double GetCurrentTime() override { return time; }
  uint32_t InsertCpuFence() override { return nextFence.fetch_add(1); }
  void WaitOnCpuFence(uint32_t fence) override { waitedFence.store(fence); }
};

/// One graph: "$outputsize" (log2 sizes 3 x 3: 8 x 8), "tint" (float4, alters output 1),
/// "cells" (integer, alters output 2), "$randomseed" (alters output 3) and outputs 1 solid
/// (tint), 2 checker (cells), 3 noise, 4 gradient (altered by nothing).
inline std::vector<uint8_t> MakeGraph(const char* name = "graph") {
  SubstanceAssemblyWriter w(name);
  const uint32_t size[4] = {3, 3, 0, 0}, cells[4] = {2, 0, 0, 0}, seed[4] = {1, 0, 0, 0};
  const float tint[4] = {1, 0, 0, 1};
  w.AddInput("$outputsize", 10, 8, size, {1, 2, 3, 4});
  w.AddFloatInput("tint", 11, 3, tint, {1});
  w.AddInput("cells", 12, 4, cells, {2});
  w.AddInput("$randomseed", 13, 4, seed, {3});
  const float zero[8] = {}, checker[8] = {1, 1, 1, 1, 0, 0, 0, 1}, noise[8] = {2}, ramp[8] = {0, 0, 0, 1, 1, 1, 1, 1};
  // The two numbers after the generator are input identifiers: 11 ties the solid to "tint" and, on
  // the next line, 12 ties the checker to "cells". Zero means that the output names no input
  // there.
  w.AddOutput(1, kSubstanceGeneratorSolid, 11, 0, zero);
  // The first four floats are the white cell colour and the last four the black one.
  w.AddOutput(2, kSubstanceGeneratorChecker, 0, 12, checker);
  w.AddOutput(3, kSubstanceGeneratorNoise, 0, 0, noise);
  w.AddOutput(4, kSubstanceGeneratorGradient, 0, 0, ramp);
  return w.Finish();
}

// Builds one input record. The values fill the scalars from index 0, so the list must not be
// longer than the scalar array; the callers here pass four.
inline SubstanceInput MakeInput(const char* name, uint32_t identifier, int32_t internalType, uint32_t index,
                                std::set<uint32_t> altered, std::initializer_list<float> value) {
  SubstanceInput in;
  in.name = name;
  in.internalIdentifier = identifier;
  in.internalType = internalType;
  in.internalIndex = index;
  in.alteredTexturesUID = std::move(altered);
  int i = 0;
  for (float v : value) in.value.scalar[i++] = v;
  return in;
}

/// A material block over the graph: inputs as in MakeGraph, one RAW (RGBA32, one mip level)
/// output per authored UID, texture ids 100 + UID.
inline void FillMaterial(ProceduralMaterialData& data, uint32_t id, SubstancePackageData* package,
                         std::vector<uint32_t> outputs = {1, 2, 3, 4}, const char* prototype = "graph") {
  data.materialId = id;
  data.SetPackageData(package);
  data.prototypeName = prototype;
  data.flags = kProceduralFlagRegenerateAll;
  // The internal index equals the position in this list and the order in which MakeGraph adds its
  // inputs. Tests also rely on it, as inputs[1] is taken to be "tint".
  data.inputs = {MakeInput("$outputsize", 10, 8, 0, {1, 2, 3, 4}, {3, 3, 0, 0}),
                 MakeInput("tint", 11, 3, 1, {1}, {1, 0, 0, 1}), MakeInput("cells", 12, 4, 2, {2}, {2, 0, 0, 0}),
                 MakeInput("$randomseed", 13, 4, 3, {3}, {1, 0, 0, 0})};
  data.outputs.clear();
  for (uint32_t uid : outputs) {
    ProceduralOutputDesc out;
    // The material id is part of the texture id, so materials sharing a graph do not overwrite
    // each other's uploads: output 3 of material 2 gets 100 + 3 + 2000 = 2103. This stays unique
    // while UIDs are below 1000.
    out.textureId = 100 + uid + id * 1000;
    // Both halves carry the authored UID, so UID 3 becomes 0x0000000300000003.
    out.outputUID = uint64_t(uid) << 32 | uid;
    out.requestedFormat = kTexFormatRGBA32;
    out.outputFormat = 1;
    out.mipCount = 1;
    data.outputs.push_back(out);
  }
  // Adding the id to the first half gives each material its own hash.
  data.hash = Hash128(0x0102030405060708ull + id, 0x1112131415161718ull);
}

class ProceduralTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    std::vector<uint8_t> graph = MakeGraph();
    package = SubstancePackageData::Create(graph.data(), graph.size());
    // The cache directory is a path from the base fixture, so the base has to be set up first.
    GetCachingManager().Init(Path("VeltoCache").c_str());
    GetCachingManager().GetCurrentCache().WaitForIndex();
    // The system is created but not started. A test that wants the worker calls Start itself;
    // others post commands by hand and inspect the queues.
    system = std::make_unique<SubstanceSystem>(host);
  }
  void TearDown() override {
    // The system goes first because it works with the host's raw pointers to these materials. The
    // package is released once the materials that were given it are gone.
    system.reset();
    materials.clear();
    package->Release();
    FilesTest::TearDown();
  }
  // The returned reference stays valid when more materials are added, since growing the vector
  // moves the owning pointers and not the objects. Ids should be distinct: a repeated id replaces
  // the host's entry for the earlier material.
  FakeMaterial& AddMaterial(uint32_t id, std::vector<uint32_t> outputs = {1, 2, 3, 4}) {
    materials.push_back(std::make_unique<FakeMaterial>());
    FakeMaterial& m = *materials.back();
    FillMaterial(m.data, id, package, outputs);
    host.materials[id] = &m;
    return m;
  }
  /// Links and generates through a started system until it is idle.
  void RunToIdle() { system->WaitForCompletion(); }
  // A material that has not been linked has no handle to ask, so the answer is an empty list.
  std::vector<uint32_t> Computed(FakeMaterial& m) const {
    return m.data.linkedData ? substanceHandleComputedOutputs(m.data.linkedData->handle) : std::vector<uint32_t>{};
  }

  FakeHost host;
  SubstancePackageData* package = nullptr;
  std::unique_ptr<SubstanceSystem> system;
  std::vector<std::unique_ptr<FakeMaterial>> materials;
};
