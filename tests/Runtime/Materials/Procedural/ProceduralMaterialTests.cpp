#include <gtest/gtest.h>

#include <stdexcept>

#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Materials/Procedural/ProceduralTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace {

SubstancePackageData* g_Package = nullptr;
SubstancePackageData* ResolvePackage(int32_t id) { return id == 77 ? g_Package : nullptr; }

class ProceduralMaterialTest : public TextureWorldTest<UploadRecordingDevice> {
 protected:
  void SetUp() override {
    TextureWorldTest::SetUp();
    std::vector<uint8_t> graph = MakeGraph();
    g_Package = SubstancePackageData::Create(graph.data(), graph.size());
    SetSubstancePackageResolver(ResolvePackage);
  }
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
  data.flags = kProceduralFlagLegacyGenerateAtLoad | kProceduralFlagInputChangedSinceCache | kProceduralFlagReadable;
  data.loadingBehavior = 4;
  data.inputs = {MakeInput("tint", 11, 3, 1, {1, 4}, {0.5f, 0.25f, 0, 1})};
  data.inputs[0].enumValues = {{2, CoreString("two")}};
  data.hash = Hash128(0x0102, 0x0304);
  std::vector<uint8_t> bytes = Write(*source);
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
  EXPECT_EQ(back.inputs[0].flags, kSubstanceInputPushNext);
  EXPECT_EQ(back.inputs[0].enumValues.size(), 1u);
  EXPECT_EQ(back.hash, data.hash);
  EXPECT_EQ(std::string(back.prototypeName.c_str()), "Rock");
}

TEST_F(ProceduralMaterialTest, LoadAttachesTexturesAndPackageAndQueuesWhenASystemExists) {
  FakeHost host;
  SubstanceSystem system(host);
  ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
  made.push_back(texture);
  texture->GetOutputDesc().outputUID = uint64_t(1) << 32 | 1;
  ProceduralMaterial* material = Make();
  EXPECT_TRUE(material->GetData().HasFlag(kProceduralFlagBroken));  // no textures yet
  material->GetData().flags = 0;
  material->GetTextures().push_back(ProceduralTextureReference(texture->GetInstanceID()));
  material->SetPackage(77);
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
  const float seven[4] = {7.6f, 0, 0, 0};
  material->SetInputByName("count", seven);
  EXPECT_EQ(material->GetData().inputs[0].value.scalar[0], 5.0f);
  material->SetInputByName("nothing", seven);

  material->SetAnimationUpdateRate(42);
  for (float t : {1.000f, 1.030f, 1.050f}) material->UpdateAnimation(t);
  EXPECT_EQ(material->GetData().inputs[1].value.scalar[0], 1.050f);
  EXPECT_EQ(material->PendingGenerations(), 1);  // the second request merged into the queued link

  SetProceduralFrozenErrorRaiser(+[](const char* message) { throw std::runtime_error(message); });
  material->SetName("Lava");
  material->GetData().flags |= kProceduralFlagFrozen;
  try {
    material->CheckNotFrozen("Clone");
    FAIL() << "not raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "ProceduralMaterial Lava has been frozen with FreezeAndReleaseSourceData() and Clone() cannot be used anymore.");
  }
}

}  // namespace

namespace {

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
    ImageView destination(2, 1, 8, kTexFormatRGBA32, out.data());
    bool ok = texture->ExtractImage(destination, 0, false, 0);
    EXPECT_EQ(ok, c.warning == nullptr) << c.what;
    if (ok) {
      EXPECT_EQ(out, pixels);
    } else {
      EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
      EXPECT_TRUE(log.Contains("Texture data not accessible.")) << log.Text();
      EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
    }
  }
}

}  // namespace

namespace {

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
  EXPECT_EQ(clone->GetData().flags & 0xFF,
            kProceduralFlagClone | kProceduralFlagTexturesMustBeCloned);
  EXPECT_EQ(clone->GetData().packageData, g_Package);
  EXPECT_EQ(clone->GetTextures()[0].GetInstanceID(), texture->GetInstanceID());
  EXPECT_EQ(clone->GetData().linkedData, nullptr);

  clone->RebuildTextures();
  int32_t own = clone->GetTextures()[0].GetInstanceID();
  EXPECT_NE(own, texture->GetInstanceID());
  auto* copy = dynamic_cast<ProceduralTexture*>(InstanceIDToObjectIfLive(own));
  ASSERT_NE(copy, nullptr);
  made.push_back(copy);
  EXPECT_STREQ(copy->GetName(), "Albedo");
  EXPECT_EQ(copy->GetOutputDesc().outputUID, texture->GetOutputDesc().outputUID);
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

}  // namespace
