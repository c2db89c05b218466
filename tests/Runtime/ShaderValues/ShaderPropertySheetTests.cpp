/*
 * Checks the property sheet, which keeps entries (name id, byte offset, flags) grouped by kind
 * over one buffer of values. A setter finds or inserts its entry, converts a gamma-flagged value
 * when the active colour space is linear, and writes the bytes; setting a texture also maintains
 * vector entries for its scale and offset, texel size and decode constants. Later cases copy,
 * clear, hash and compare whole sheets, then write them to a flat form that is read back in place,
 * with malformed forms refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Sets the active colour space for one case and restores the previous one.
class ColorSpaceScope {
 public:
  // The previous space is read in the initialiser, before the body changes it. The setting is
  // global, so without the destructor a case would leak its colour space into the ones that run
  // after it.
  explicit ColorSpaceScope(ColorSpace space) : m_Previous(GetActiveColorSpace()) { SetActiveColorSpace(space); }
  ~ColorSpaceScope() { SetActiveColorSpace(m_Previous); }

 private:
  ColorSpace m_Previous;
};

int32_t Id(const char* name) { return FastPropertyName::IdForName(name); }

// Reads the bytes as they lie in the value buffer, without the conversion back to gamma that
// GetFloatAt makes. Comparing the two shows what was stored and what a caller sees.
float StoredFloat(const ShaderPropertySheet& sheet, int index) {
  float v;
  std::memcpy(&v, sheet.GetValueAt(index), 4);
  return v;
}
Vector4f StoredVector(const ShaderPropertySheet& sheet, int index) {
  Vector4f v;
  std::memcpy(&v, sheet.GetValueAt(index), 16);
  return v;
}

// Gives six numbers: where each of the five kinds begins, in the order float, vector, matrix,
// texture, buffer, and then the end of the last. Two equal neighbours mean that the kind between
// them has no entries.
std::vector<int> Bounds(const ShaderPropertySheet& sheet) {
  std::vector<int> b;
  for (int k = 0; k < ShaderPropertySheet::kKindCount; ++k)
    b.push_back(sheet.GetRangeBegin(ShaderPropertySheet::Kind(k)));
  b.push_back(sheet.GetRangeEnd(ShaderPropertySheet::kBuffer));
  return b;
}

// One of every kind, a flagged colour and a texture with its companions.
void FillSample(ShaderPropertySheet& sheet) {
  // The sample ends with nine entries: two floats, four vectors (the colour and three texture
  // companions), one matrix, one texture and one buffer.
  sheet.SetFloat(Id("_Cutoff"), 0.25f);
  sheet.SetFloat(Id("_Glossiness"), true, 0.5f);
  sheet.SetVector(Id("_Color"), Vector4f(0.5f, 0.25f, 1.0f, 0.5f), true);
  Matrix4x4f m(Matrix4x4f::kInitIdentity);
  m.m_Data[12] = 3.0f;
  sheet.SetMatrix(Id("_Projector"), m);
  ShaderTextureSource texture;
  texture.textureId = 41;
  texture.deviceWidth = 64, texture.deviceHeight = 32;
  texture.texelWidth = 1.0f / 64, texture.texelHeight = 1.0f / 32;
  sheet.SetTextureWithScaleOffset(Id("_MainTex"), &texture, 2.0f, 2.0f, 0.5f, 0.0f);
  sheet.SetBuffer(Id("_Particles"), 7);
}

}  // namespace

TEST(ShaderPropertySheet, GammaFlaggedValuesAreStoredLinearAndReadBackInGamma) {
  const float linearHalf = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
  EXPECT_FLOAT_EQ(linearHalf, 0.21404114f);
  // The values cover the parts of the curve: the power segment, its fixed points 0 and 1, a value
  // above 1, which uses a plain power of 2.2, and 0.04, which lies on the straight segment near
  // black and is stored as 0.04 / 12.92, about 0.0031.
  const struct {
    float value;
    float stored;
  } cases[] = {{0.5f, linearHalf}, {1.0f, 1.0f}, {0.0f, 0.0f}, {2.0f, std::pow(2.0f, 2.2f)}, {0.04f, 0.04f / 12.92f}};
  // The scope is a named object so that it lasts to the end of the case; an unnamed temporary
  // would restore the old space at once.
  ColorSpaceScope linear(kLinearColorSpace);
  for (const auto& c : cases) {
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_Gloss"), true, c.value);
    EXPECT_EQ(StoredFloat(sheet, 0), c.stored) << c.value;
    EXPECT_NEAR(sheet.GetFloatAt(0), c.value, 1e-5f) << c.value;
  }
  // The end points must come back exactly, not merely within the tolerance allowed above.
  for (float exact : {0.0f, 1.0f}) {
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_Gloss"), true, exact);
    EXPECT_EQ(sheet.GetFloatAt(0), exact);
  }
}

TEST(ShaderPropertySheet, NothingConvertsInGammaSpace) {
  ColorSpaceScope gamma(kGammaColorSpace);
  ShaderPropertySheet sheet;
  sheet.SetFloat(Id("_Gloss"), true, 0.5f);
  sheet.SetVector(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), true);
  EXPECT_EQ(StoredFloat(sheet, 0), 0.5f);
  EXPECT_EQ(StoredVector(sheet, 1), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
  // The flag is recorded even though the value was stored unconverted.
  EXPECT_EQ(sheet.GetFlagsAt(0), ShaderPropertySheet::kFlagGamma);
}

TEST(ShaderPropertySheet, TheGammaFlagIsSetLaterAndNeverCleared) {
  ColorSpaceScope linear(kLinearColorSpace);
  ShaderPropertySheet sheet;
  const int32_t id = Id("_Gloss");
  sheet.SetFloat(id, false, 0.5f);
  EXPECT_EQ(StoredFloat(sheet, 0), 0.5f);
  // Setting the same property with the flag adds it to the existing entry.
  sheet.SetFloat(id, true, 0.5f);
  EXPECT_EQ(sheet.GetFlagsAt(0), ShaderPropertySheet::kFlagGamma);
  // Passing false does not remove the flag, so 0.5 is still taken as a gamma value and stored as
  // about 0.214.
  sheet.SetFloat(id, false, 0.5f);
  EXPECT_FLOAT_EQ(StoredFloat(sheet, 0), 0.21404114f);
  EXPECT_EQ(sheet.GetPropertyCount(), 1);
}

TEST(ShaderPropertySheet, ColoursConvertXyzButSetVectorComponentConvertsAnyComponent) {
  ColorSpaceScope linear(kLinearColorSpace);
  ShaderPropertySheet sheet;
  sheet.SetVector(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), true);
  Vector4f stored = StoredVector(sheet, 0);
  EXPECT_FLOAT_EQ(stored.x, 0.21404114f);
  EXPECT_FLOAT_EQ(stored.z, 0.21404114f);
  // The fourth component of a flagged vector is stored as given, since alpha is not a gamma value.
  EXPECT_EQ(stored.w, 0.5f);
  Vector4f back = sheet.GetVectorAt(0);
  EXPECT_NEAR(back.x, 0.5f, 1e-5f);
  EXPECT_EQ(back.w, 0.5f);

  // The property is new, so the given vector supplies the components that are not being set: x is
  // 0.5 and converts to 0.214, y stays 1, and the w of 1 is replaced by 0.5. Here w converts too,
  // unlike in SetVector.
  sheet.SetVectorComponent(Id("_Tint"), 3, Vector4f(0.5f, 1.0f, 0.0f, 1.0f), true, 0.5f);
  int tint = sheet.FindVector(Id("_Tint"));
  stored = StoredVector(sheet, tint);
  EXPECT_FLOAT_EQ(stored.x, 0.21404114f);
  EXPECT_EQ(stored.y, 1.0f);
  EXPECT_FLOAT_EQ(stored.w, 0.21404114f);
  // Unflagged: the component is stored as given.
  sheet.SetVectorComponent(Id("_Plain"), 1, Vector4f(0, 0, 0, 0), false, 0.5f);
  EXPECT_EQ(StoredVector(sheet, sheet.FindVector(Id("_Plain"))), Vector4f(0, 0.5f, 0, 0));
}

TEST(ShaderPropertySheet, EntriesGroupByKindAndValuesNeverMove) {
  ShaderPropertySheet sheet;
  sheet.SetVector(Id("_V1"), Vector4f(1, 2, 3, 4));
  sheet.SetFloat(Id("_F1"), 1.0f);
  sheet.SetMatrix(Id("_M1"), Matrix4x4f(Matrix4x4f::kInitIdentity));
  sheet.SetFloat(Id("_F2"), 2.0f);
  sheet.SetBuffer(Id("_B1"), 9);
  // Floats hold indices 0 and 1, the vector 2, the matrix 3 and the buffer 4; there are no
  // textures, so 4 appears twice.
  EXPECT_EQ(Bounds(sheet), (std::vector<int>{0, 2, 3, 4, 4, 5}));
  EXPECT_EQ(sheet.FindFloat(Id("_F1")), 0);
  EXPECT_EQ(sheet.FindFloat(Id("_F2")), 1);
  EXPECT_EQ(sheet.FindVector(Id("_V1")), 2);
  // A lookup searches the range of its own kind, so a vector's name is not found among the floats.
  EXPECT_EQ(sheet.FindFloat(Id("_V1")), -1);
  EXPECT_TRUE(sheet.HasProperty(Id("_B1")));
  EXPECT_FALSE(sheet.HasProperty(Id("_Absent")));
  // The first value kept its offset while others were added after it.
  EXPECT_EQ(sheet.GetOffsetAt(2), 0);
  EXPECT_EQ(*sheet.FindVectorValue(Id("_V1")), Vector4f(1, 2, 3, 4));
  EXPECT_EQ(*sheet.FindFloatValue(Id("_F2")), 2.0f);
  EXPECT_EQ(*sheet.FindBufferValue(Id("_B1")), 9u);
  EXPECT_EQ(sheet.FindMatrixValue(Id("_F1")), nullptr);
  // The sizes add up in the order of setting: vector, float, matrix, float, buffer, 92 bytes with
  // no gaps.
  EXPECT_EQ(sheet.GetValueBufferSize(), 16u + 4 + 64 + 4 + 4);
}

TEST(ShaderPropertySheet, ANewTextureBringsItsThreeCompanionsFirst) {
  ShaderPropertySheet sheet;
  // A null texture still creates the property, with id 0 and the companions' default values.
  sheet.SetTexture(Id("_MainTex"), nullptr);
  EXPECT_EQ(Bounds(sheet), (std::vector<int>{0, 0, 3, 3, 4, 4}));
  const struct {
    const char* name;
    Vector4f value;
  } companions[] = {{"_MainTex_ST", Vector4f(1, 1, 0, 0)},
                    {"_MainTex_TexelSize", Vector4f(1, 1, 1, 1)},
                    {"_MainTex_HDR", Vector4f(1, 0.01f, 0, 0)}};
  const ShaderTextureRecord& record = *sheet.FindTextureValue(Id("_MainTex"));
  // Pairs each companion with the field of the texture record that holds its byte offset, so the
  // loop can check that the record leads to the same value as a lookup by name.
  const int32_t ShaderTextureRecord::*offsets[] = {&ShaderTextureRecord::scaleOffsetOffset,
                                                   &ShaderTextureRecord::texelSizeOffset,
                                                   &ShaderTextureRecord::hdrDecodeOffset};
  for (int c = 0; c < 3; ++c) {
    int i = sheet.FindVector(Id(companions[c].name));
    ASSERT_GE(i, 0) << companions[c].name;
    EXPECT_EQ(sheet.GetFlagsAt(i), ShaderPropertySheet::kFlagCompanion);
    EXPECT_EQ(StoredVector(sheet, i), companions[c].value) << companions[c].name;
    EXPECT_EQ(record.*offsets[c], sheet.GetOffsetAt(i));
  }
  EXPECT_EQ(record.textureId, 0);
  EXPECT_EQ(record.declaredDimension, kShaderTexDimAny);
  EXPECT_EQ(record.defaultNameId, -1);
}

TEST(ShaderPropertySheet, BindingATextureWritesItsSizesAndDecodeConstants) {
  ShaderPropertySheet sheet;
  ShaderTextureSource texture;
  texture.textureId = 12;
  texture.virtualTextureId = 13;
  texture.dimension = kShaderTexDim2D;
  texture.texelWidth = 0.25f, texture.texelHeight = 0.5f;
  texture.deviceWidth = 4, texture.deviceHeight = 2;
  texture.storedWidth = 8, texture.storedHeight = 4;
  texture.hdrDecode = Vector4f(2, 0.01f, 0, 0);
  sheet.SetTexture(Id("_BumpMap"), &texture);
  const ShaderTextureRecord* record = sheet.FindTextureValue(Id("_BumpMap"));
  EXPECT_EQ(record->textureId, 12);
  EXPECT_EQ(record->dimension, kShaderTexDim2D);
  // The texel size vector holds the texel width and height, then the device width and height.
  EXPECT_EQ(*sheet.FindVectorValue(Id("_BumpMap_TexelSize")), Vector4f(0.25f, 0.5f, 4, 2));
  EXPECT_EQ(*sheet.FindVectorValue(Id("_BumpMap_HDR")), Vector4f(2, 0.01f, 0, 0));
  // The stored-size form takes the texture's own id and stored size.
  sheet.SetTextureWithScaleOffsetB(Id("_BumpMap"), &texture, 1, 1, 0, 0);
  EXPECT_EQ(sheet.FindTextureValue(Id("_BumpMap"))->textureId, 13);
  EXPECT_EQ(*sheet.FindVectorValue(Id("_BumpMap_TexelSize")), Vector4f(0.25f, 0.5f, 8, 4));
  // Unbinding resets the id and the texel size but removes no entry, so the count stays at four.
  sheet.SetTexture(Id("_BumpMap"), nullptr);
  EXPECT_EQ(sheet.FindTextureValue(Id("_BumpMap"))->textureId, 0);
  EXPECT_EQ(*sheet.FindVectorValue(Id("_BumpMap_TexelSize")), Vector4f(1, 1, 1, 1));
  EXPECT_EQ(sheet.GetPropertyCount(), 4);
}

TEST(ShaderPropertySheet, ScaleAndOffsetSnapOnlyWhenBothComponentsAreClose) {
  // Scale and offset are judged as separate pairs. In the first case both snap, to 1 and 0. In the
  // second neither does, because 2.0 and 0.5 keep their nearly exact partners as given. In the
  // third the scale stays and the offset alone snaps to 0.
  const struct {
    float scale[2], offset[2];
    Vector4f stored;
  } cases[] = {
      {{1.0000005f, 0.9999995f}, {1e-7f, -1e-7f}, Vector4f(1, 1, 0, 0)},
      {{1.0000005f, 2.0f}, {1e-7f, 0.5f}, Vector4f(1.0000005f, 2.0f, 1e-7f, 0.5f)},
      {{3.0f, 4.0f}, {-1e-7f, 1e-7f}, Vector4f(3, 4, 0, 0)},
  };
  for (const auto& c : cases) {
    ShaderPropertySheet sheet;
    sheet.SetTextureWithScaleOffset(Id("_MainTex"), nullptr, c.scale[0], c.scale[1], c.offset[0], c.offset[1]);
    EXPECT_EQ(*sheet.FindVectorValue(Id("_MainTex_ST")), c.stored);
  }
  ShaderPropertySheet sheet;
  sheet.SetTextureScaleOffset(Id("_MainTex"), 2, 3, 0.5f, 0.25f);
  // Components count through scale x, scale y, offset x, offset y, so 2 changes the x offset from
  // 0.5 to 0.75 and leaves the rest.
  sheet.SetTextureScaleOffsetComponent(Id("_MainTex"), 2, 0.75f);
  EXPECT_EQ(*sheet.FindVectorValue(Id("_MainTex_ST")), Vector4f(2, 3, 0.75f, 0.25f));
}

TEST(ShaderPropertySheet, ABareTextureGainsOnlyTheCompanionsItIsGiven) {
  ShaderPropertySheet sheet;
  sheet.SetTextureId(Id("_Detail"), 5, kShaderTexDim2D);
  EXPECT_EQ(sheet.GetPropertyCount(), 1);
  // Taken by value, so the calls below that add companions cannot change what is checked here. An
  // offset of -1 marks a companion that the texture does not have.
  const ShaderTextureRecord bare = *sheet.FindTextureValue(Id("_Detail"));
  EXPECT_EQ(bare.textureId, 5);
  EXPECT_EQ(bare.scaleOffsetOffset, -1);
  // Binding through SetTexture adds the texel size and decode entries it has to write. It is given
  // no scale or offset, so that companion stays absent.
  sheet.SetTexture(Id("_Detail"), nullptr);
  EXPECT_GE(sheet.FindVector(Id("_Detail_TexelSize")), 0);
  EXPECT_GE(sheet.FindVector(Id("_Detail_HDR")), 0);
  EXPECT_EQ(sheet.FindVector(Id("_Detail_ST")), -1);
  const ShaderTextureRecord& record = *sheet.FindTextureValue(Id("_Detail"));
  EXPECT_EQ(record.texelSizeOffset, sheet.GetOffsetAt(sheet.FindVector(Id("_Detail_TexelSize"))));
  EXPECT_EQ(record.hdrDecodeOffset, sheet.GetOffsetAt(sheet.FindVector(Id("_Detail_HDR"))));
  // A saved record restores every field.
  ShaderTextureRecord saved = record;
  // Changes the id and dimension first, so that the restore has something to undo.
  sheet.SetTextureId(Id("_Detail"), 99, kShaderTexDimCube);
  sheet.SetTextureData(Id("_Detail"), saved);
  EXPECT_EQ(std::memcmp(sheet.FindTextureValue(Id("_Detail")), &saved, sizeof(saved)), 0);
}

TEST(ShaderPropertySheet, ATextureOfTheWrongDimensionIsReportedAndStillBound) {
  ShaderPropertySheet sheet;
  ShaderTextureDeclaration declaration{kShaderTexDim2D, Id("white")};
  sheet.AddTexture(Id("_Cube"), &declaration);
  LogCapture log;
  ShaderTextureSource cube;
  cube.textureId = 8;
  cube.dimension = kShaderTexDimCube;
  // The mismatch with the declared 2D dimension is logged but does not stop the binding: the id 8
  // is stored all the same.
  sheet.SetTexture(Id("_Cube"), &cube);
  EXPECT_TRUE(log.Contains("Error assigning cubemap texture to 2D texture property '_Cube': Dimensions must match"));
  EXPECT_EQ(sheet.FindTextureValue(Id("_Cube"))->textureId, 8);
  EXPECT_EQ(uint32_t(sheet.FindTextureValue(Id("_Cube"))->defaultNameId), 0xC0000000u);
  // Empties the capture so that the next check sees messages from the unbinding alone.
  log.Clear();
  sheet.SetTexture(Id("_Cube"), nullptr);  // unbinding checks nothing
  EXPECT_FALSE(log.Contains("Error assigning"));
}

TEST(ShaderPropertySheet, CopiesAndClearsKeepEverything) {
  ShaderPropertySheet sheet;
  FillSample(sheet);
  // Computed before copying, because the stored hash is part of what the copies must carry over.
  sheet.ComputeHash();
  ShaderPropertySheet copy(kMemTempAlloc, sheet);
  ShaderPropertySheet assigned;
  // Gives the target an entry of its own, which CopyFrom must replace rather than merge.
  assigned.SetFloat(Id("_Other"), 1.0f);
  assigned.CopyFrom(sheet);
  for (const ShaderPropertySheet* other : {&copy, &assigned}) {
    EXPECT_EQ(Bounds(*other), Bounds(sheet));
    EXPECT_EQ(other->GetHash(), sheet.GetHash());
    ASSERT_EQ(other->GetValueBufferSize(), sheet.GetValueBufferSize());
    EXPECT_EQ(std::memcmp(other->GetValueBuffer(), sheet.GetValueBuffer(), sheet.GetValueBufferSize()), 0);
  }
  for (bool keep : {true, false}) {
    ShaderPropertySheet cleared(kMemShader, sheet);
    cleared.Clear(keep);
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_EQ(cleared.GetHash(), 0u);
    EXPECT_EQ(Bounds(cleared), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    cleared.SetFloat(Id("_Cutoff"), 1.0f);
    // The offset of 0 shows that the value buffer starts again from its beginning, whichever
    // argument Clear was given.
    EXPECT_EQ(cleared.GetOffsetAt(0), 0);
  }
}

TEST(ShaderPropertySheet, HashIsZeroWhenEmptyAndFollowsTheContents) {
  ShaderPropertySheet sheet;
  EXPECT_EQ(sheet.ComputeHash(), 0u);
  FillSample(sheet);
  // ComputeHash also stores its result, which GetHash then returns; a later change shows after the
  // next ComputeHash.
  uint32_t first = sheet.ComputeHash();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(sheet.GetHash(), first);
  ShaderPropertySheet same;
  FillSample(same);
  EXPECT_EQ(same.ComputeHash(), first);
  sheet.SetFloat(Id("_Cutoff"), 0.75f);
  EXPECT_NE(sheet.ComputeHash(), first);
}

TEST(ShaderPropertySheet, FlatFormRoundTripsInPlace) {
  ShaderPropertySheet empty;
  // An empty sheet still has its six bounds (24 bytes) and the hash (4 bytes).
  EXPECT_EQ(empty.GetFlattenedSize(), 28u);

  ShaderPropertySheet sheet;
  FillSample(sheet);
  sheet.ComputeHash();
  const size_t n = size_t(sheet.GetPropertyCount());
  // The form holds six bounds, an id and an offset per entry, one flag byte per entry padded to a
  // word, the values and the hash. With nine entries that is 28 + 72 + 12 = 112 bytes plus the
  // values.
  EXPECT_EQ(sheet.GetFlattenedSize(), 28 + 8 * n + ((n + 3) & ~size_t(3)) + sheet.GetValueBufferSize());
  std::vector<uint32_t> stream(sheet.GetFlattenedSize() / 4);
  sheet.WriteFlattened(stream.data());

  ShaderPropertySheet view(kMemTempAlloc);
  view.SetFloat(Id("_Previous"), 1.0f);  // storage of its own is freed first
  ASSERT_TRUE(view.ReadFlattened(stream.data(), stream.size() * 4));
  EXPECT_EQ(Bounds(view), Bounds(sheet));
  EXPECT_EQ(view.GetHash(), sheet.GetHash());
  // The view's values lie inside the stream itself, so the stream must outlive the view while it
  // reads from there. The start is at 24 plus the tables, not 28, because the hash comes after the
  // values.
  EXPECT_EQ(view.GetValueBuffer(),
            reinterpret_cast<const uint8_t*>(stream.data()) + 24 + 8 * n + ((n + 3) & ~size_t(3)));
  EXPECT_EQ(*view.FindFloatValue(Id("_Cutoff")), 0.25f);
  EXPECT_EQ(view.FindTextureValue(Id("_MainTex"))->textureId, 41);
  EXPECT_EQ(*view.FindBufferValue(Id("_Particles")), 7u);

  // Changing a view leaves the stream as it was.
  const std::vector<uint32_t> before = stream;
  // One call overwrites a value and the next inserts an entry; both would alter the stream if the
  // view did not move to storage of its own first.
  view.SetFloat(Id("_Cutoff"), 0.5f);
  view.SetFloat(Id("_Added"), 2.0f);
  EXPECT_EQ(stream, before);
  EXPECT_EQ(*view.FindFloatValue(Id("_Cutoff")), 0.5f);
  EXPECT_EQ(view.FindTextureValue(Id("_MainTex"))->textureId, 41);
}

TEST(ShaderPropertySheet, MalformedFlatFormsAreRefused) {
  ShaderPropertySheet sheet;
  FillSample(sheet);
  std::vector<uint32_t> good(sheet.GetFlattenedSize() / 4);
  sheet.WriteFlattened(good.data());
  const size_t n = size_t(sheet.GetPropertyCount());
  const size_t offsetsWord = 6 + n;  // first offset, in words
  const size_t texture = size_t(sheet.FindTexture(Id("_MainTex")));
  const size_t valuesWord = 6 + 2 * n + ((n + 3) & ~size_t(3)) / 4;
  // Offsets are in bytes and the stream is indexed in words, hence the division by 4.
  const size_t textureValueWord = valuesWord + size_t(sheet.GetOffsetAt(int(texture))) / 4;
  // Each row overwrites one word of a good stream. Words 0 to 5 are the bounds, the last being the
  // entry count. The large values read as negative numbers when signed: 0xFFFFFFFC is -4. The
  // matrix row leaves 16 bytes where a matrix needs 64.
  const struct {
    const char* what;
    size_t word;
    uint32_t value;
  } corruptions[] = {
      {"first bound not zero", 0, 1},
      {"bounds out of order", 2, 0},
      {"entry count beyond the bytes", 5, 0x10000000u},
      {"negative entry count", 5, 0xFFFFFFF0u},
      {"value offset past the end", offsetsWord, uint32_t(sheet.GetValueBufferSize())},
      {"negative value offset", offsetsWord + 1, 0xFFFFFFFCu},
      {"value offset off a word", offsetsWord + 1, 2},
      {"companion offset off a word", textureValueWord + 6, 1},
      {"matrix reaching past the end", offsetsWord + size_t(sheet.FindMatrix(Id("_Projector"))),
       uint32_t(sheet.GetValueBufferSize() - 16)},
      {"companion offset past the end", textureValueWord + 4, uint32_t(sheet.GetValueBufferSize())},
      {"negative companion offset", textureValueWord + 5, 0xFFFFFF00u},
  };
  for (const auto& c : corruptions) {
    std::vector<uint32_t> bad = good;
    bad[c.word] = c.value;
    ShaderPropertySheet view;
    EXPECT_FALSE(view.ReadFlattened(bad.data(), bad.size() * 4)) << c.what;
    // A refused read leaves the sheet empty, not partly filled.
    EXPECT_TRUE(view.IsEmpty()) << c.what;
  }
  // The last value ends where the hash begins, so every shorter prefix loses a value.
  for (size_t size = 0; size < good.size() * 4; ++size) {
    // Rounds up to whole words and adds one, so the pointer is word-aligned and not null even for
    // size 0; size 5 gives three words.
    std::vector<uint32_t> prefix((size + 3) / 4 + 1);
    std::memcpy(prefix.data(), good.data(), size);
    ShaderPropertySheet view;
    EXPECT_FALSE(view.ReadFlattened(prefix.data(), size)) << size;
  }
  ShaderPropertySheet view;
  EXPECT_FALSE(view.ReadFlattened(nullptr, 28));
  // One byte past an aligned start is misaligned and must be refused. The size is cut by 4 so that
  // the range still ends inside the vector.
  EXPECT_FALSE(view.ReadFlattened(reinterpret_cast<const uint8_t*>(good.data()) + 1, good.size() * 4 - 4));
}

// Two sheets filled alike hold the same contents (the sprites of one atlas batch on it); a
// different texture, value or entry makes a different sheet.
TEST(ShaderPropertySheet, SheetsFilledAlikeHaveTheSameContents) {
  // Uses SetTextureId, which adds no companions, so the sheet holds exactly the two entries set
  // here.
  auto fill = [](ShaderPropertySheet& sheet, int32_t texture, float x) {
    sheet.SetTextureId(Id("_MainTex"), texture, kShaderTexDim2D);
    sheet.SetVector(Id("_MainTex_TexelSize"), Vector4f(x, 0.25f, 4, 4));
  };
  ShaderPropertySheet a, b, other, empty, alsoEmpty;
  fill(a, 7, 0.25f);
  fill(b, 7, 0.25f);
  EXPECT_TRUE(a.HasSameContents(b));
  EXPECT_TRUE(a.HasSameContents(a));
  EXPECT_TRUE(empty.HasSameContents(alsoEmpty));
  EXPECT_FALSE(a.HasSameContents(empty));
  fill(other, 8, 0.25f);
  EXPECT_FALSE(a.HasSameContents(other)) << "another texture";
  // Cleared first, so that the refilled sheet differs from the first one in x alone.
  other.Clear();
  fill(other, 7, 0.5f);
  EXPECT_FALSE(a.HasSameContents(other)) << "another value";
  // This comes last because the checks above need the two sheets to be equal.
  b.SetFloat(Id("_Extra"), 1.0f);
  EXPECT_FALSE(a.HasSameContents(b)) << "one more entry";
}
