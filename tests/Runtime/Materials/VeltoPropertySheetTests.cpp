/*
 * Covers the saved form of material properties and the context shared between passes. A
 * VeltoPropertySheet holds floats, colours and texture settings by property id; ApplyToSheet
 * writes them into a ShaderPropertySheet that has already declared its properties, and
 * AddMissingFromSheet collects them back. Two pieces of global state steer this, the active colour
 * space and the texture resolver, and each test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {
int32_t Id(const char* name) { return FastPropertyName::IdForName(name); }

// Switches the active colour space for one scope. The previous one is read by the member
// initialiser, which runs before the constructor body sets the new one.
struct ColorSpaceScope {
  ColorSpace previous = GetActiveColorSpace();
  explicit ColorSpaceScope(ColorSpace space) { SetActiveColorSpace(space); }
  ~ColorSpaceScope() { SetActiveColorSpace(previous); }
};

// Stands in for the lookup from instance id to texture: only 42 is known and becomes texture 420.
bool ResolveTestTexture(int32_t instanceId, ShaderTextureSource& out) {
  if (instanceId != 42) return false;
  out.textureId = 420;
  return true;
}

// A sheet shaped as a shader declares it: a gamma-flagged colour, a float and a texture.
void Declare(ShaderPropertySheet& sheet) {
  sheet.SetVector(Id("_Color"), Vector4f(1, 1, 1, 1), true);
  sheet.SetFloat(Id("_Cutoff"), 0.5f);
  sheet.SetTexture(Id("_MainTex"), nullptr);
}
}  // namespace

TEST(VeltoPropertySheet, SavedValuesApplyOnlyToDeclaredProperties) {
  ShaderPropertySheet sheet;
  Declare(sheet);
  const int before = sheet.GetPropertyCount();
  VeltoPropertySheet saved;
  saved.floats[Id("_Cutoff")] = 0.25f;
  saved.floats[Id("_Undeclared")] = 9.0f;
  saved.colors[Id("_Tint")] = Vector4f(1, 0, 0, 1);
  VeltoTexEnv env;
  env.scale = Vector2f(2, 3);
  env.offset = Vector2f(0.5f, 0.25f);
  env.texture = 42;
  saved.texEnvs[Id("_MainTex")] = env;
  // The resolver is global and is called while the sheet is applied, so it is set just before and
  // cleared right after, to keep it out of other tests.
  SetTexEnvTextureResolver(&ResolveTestTexture);
  saved.ApplyToSheet(sheet);
  SetTexEnvTextureResolver(nullptr);
  // _Undeclared and _Tint have no place in the sheet and are skipped; an unchanged count shows
  // that applying adds no properties.
  EXPECT_EQ(sheet.GetPropertyCount(), before);
  EXPECT_EQ(*sheet.FindFloatValue(Id("_Cutoff")), 0.25f);
  EXPECT_EQ(sheet.FindTextureValue(Id("_MainTex"))->textureId, 420);
  // The scale goes to x and y and the offset to z and w of the companion vector _MainTex_ST.
  EXPECT_EQ(*sheet.FindVectorValue(Id("_MainTex_ST")), Vector4f(2, 3, 0.5f, 0.25f));
}

TEST(VeltoPropertySheet, ColoursRoundTripThroughALinearSheet) {
  ColorSpaceScope linear(kLinearColorSpace);
  ShaderPropertySheet sheet;
  Declare(sheet);
  VeltoPropertySheet saved;
  saved.colors[Id("_Color")] = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
  saved.ApplyToSheet(sheet);
  // The sheet holds the colour in linear space: ((0.5 + 0.055) / 1.055) ^ 2.4 is about 0.21404.
  EXPECT_FLOAT_EQ(sheet.FindVectorValue(Id("_Color"))->x, 0.21404114f);

  VeltoPropertySheet collected;
  EXPECT_TRUE(collected.AddMissingFromSheet(sheet));
  const Vector4f back = collected.colors.at(Id("_Color"));
  EXPECT_NEAR(back.x, 0.5f, 1e-5f);
  // Alpha isn't converted in either direction, so it compares exactly, while x went through two
  // conversions and needs a tolerance.
  EXPECT_EQ(back.w, 0.5f);
  // No companions among the colours; the texture comes with its scale and offset.
  EXPECT_EQ(collected.colors.size(), 1u);
  EXPECT_EQ(collected.floats.size(), 1u);
  ASSERT_EQ(collected.texEnvs.count(Id("_MainTex")), 1u);
  EXPECT_EQ(collected.texEnvs.at(Id("_MainTex")).scale.x, 1.0f);
  EXPECT_EQ(collected.texEnvs.at(Id("_MainTex")).texture, 0);
  // The return value tells whether anything was added. The first call has already filled in all
  // the entries, so the second adds none.
  EXPECT_FALSE(collected.AddMissingFromSheet(sheet));
}

TEST(VeltoPropertySheet, MergingKeepsOwnValuesAndSortingFollowsNames) {
  // Ids are made in an order unlike the names' order.
  const int32_t src = Id("_SrcBlend"), cutoff = Id("_Cutoff"), dst = Id("_DstBlend");
  VeltoPropertySheet own, other;
  own.floats[src] = 1.0f;
  other.floats[src] = 5.0f;
  other.floats[cutoff] = 0.5f;
  other.floats[dst] = 10.0f;
  own.MergeMissing(other);
  // The value 5 from the other sheet loses to the 1 already present; only _Cutoff and _DstBlend
  // are taken over.
  EXPECT_EQ(own.floats.at(src), 1.0f);
  EXPECT_EQ(own.floats.size(), 3u);
  VeltoPropertySheet::SortedList<float> sorted;
  own.SortedFloats(sorted);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].first, cutoff);
  EXPECT_EQ(sorted[1].first, dst);
  EXPECT_EQ(sorted[2].first, src);
}

TEST(PassContext, TheSharedContextExistsAfterStartUpAndCopies) {
  PassContext* shared = GetSharedPassContext();
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->stencilFromPass);
  PassContext copy;
  copy.value = 3;
  copy.keywords.Enable(5);
  copy.properties.SetFloat(Id("_GlobalFade"), 0.5f);
  PassContext target;
  // Makes the flag differ from the shared context's true, to show that CopyFrom takes over the
  // value, keywords and properties but leaves this flag of the target alone.
  target.stencilFromPass = false;
  target.CopyFrom(copy);
  EXPECT_EQ(target.value, 3);
  EXPECT_TRUE(target.keywords.IsEnabled(5));
  EXPECT_EQ(*target.properties.FindFloatValue(Id("_GlobalFade")), 0.5f);
  EXPECT_FALSE(target.stencilFromPass);
}
