/*
 * Exercises the lookup of shader values by property id and the filling of texture bindings from
 * the records found. A lookup takes two property sheets, either of which may be null, and mostly a
 * set of built-in values; it returns the value and writes where it came from into a
 * PropertyLocation. The tests check value and source together, because a default such as 0 can
 * also be a stored value. The later tests follow a texture record on into FillTextureBinding,
 * where the default textures and the device's built-in textures decide what a record without a
 * texture binds.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/ShaderPropertyLookup.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/DefaultTextureTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"

namespace {

// Sheets and built-ins with overlapping names and indices. _A is in both sheets with different
// values, so the value alone tells which sheet answered.
struct LookupFixture {
  ShaderPropertySheet first, second;
  BuiltinShaderParamValues builtins;
  LookupFixture() {
    first.SetFloat(Id("_A"), 1.0f);
    // _Pad takes the first float of this sheet, which moves _A to offset 4 and _B to offset 8. The
    // float test expects that 8, so an offset taken from the wrong sheet or counted in properties
    // would show.
    second.SetFloat(Id("_Pad"), 0.0f);
    second.SetFloat(Id("_A"), 2.0f);
    second.SetFloat(Id("_B"), 3.0f);
    first.SetVector(Id("_V"), Vector4f(1, 2, 3, 4));
    builtins.SetVectorParam(70, Vector4f(7, 8, 9, 10));
    // Vector 5 and matrix 5 share an index on purpose. Reading a float through the matrix id must
    // give 55 from the vector, not an element of the matrix.
    builtins.SetVectorParam(5, Vector4f(55, 0, 0, 0));
    Matrix4x4f m(Matrix4x4f::kInitIdentity);
    // One element off the identity, so that a matrix found here differs from the identity returned
    // for a missing one.
    m.m_Data[12] = 6.0f;
    builtins.SetMatrixParam(5, m);
  }
};
}  // namespace

// The id -1 and a name that no sheet holds both give 0, but they report different sources:
// uninitialized for -1 and not found for the name. Both leave the offset at -1.
TEST(ShaderPropertyLookup, FloatsComeFromTheFirstSheetThenTheSecondThenTheBuiltins) {
  LookupFixture f;
  const struct {
    int32_t id;
    float value;
    PropertyLocation location;
  } cases[] = {
      {Id("_A"), 1.0f, {0, kPropertySourceFirstSheet}},
      {Id("_B"), 3.0f, {8, kPropertySourceSecondSheet}},
      {-1, 0.0f, {-1, kPropertySourceUninitialized}},
      {Id("_Nowhere"), 0.0f, {-1, kPropertySourceNotFound}},
      {MakeBuiltinVectorId(70), 7.0f, {70, kPropertySourceBuiltin}},
      // A matrix id reads the x of the built-in vector with the same index.
      {MakeBuiltinMatrixId(5), 55.0f, {5, kPropertySourceBuiltin}},
  };
  for (const auto& c : cases) {
    // A new location for each case, so no result can be left over from the case before.
    PropertyLocation location;
    EXPECT_EQ(ShaderPropertyLookup::GetFloat(&f.first, &f.second, c.id, location, &f.builtins), c.value) << c.id;
    EXPECT_EQ(location.offset, c.location.offset) << c.id;
    EXPECT_EQ(location.source, c.location.source) << c.id;
  }
}

TEST(ShaderPropertyLookup, VectorsAndMatricesDefaultToZeroAndIdentity) {
  LookupFixture f;
  PropertyLocation location;
  EXPECT_EQ(ShaderPropertyLookup::GetVector(&f.first, &f.second, Id("_V"), location, &f.builtins),
            Vector4f(1, 2, 3, 4));
  EXPECT_EQ(location.source, kPropertySourceFirstSheet);
  // _V is only in the first sheet. With null in its place the lookup goes on to the second sheet,
  // finds nothing there and returns the zero vector.
  EXPECT_EQ(ShaderPropertyLookup::GetVector(nullptr, &f.second, Id("_V"), location, &f.builtins), Vector4f(0, 0, 0, 0));
  EXPECT_EQ(location.source, kPropertySourceNotFound);
  EXPECT_EQ(ShaderPropertyLookup::GetVector(&f.first, &f.second, MakeBuiltinVectorId(70), location, &f.builtins).w,
            10.0f);
  const Matrix4x4f& builtin =
      ShaderPropertyLookup::GetMatrix(&f.first, nullptr, MakeBuiltinMatrixId(5), location, &f.builtins);
  EXPECT_EQ(builtin.m_Data[12], 6.0f);
  EXPECT_EQ(location.source, kPropertySourceBuiltin);
  const Matrix4x4f& missing = ShaderPropertyLookup::GetMatrix(&f.first, &f.second, -1, location, &f.builtins);
  EXPECT_EQ(location.source, kPropertySourceUninitialized);
  // The diagonal of the 16 elements lies at 0, 5, 10 and 15, the multiples of 5, so this compares
  // against the identity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(missing.m_Data[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(ShaderPropertyLookup, TexturesMatchTheirDimensionOrStandInWithTheirDefault) {
  ShaderPropertySheet sheet;
  BuiltinShaderParamValues builtins;
  builtins.SetTextureParam(7, TextureID(70), kShaderTexDim2D);  // "bump"
  sheet.SetTextureId(Id("_Cube"), 9, kShaderTexDimCube);
  // The declaration gives _BumpMap a default texture name but no texture. A 2D lookup then follows
  // the name to built-in slot 7 and returns texture 70, while a 3D lookup can't use that 2D
  // texture and comes back not found.
  ShaderTextureDeclaration bump{kShaderTexDim2D, Id("bump")};
  sheet.AddTexture(Id("_BumpMap"), &bump);
  const struct {
    int32_t id;
    int32_t wanted;
    int32_t textureId;
    int32_t source;
  } cases[] = {
      {Id("_Cube"), kShaderTexDimAny, 9, kPropertySourceFirstSheet},
      {Id("_Cube"), kShaderTexDimCube, 9, kPropertySourceFirstSheet},
      {Id("_Cube"), kShaderTexDim2D, 0, kPropertySourceNotFound},
      {Id("_BumpMap"), kShaderTexDim2D, 70, kPropertySourceBuiltin},
      {Id("_BumpMap"), kShaderTexDim3D, 0, kPropertySourceNotFound},
      {MakeBuiltinTextureId(7), kShaderTexDimAny, 70, kPropertySourceBuiltin},
      {MakeBuiltinTextureId(0), kShaderTexDimAny, 0, kPropertySourceNotFound},  // an empty slot
      {-1, kShaderTexDim2D, 0, kPropertySourceNotFound},
  };
  // Unlike floats, vectors and buffers, a texture lookup reports the id -1 as not found, not as
  // uninitialized.
  for (const auto& c : cases) {
    PropertyLocation location;
    const ShaderTextureRecord& value =
        ShaderPropertyLookup::GetTexture(&sheet, nullptr, c.id, c.wanted, location, &builtins);
    EXPECT_EQ(value.textureId, c.textureId) << c.id << " " << c.wanted;
    EXPECT_EQ(location.source, c.source) << c.id << " " << c.wanted;
    // Both ways to the built-in texture, by its own id and through the declared default of
    // _BumpMap, report the built-in slot as the offset.
    if (c.source == kPropertySourceBuiltin) {
      EXPECT_EQ(location.offset, 7);
    }
    // The record returned for a miss carries the dimension that was asked for, so a later binding
    // can pick the default texture of that dimension.
    if (c.source == kPropertySourceNotFound) {
      EXPECT_EQ(value.dimension, c.wanted);
    }
  }
}

// A handle of 0 counts as no buffer: the first sheet does hold _Data, yet the search goes on and
// takes 12 from the second. There is no built-in source for buffers here.
TEST(ShaderPropertyLookup, BuffersNeedANonZeroHandle) {
  ShaderPropertySheet first, second;
  first.SetBuffer(Id("_Data"), 0);
  second.SetBuffer(Id("_Data"), 12);
  PropertyLocation location;
  EXPECT_EQ(ShaderPropertyLookup::GetBuffer(&first, &second, Id("_Data"), location), 12u);
  EXPECT_EQ(location.source, kPropertySourceSecondSheet);
  EXPECT_EQ(ShaderPropertyLookup::GetBuffer(&first, nullptr, Id("_Data"), location), 0u);
  EXPECT_EQ(location.source, kPropertySourceNotFound);
  EXPECT_EQ(ShaderPropertyLookup::GetBuffer(&first, &second, -1, location), 0u);
  EXPECT_EQ(location.source, kPropertySourceUninitialized);
}

TEST(ShaderPropertyLookup, DefaultTextureValuesNameTheirBuiltinTexture) {
  const struct {
    const char* name;
    uint32_t id;
  } cases[] = {{"white", 0xC0000000u}, {"bump", 0xC0000007u}, {"", 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    ShaderTextureRecord value;
    MakeDefaultTextureValue(value, kShaderTexDim2D, c.name);
    // The low bits of the id hold the built-in slot: 0 for "white" and 7 for "bump", the same
    // slots the other tests fill. The cast compares the id as an unsigned bit pattern.
    EXPECT_EQ(uint32_t(value.defaultNameId), c.id) << c.name;
    EXPECT_EQ(value.textureId, 0);
    EXPECT_EQ(value.dimension, kShaderTexDim2D);
  }
  ShaderTextureRecord bound;
  bound.textureId = 17;
  GfxTextureBinding binding;
  // Unit 3 and sampler slot 2 differ so that swapped arguments would fail.
  FillTextureBinding(bound, 3, 2, binding);
  EXPECT_EQ(binding.textureUnit, 3);
  EXPECT_EQ(binding.samplerSlot, 2);
  EXPECT_EQ(binding.texture.m_ID, 17);
}

TEST(ShaderPropertyLookup, UnboundTexturesBindTheDefaultTextureOfTheirDimension) {
  // Supplies the default textures expected below (102 for 2D, 103 for 3D, 104 for cube, 105 for
  // any) and has to outlive the lookups and bindings.
  StandInDefaultTexturesScope defaults;
  ShaderPropertySheet sheet;
  const struct {
    int32_t wanted;
    int32_t textureId;
  } cases[] = {{kShaderTexDim2D, 102},  {kShaderTexDimCube, 104}, {kShaderTexDim3D, 103},
               {kShaderTexDimAny, 105}, {kShaderTexDimNone, 0},   {17, 105}};
  // A dimension outside the known ones, such as 17, falls back to the texture used for any
  // dimension, 105. The dimension none gets no texture at all.
  for (const auto& c : cases) {
    PropertyLocation location;
    const ShaderTextureRecord& value =
        ShaderPropertyLookup::GetTexture(&sheet, nullptr, Id("_Nowhere"), c.wanted, location, nullptr);
    EXPECT_EQ(location.source, kPropertySourceNotFound) << c.wanted;
    EXPECT_EQ(value.textureId, c.textureId) << c.wanted;
    GfxTextureBinding binding;
    FillTextureBinding(value, 1, 2, binding);
    EXPECT_EQ(binding.texture.m_ID, c.textureId) << c.wanted;
  }
  // A declared value without a texture binds the default of its own dimension; a bound one
  // keeps its texture.
  ShaderTextureRecord unset;
  MakeDefaultTextureValue(unset, kShaderTexDimCube, "");
  GfxTextureBinding binding;
  FillTextureBinding(unset, 0, 0, binding);
  EXPECT_EQ(binding.texture.m_ID, 104);
  unset.textureId = 9;
  FillTextureBinding(unset, 0, 0, binding);
  EXPECT_EQ(binding.texture.m_ID, 9);
}

// A binding of a value without a texture takes the built-in texture its shader declared (the
// device's "white" or "bump"), not the grey default of its dimension; without such a built-in
// texture of its dimension, the default stands in.
TEST(ShaderPropertyLookup, BindingsOfUnsetValuesTakeTheirDeclaredBuiltinTexture) {
  StandInDefaultTexturesScope defaults;
  // FillTextureBinding takes no built-in values as an argument; it reads those of the current
  // device, so the device must exist before the slots are filled and stay until the last binding.
  NullDeviceScope device;
  device->GetBuiltinParamValues().SetTextureParam(0, TextureID(40), kShaderTexDim2D);  // "white"
  device->GetBuiltinParamValues().SetTextureParam(7, TextureID(47), kShaderTexDim2D);  // "bump"
  const struct {
    const char* declared;
    int32_t dimension;
    int32_t expected;
  } cases[] = {{"white", kShaderTexDim2D, 40},
               {"bump", kShaderTexDim2D, 47},
               {"black", kShaderTexDim2D, 102},
               {"white", kShaderTexDimCube, 104},
               {"", kShaderTexDim2D, 102}};
  // "black" has no texture in its built-in slot, so the 2D default 102 stands in. "white" declared
  // as a cube meets only a 2D built-in texture and gets the cube default 104.
  for (const auto& c : cases) {
    ShaderTextureRecord value;
    MakeDefaultTextureValue(value, c.dimension, c.declared);
    GfxTextureBinding binding;
    FillTextureBinding(value, 0, 0, binding);
    EXPECT_EQ(binding.texture.m_ID, c.expected) << c.declared << " " << c.dimension;
  }
}
