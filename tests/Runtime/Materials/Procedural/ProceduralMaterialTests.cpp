/*
 * Checks procedural materials and their textures as engine objects: how they are stored and
 * loaded, edited, cloned, reloaded and registered. The fixture creates a small graph package for
 * each case and makes it available under ID 77, so a material is set up by adding texture
 * references, setting that package and attaching. Cases that expect generation requests construct
 * a SubstanceSystem without starting it, so requests stay in the worker queue and can be counted.
 * Several cases install process-wide hooks, such as resolvers, reload listeners and the frozen
 * error raiser, which have to be removed again before the next case.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Materials/Procedural/ProceduralTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace {

// The stored layout of an old procedural material: version 2 kept one size for both sides and
// had no mip-map switch; version 3 has both sizes and still no switch.
class OldProceduralMaterial : public NamedObject {
  // Takes the class ID of the real procedural material, so its stored data is read as that class.
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(OldProceduralMaterial, NamedObject, kProceduralMaterialClassID)

 public:
  OldProceduralMaterial() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(m_Version);
    // The same member is written under a different name depending on the version: as the single
    // m_MaximumSize up to version 2, and as m_Width beside m_Height from version 3 on.
    if (m_Version <= 2) {
      transfer.Transfer(m_MaximumSize, "m_MaximumSize");
    } else {
      transfer.Transfer(m_MaximumSize, "m_Width");
      transfer.Transfer(m_Height, "m_Height");
    }
  }
  int32_t m_Version = 2;
  // Differs from the height on purpose, so a read that mixes up the sides or copies one to the
  // other shows in version 3.
  int32_t m_MaximumSize = 10;
  int32_t m_Height = 7;
};

// The shader class's body, known before the first case registers the class list.
class ShaderClassEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterShaderClasses(); }
};
// Added while globals are initialized, before any case runs. GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_ShaderClasses =
    ::testing::AddGlobalTestEnvironment(new ShaderClassEnvironment);

SubstancePackageData* g_Package = nullptr;
// Knows the single ID 77; any other ID resolves to null, which is how a case imitates a missing
// package.
SubstancePackageData* ResolvePackage(int32_t id) { return id == 77 ? g_Package : nullptr; }

// Adds a graph package and its resolver to the texture test world. Objects created by a case go
// into the made list, through Make or by hand.
class ProceduralMaterialTest : public TextureWorldTest<UploadRecordingDevice> {
 protected:
  void SetUp() override {
    TextureWorldTest::SetUp();
    std::vector<uint8_t> graph = MakeGraph();
    g_Package = SubstancePackageData::Create(graph.data(), graph.size());
    SetSubstancePackageResolver(ResolvePackage);
  }
  // The package reference is given up last, after the base class has taken down its world and the
  // resolver can no longer hand the package out. The error raiser is cleared here because the
  // frozen case installs one that throws.
  void TearDown() override {
    TextureWorldTest::TearDown();
    SetSubstancePackageResolver(nullptr);
    SetProceduralFrozenErrorRaiser(nullptr);
    g_Package->Release();
  }
  ProceduralMaterial* Make() {
    ProceduralMaterial* material = ProceduralMaterial::CreateInstance(4, kMemBaseObject);
    made.push_back(material);
    return material;
  }
  // Writes an object into memory and returns the bytes. The cache has to be ended before the
  // buffer is copied out.
  template <class T>
  static std::vector<uint8_t> Write(T& object) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    object.TransferWrite(transfer);
    transfer.GetCache().End();
    return TransferTest::ToVector(buffer);
  }
  // Reads bytes over an existing object, so a case can show which of its fields the load replaces
  // and which it sets by rule.
  template <class T>
  static void Read(T& object, const std::vector<uint8_t>& bytes) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    object.TransferRead(transfer);
    transfer.GetCache().End();
  }
};

TEST_F(ProceduralMaterialTest, StoredFieldsComeBackWithTheLoadRulesAndThePrototypeNameFilledIn) {
  ProceduralMaterial* source = Make();
  source->SetName("Rock");
  ProceduralMaterialData& data = source->GetData();
  // Three flags with different fates: the legacy one is dropped by the round trip, the
  // changed-inputs one is cleared on the source as it is written, and the readable one survives.
  // The load adds the regenerate-all flag, so the loaded material ends with exactly two.
  data.flags = kProceduralFlagLegacyGenerateAtLoad | kProceduralFlagInputChangedSinceCache | kProceduralFlagReadable;
  data.loadingBehavior = 4;
  data.inputs = {MakeInput("tint", 11, 3, 1, {1, 4}, {0.5f, 0.25f, 0, 1})};
  data.inputs[0].enumValues = {{2, CoreString("two")}};
  data.hash = Hash128(0x0102, 0x0304);
  std::vector<uint8_t> bytes = Write(*source);
  // No prototype name was set, so the material's own name takes its place.
  EXPECT_EQ(std::string(data.prototypeName.c_str()), "Rock");  // filled in on writing too
  EXPECT_FALSE(data.HasFlag(kProceduralFlagInputChangedSinceCache));

  ProceduralMaterial* loaded = Make();
  Read(*loaded, bytes);
  const ProceduralMaterialData& back = loaded->GetData();
  EXPECT_EQ(back.loadingBehavior, 4);
  EXPECT_EQ(back.flags, kProceduralFlagReadable | kProceduralFlagRegenerateAll);
  ASSERT_EQ(back.inputs.size(), 1u);
  EXPECT_EQ(back.inputs[0].alteredTexturesUID, (std::set<uint32_t>{1, 4}));
  EXPECT_EQ(back.inputs[0].value.scalar[1], 0.25f);
  // Whatever the input's flags were before, after a load its value only waits to be pushed to the
  // graph.
  EXPECT_EQ(back.inputs[0].flags, kSubstanceInputPushNext);
  EXPECT_EQ(back.inputs[0].enumValues.size(), 1u);
  EXPECT_EQ(back.hash, data.hash);
  EXPECT_EQ(std::string(back.prototypeName.c_str()), "Rock");
}

TEST_F(ProceduralMaterialTest, LoadAttachesTexturesAndPackageAndQueuesWhenASystemExists) {
  FakeHost host;
  // Constructed but never started, so the request made by the load is still in the worker queue
  // when it is inspected.
  SubstanceSystem system(host);
  ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  made.push_back(texture);
  texture->GetOutputDesc().outputUID = uint64_t(1) << 32 | 1;
  ProceduralMaterial* material = Make();
  EXPECT_TRUE(material->GetData().HasFlag(kProceduralFlagBroken));  // no textures yet
  // Clears the broken flag a new material starts with, so the check after the load reports only
  // what the load itself found.
  material->GetData().flags = 0;
  material->GetTextures().push_back(ProceduralTextureReference(texture->GetInstanceID()));
  material->SetPackage(77);
  // One call does the whole setup: it resolves package 77, builds an output description from the
  // referenced texture and queues one generation.
  material->OnLoadComplete(0);
  EXPECT_FALSE(material->GetData().HasFlag(kProceduralFlagBroken));
  EXPECT_EQ(material->GetData().packageData, g_Package);
  ASSERT_EQ(material->GetData().outputs.size(), 1u);
  EXPECT_EQ(material->GetData().outputs[0].textureId, static_cast<uint32_t>(texture->GetInstanceID()));
  EXPECT_EQ(material->PendingGenerations(), 1);
  ASSERT_EQ(system.WorkerQueue().size(), 1u);
  EXPECT_EQ(system.WorkerQueue()[0].kind, 8);
  // A missing package breaks it.
  material->GetData().flags = 0;
  // The resolver returns null for 5, and attaching again turns that into the broken flag.
  material->SetPackage(5);
  material->AttachTextures();
  EXPECT_TRUE(material->GetData().HasFlag(kProceduralFlagBroken));
}

TEST_F(ProceduralMaterialTest, InputEditsAnimationAndTheFrozenCheck) {
  FakeHost host;
  SubstanceSystem system(host);
  ProceduralMaterial* material = Make();
  material->GetData().flags = 0;
  SubstanceInput clamped = MakeInput("count", 5, 4, 0, {}, {0});
  clamped.flags |= kSubstanceInputClamp;
  clamped.minimum = 0;
  clamped.maximum = 5;
  material->GetData().inputs = {clamped, MakeInput("$time", 6, 0, 1, {}, {0})};
  // Above the maximum of 5, so the clamp flag must bring the stored value down to exactly 5.
  const float seven[4] = {7.6f, 0, 0, 0};
  material->SetInputByName("count", seven);
  EXPECT_EQ(material->GetData().inputs[0].value.scalar[0], 5.0f);
  // An unknown name is simply ignored, with no input added and no error.
  material->SetInputByName("nothing", seven);

  material->SetAnimationUpdateRate(42);
  // The rate is 42 milliseconds and the times are in seconds. 1.030 comes 30 ms after the first
  // update and is too early, while 1.050 comes 50 ms after it and is due, so the $time input ends
  // at 1.050.
  for (float t : {1.000f, 1.030f, 1.050f}) material->UpdateAnimation(t);
  EXPECT_EQ(material->GetData().inputs[1].value.scalar[0], 1.050f);
  EXPECT_EQ(material->PendingGenerations(), 1);  // the second request merged into the queued link

  // The raiser is a plain function pointer, hence the plus sign that converts the lambda. Throwing
  // from it stops CheckNotFrozen and carries the message to the catch below.
  SetProceduralFrozenErrorRaiser(+[](const char* message) { throw std::runtime_error(message); });
  material->SetName("Lava");
  material->GetData().flags |= kProceduralFlagFrozen;
  try {
    material->CheckNotFrozen("Clone");
    FAIL() << "not raised";
  } catch (const std::runtime_error& e) {
    // The text has to name both the material and the refused call, so it is compared in full.
    EXPECT_STREQ(e.what(),
                 "ProceduralMaterial Lava has been frozen with FreezeAndReleaseSourceData() and Clone() cannot be used "
                 "anymore.");
  }
}

}  // namespace

namespace {

// Keeping the pixels and giving them out are separate decisions. A compressed output of a readable
// material keeps its 8 bytes but still refuses GetPixels, while a material that is not readable
// keeps nothing at all.
TEST_F(ProceduralMaterialTest, ReadableRawOutputsKeepTheirPixelsAndOthersRefuseGetPixels) {
  struct Case {
    const char* what;
    int32_t outputFormat;
    bool readable;
    bool kept;
    const char* warning;
  } cases[] = {{"readable RAW", 1, true, true, nullptr},
               {"compressed", 0, true, true, "should be set to RAW in order to use GetPixels32"},
               {"not readable", 1, false, false, "The isReadable property of Substance Mat should be set to true"}};
  for (const Case& c : cases) {
    ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
    made.push_back(texture);
    texture->GetOutputDesc().outputFormat = c.outputFormat;
    ProceduralMaterialData owner;
    owner.flags = c.readable ? uint32_t(kProceduralFlagReadable) : 0u;
    // The texture takes the readable setting and the name used in its warnings from the owner, so
    // this has to come before the upload.
    texture->SetOwnerMaterial(&owner, "Mat");
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    SubstanceOutputImage image;
    image.buffer = pixels.data();
    image.width = 2;
    image.height = 1;
    image.mipCount = 1;
    texture->UploadGeneratedImage(image);
    EXPECT_EQ(texture->GetBakedData().size(), c.kept ? 8u : 0u) << c.what;
    LogCapture log;
    std::vector<uint8_t> out(8, 0);
    // Two pixels of 4 bytes make a row of 8 bytes, which matches the uploaded image exactly.
    ImageView destination(2, 1, 8, kTexFormatRGBA32, out.data());
    bool ok = texture->ExtractImage(destination, 0, false, 0);
    EXPECT_EQ(ok, c.warning == nullptr) << c.what;
    if (ok) {
      EXPECT_EQ(out, pixels);
    } else {
      EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
      EXPECT_TRUE(log.Contains("Texture data not accessible.")) << log.Text();
      // The destination began as zeros, so this shows that a refused read writes nothing into it.
      EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    }
  }
}

}  // namespace

namespace {

// A clone is cheap at first: it refers to the same texture objects and package as its source but
// has no link of its own. A flag remembers that the textures still have to be copied, and the
// first rebuild does so and clears it.
TEST_F(ProceduralMaterialTest, CloneSharesTexturesUntilItsFirstRebuildGivesItItsOwn) {
  FakeHost host;
  SubstanceSystem system(host);
  ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  made.push_back(texture);
  texture->SetName("Albedo");
  texture->GetOutputDesc().outputUID = uint64_t(1) << 32 | 1;
  ProceduralMaterial* source = Make();
  source->GetData().flags = kProceduralFlagFixedSystemInputs;
  source->GetTextures().push_back(ProceduralTextureReference(texture->GetInstanceID()));
  source->SetPackage(77);
  source->AttachTextures();
  ProceduralMaterial* clone = source->Clone();
  ASSERT_NE(clone, nullptr);
  made.push_back(clone);
  // Compares the low eight flag bits only.
  EXPECT_EQ(clone->GetData().flags & 0xFF, kProceduralFlagClone | kProceduralFlagTexturesMustBeCloned);
  EXPECT_EQ(clone->GetData().packageData, g_Package);
  EXPECT_EQ(clone->GetTextures()[0].GetInstanceID(), texture->GetInstanceID());
  EXPECT_EQ(clone->GetData().linkedData, nullptr);

  // Replaces the shared reference with a copy and queues a generation, since the copy has no
  // pixels of its own yet.
  clone->RebuildTextures();
  int32_t own = clone->GetTextures()[0].GetInstanceID();
  EXPECT_NE(own, texture->GetInstanceID());
  auto* copy = dynamic_cast<ProceduralTexture*>(InstanceIDToObjectIfLive(own));
  ASSERT_NE(copy, nullptr);
  made.push_back(copy);
  EXPECT_STREQ(copy->GetName(), "Albedo");
  EXPECT_EQ(copy->GetOutputDesc().outputUID, texture->GetOutputDesc().outputUID);
  // Until it receives an image, the copy remembers which texture it was made from. The flag and
  // the source's texture ID are what a later upload uses to swap it into the material.
  EXPECT_TRUE(copy->GetOutputDesc().flags & kProceduralTextureReplaceSource);
  EXPECT_EQ(copy->GetSourceTextureId(), static_cast<uint32_t>(texture->GetTextureId().m_ID));
  EXPECT_FALSE(clone->GetData().HasFlag(kProceduralFlagTexturesMustBeCloned));
  EXPECT_EQ(clone->PendingGenerations(), 1);
  ASSERT_EQ(system.WorkerQueue().size(), 1u);
  EXPECT_EQ(system.WorkerQueue()[0].kind, 8);

  // A frozen material makes no clone.
  source->GetData().flags |= kProceduralFlagFrozen;
  EXPECT_EQ(source->Clone(), nullptr);
}

// Versions 1 and 2 hold one size, which has to fill both sides, so 10 gives 10 by 10. Version 3
// holds both and gives 10 by 7. None of them stores the mip-map switch, and its absence has to
// read as on.
TEST_F(ProceduralMaterialTest, OldStoredSizesAndTheMissingMipMapSwitchReadSafely) {
  struct Case {
    int32_t version;
    int32_t width, height;
  };
  for (const Case c : {Case{2, 10, 10}, Case{1, 10, 10}, Case{3, 10, 7}}) {
    OldProceduralMaterial stored;
    stored.m_Version = c.version;
    ProceduralMaterial* loaded = Make();
    // Read over a material that would not generate mip maps: the missing switch turns them on.
    std::vector<uint8_t> bytes = Write(*loaded);
    SafeReadFrom(stored, *loaded);
    EXPECT_EQ(loaded->GetWidth(), c.width) << c.version;
    EXPECT_EQ(loaded->GetHeight(), c.height) << c.version;
    EXPECT_TRUE(loaded->GetGenerateMipmaps());
  }
}

TEST_F(ProceduralMaterialTest, ACloneOfATextureTakesItsSourcesPlaceInTheMaterialOnce) {
  // The property sheet finds textures through this hook, which accepts an ID only if it belongs to
  // a live object that can describe itself as a texture.
  SetTexEnvTextureResolver(+[](int32_t id, ShaderTextureSource& out) {
    Object* texture = InstanceIDToObjectIfLive(id);
    return texture && FillShaderTextureSource(*texture, out);
  });
  ProceduralTexture* source = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  ProceduralTexture* other = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  made.push_back(source);
  made.push_back(other);
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(shader, nullptr);
  made.push_back(shader);
  const std::string text =
      "Shader \"Test/Procedural\" { Properties { _MainTex (\"a\", 2D) = \"white\" {} _DetailTex (\"b\", 2D) = "
      "\"white\" {} _BumpMap (\"c\", 2D) = \"bump\" {} } SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
      "Program \"fp\" { SubProgram { \"f\" } } } } }";
  shader->SetScriptText(text.data(), text.size());
  ProceduralMaterial* owner = Make();
  owner->SetShader(shader);
  const int32_t main = GetShaderPropertyId("_MainTex");
  const int32_t detail = GetShaderPropertyId("_DetailTex");
  const int32_t bump = GetShaderPropertyId("_BumpMap");
  // The source fills two slots and another texture the third, so the case can tell replacing every
  // use of the source from replacing just the first use, or everything.
  owner->SetTexture(main, source->GetInstanceID());
  owner->SetTexture(detail, source->GetInstanceID());
  owner->SetTexture(bump, other->GetInstanceID());
  // The copy is given the owner's instance ID, which lets its upload find the material whose slots
  // it must change.
  ProceduralTexture* copy =
      ProceduralTexture::CloneForMaterial(*source, owner->GetInstanceID(), &owner->GetData(), owner->GetName());
  made.push_back(copy);
  ASSERT_TRUE(copy->GetOutputDesc().flags & kProceduralTextureReplaceSource);

  // Four by four pixels at 4 bytes each, enough for the single mip level described below.
  std::vector<uint8_t> pixels(4 * 4 * 4, 3);
  SubstanceOutputImage image;
  image.buffer = pixels.data();
  image.width = 4;
  image.height = 4;
  image.mipCount = 1;
  // The first upload performs the swap: each slot that showed the source now shows the copy, and
  // the flag is cleared so that it cannot happen again.
  copy->UploadGeneratedImage(image);
  EXPECT_EQ(owner->GetTexture(main), copy->GetInstanceID());
  EXPECT_EQ(owner->GetTexture(detail), copy->GetInstanceID());
  EXPECT_EQ(owner->GetTexture(bump), other->GetInstanceID()) << "another texture stays";
  EXPECT_FALSE(copy->GetOutputDesc().flags & kProceduralTextureReplaceSource);

  // Only once: a later upload leaves the material's choice alone.
  owner->SetTexture(main, source->GetInstanceID());
  copy->UploadGeneratedImage(image);
  EXPECT_EQ(owner->GetTexture(main), source->GetInstanceID());
  // The hook is shared by the whole process and this case installed it, so it is removed here.
  SetTexEnvTextureResolver(nullptr);
}

TEST_F(ProceduralMaterialTest, AFullTextureReloadReleasesAndRegeneratesTheMaterials) {
  // The system is not started, so pending counts only rise when a reload makes a new request and
  // never fall because work was finished.
  FakeHost host;
  SubstanceSystem system(host);
  // The reload finds the materials by class, and the class installs its reload listener.
  RegisterProceduralClasses();
  InitializeAllClasses();
  ProceduralMaterial::InitializeClass();
  std::vector<uint8_t> pixels(4 * 4 * 4, 3);
  SubstanceOutputImage image;
  image.buffer = pixels.data();
  image.width = image.height = 4;
  image.mipCount = 1;
  // Builds a material with the given number of textures. The flags are cleared just before
  // attaching, because a new material counts as broken until it has textures.
  auto makeMaterial = [&](int32_t behaviour, int textures) {
    ProceduralMaterial* material = Make();
    material->GetData().loadingBehavior = behaviour;
    material->SetPackage(77);
    for (int i = 0; i < textures; ++i) {
      ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
      made.push_back(texture);
      material->GetTextures().push_back(ProceduralTextureReference(texture->GetInstanceID()));
    }
    material->GetData().flags = 0;
    material->AttachTextures();
    return material;
  };
  auto texture = [](ProceduralMaterial* m, size_t i) {
    return dynamic_cast<ProceduralTexture*>(InstanceIDToObjectIfLive(m->GetTextures()[i].GetInstanceID()));
  };
  // Generated everywhere; one output of the second still shows its placeholder.
  ProceduralMaterial* generated = makeMaterial(1, 2);
  ProceduralMaterial* partial = makeMaterial(1, 2);
  // Both materials get their first output uploaded, but only one gets its second. The other keeps
  // a placeholder there, which is what excludes it from regeneration after a release.
  for (ProceduralMaterial* m : {generated, partial}) texture(m, 0)->UploadGeneratedImage(image);
  texture(generated, 1)->UploadGeneratedImage(image);

  const size_t deletedBefore = device.deleted.size();
  // The first argument releases the GPU textures and the second loads them again; the calls below
  // try each one alone.
  Texture::ReloadAllTextures(true, true);
  // The generated material dropped its GPU textures and generates again; the partial one
  // dropped the generated output only and is not regenerated.
  EXPECT_EQ(texture(generated, 0)->GetOutputDesc().uploadState, kProceduralUploadNone);
  EXPECT_EQ(texture(generated, 0)->GetUploadedParameters(), TextureParameters());
  EXPECT_EQ(texture(partial, 0)->GetOutputDesc().uploadState, kProceduralUploadNone);
  EXPECT_EQ(texture(partial, 1)->GetOutputDesc().uploadState, kProceduralUploadPlaceholder);
  // Two generated outputs of the first material and one of the second make three deletions. The
  // placeholder is not deleted.
  EXPECT_EQ(device.deleted.size(), deletedBefore + 3);
  EXPECT_EQ(generated->PendingGenerations(), 1);
  EXPECT_EQ(partial->PendingGenerations(), 0);
  EXPECT_TRUE(generated->GetData().HasFlag(kProceduralFlagRegenerateAll));
  // The values have to be sent again as well, otherwise the regenerated outputs could be computed
  // from inputs the graph never received.
  for (const SubstanceInput& input : generated->GetData().inputs) EXPECT_TRUE(input.flags & kSubstanceInputPushNext);

  // Without the release every material regenerates (the first one's request is still queued,
  // so the new one merges into it).
  Texture::ReloadAllTextures(false, true);
  EXPECT_EQ(generated->PendingGenerations(), 1);
  EXPECT_EQ(partial->PendingGenerations(), 1);
  // An unload alone regenerates nothing.
  Texture::ReloadAllTextures(true, false);
  EXPECT_EQ(partial->PendingGenerations(), 1);
  // Takes the reload listener out again, so texture reloads in later cases do not reach procedural
  // materials.
  ProceduralMaterial::CleanupClass();
}

TEST_F(ProceduralMaterialTest, BakedMaterialsUploadTheirBakedDataAgainAndEmptiedDataComesFromTheFile) {
  RegisterProceduralClasses();
  InitializeAllClasses();
  ProceduralMaterial* baked = Make();
  // Behaviour 3 marks the material as baked: its pixels are stored data, so a reload uploads them
  // and never queues a generation.
  baked->GetData().loadingBehavior = 3;
  ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  made.push_back(texture);
  texture->GetBakedData().assign(4 * 4 * 4, 9);
  // Width, height, mip count and format have to describe the 64 bytes assigned above.
  texture->GetBakedParameters() = {4, 4, 1, kTexFormatRGBA32};
  // The upload hands the bytes over and leaves the baked data empty, which is the state the first
  // reload starts from.
  texture->UploadBakedData();
  baked->GetTextures().push_back(ProceduralTextureReference(texture->GetInstanceID()));
  baked->GetData().flags = 0;
  baked->AttachTextures();
  ASSERT_TRUE(texture->GetBakedData().empty());
  // The bytes left with their upload: the texture asks its file for them again (this one was
  // made at run time and has none).
  CreatePersistentManager();
  {
    LogCapture log;
    // With no bytes in memory the texture turns to its file. An object made at run time has none,
    // so the attempt ends in a logged message and the texture stays without an upload.
    ProceduralMaterial::ReloadAll(true, true);
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
  }
  EXPECT_EQ(texture->GetOutputDesc().uploadState, kProceduralUploadNone);
  EXPECT_EQ(baked->PendingGenerations(), 0) << "baked materials never generate";
  // With its bytes in memory it uploads them directly.
  texture->GetBakedData().assign(4 * 4 * 4, 9);
  // Counted just before the reload, so the earlier upload is left out and exactly one new upload
  // is expected.
  const size_t uploads = device.uploads.size();
  ProceduralMaterial::ReloadAll(false, true);
  EXPECT_EQ(device.uploads.size(), uploads + 1);
  EXPECT_EQ(texture->GetOutputDesc().uploadState, kProceduralUploadBaked);
  // Matches the CreatePersistentManager call above, which was needed for the attempt to read from
  // disk.
  DestroyPersistentManager();
}

// Goes through the whole life of the class registration: register, initialize, run the class
// initializers, then clean up. The reload listener has to appear with the initializers and be gone
// after the cleanup.
TEST_F(ProceduralMaterialTest, TheClassesRegisterWithTheirTransfers) {
  RegisterProceduralClasses();
  InitializeAllClasses();
  RunClassInitializers();
  const TypeInfo* material = FindTypeInfo(kProceduralMaterialClassID);
  ASSERT_NE(material, nullptr);
  EXPECT_TRUE(IsDerivedFrom(kProceduralMaterialClassID, kMaterialClassID));
  EXPECT_TRUE(IsDerivedFrom(kProceduralTextureClassID, kTextureClassID));
  // Creating by class ID shows that the registered factory builds the real type and not just a
  // base object. The object is destroyed right away, as it never enters the made list.
  Object* created = CreateObjectFromClassID(kProceduralTextureClassID, 0, kMemBaseObject, kCreateObjectDefault);
  EXPECT_NE(dynamic_cast<ProceduralTexture*>(created), nullptr);
  if (created) DestroyObjectChecked(created, 0);
  EXPECT_NE(GetTextureReloadListeners().rebuildProceduralTextures, nullptr) << "installed by the class";
  CleanupAllClasses();
  EXPECT_EQ(GetTextureReloadListeners().rebuildProceduralTextures, nullptr);
}

}  // namespace

// The class sits in an unnamed namespace and cannot be named from another source file, so its
// transfer slots have to be defined here, after the Transfer template they use.
VELTO_IMPLEMENT_TRANSFER_SLOTS(OldProceduralMaterial)
