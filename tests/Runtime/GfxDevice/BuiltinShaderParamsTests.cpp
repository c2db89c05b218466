/*
 * Checks how built-in shader parameters are found by name, how their ids are put together, and
 * what values they start with. A name leads to an index within its group, the property id joins
 * group and index, and a parameter block is then read by index or, for textures, by id. The name
 * and id tests need no device, the defaults are read from a fresh null device, and the texture
 * lookup runs on a block of its own.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

TEST(BuiltinShaderParams, NamesAndAliasesFindTheirEntries) {
  const struct {
    bool (*find)(const char*, int&);
    const char* name;
    int index;
  } cases[] = {
      {&FindBuiltinVector, "glstate_light2_position", 10},
      {&FindBuiltinVector, "_Time", 70},
      {&FindBuiltinVector, "velto_LODFade", 60},
      {&FindBuiltinVector, "velto_BillboardCameraParams", 117},
      {&FindBuiltinVector, "glstate_light3_attenuation", 27},
      {&FindBuiltinMatrix, "velto_World2Shadow0", 5},
      {&FindBuiltinMatrix, "velto_World2Shadow", 5},
      {&FindBuiltinMatrix, "_World2Shadow", 5},
      {&FindBuiltinMatrix, "velto_World2Shadow3", 8},
      {&FindBuiltinMatrix, "velto_CameraInvProjection", 16},
      {&FindBuiltinTexture, "white", 0},
      {&FindBuiltinTexture, "_PlanarReflectionTex2", 23},
      {&FindBuiltinObjectMatrix, "_World2Object", 3},
      {&FindBuiltinObjectMatrix, "glstate_matrix_mvp", 0},
  };
  for (const auto& c : cases) {
    // No entry expects -1, so a finder that returns true without writing the index fails here.
    int index = -1;
    EXPECT_TRUE(c.find(c.name, index)) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
  int index;
  // Names are case-sensitive, and each finder knows only its own group: velto_LODFade is a vector,
  // so the matrix finder refuses it.
  EXPECT_FALSE(FindBuiltinVector("_time", index));
  EXPECT_FALSE(FindBuiltinMatrix("velto_LODFade", index));
  EXPECT_FALSE(FindBuiltinTexture("", index));
}

TEST(BuiltinShaderParams, PropertyIdsCarryTheGroupInTheTopBits) {
  // GetBuiltinIndex strips the group bits: 0x40000000 + 60 gives 60, the index the table above
  // lists for this vector.
  EXPECT_STREQ(GetBuiltinVectorName(GetBuiltinIndex(0x40000000 + 60)), "velto_LODFade");
  EXPECT_STREQ(GetBuiltinTextureName(GetBuiltinIndex(int32_t(0xC0000000u))), "white");
  EXPECT_EQ(GetShaderPropertyId("_Time"), 0x40000000 + 70);
  // With the top bit set, the id is negative as an int32_t, hence the cast from the unsigned
  // literal.
  EXPECT_EQ(GetShaderPropertyId("_Projector"), int32_t(0x80000000u) + 10);
  EXPECT_EQ(GetShaderPropertyId("bump"), int32_t(0xC0000000u) + 7);
  int32_t ordinary = GetShaderPropertyId("_MainTex");
  EXPECT_GE(ordinary, 0);
  // Asking twice gives the same id, so an id can stand for its name.
  EXPECT_EQ(GetShaderPropertyId("_MainTex"), ordinary);
  EXPECT_STREQ(FastPropertyName("_MainTex").GetName(), "_MainTex");
  EXPECT_STREQ(FastPropertyName("_Time").GetName(), "_Time");
  EXPECT_EQ(GetShaderPropertyId(""), -1);
}

TEST(BuiltinShaderParams, FreshDeviceBlockHasItsDefaults) {
  NullDeviceScope device;
  const BuiltinShaderParamValues& block = device->GetBuiltinParamValues();
  // Light positions start as (1, 0, 0, 0), not as zero like the colours; the + 3 picks the fourth
  // light.
  EXPECT_EQ(block.GetVectorParam(kShaderVecLightPosition0 + 3), Vector4f(1, 0, 0, 0));
  EXPECT_EQ(block.GetVectorParam(kShaderVecLightColor0 + 3), Vector4f(0, 0, 0, 0));
  EXPECT_EQ(block.GetVectorParam(16), Vector4f(0, 0, 0, 0));
  const BuiltinTextureRecord& t = block.GetTextureParam(5);
  EXPECT_EQ(t.texture.m_ID, 0);
  EXPECT_EQ(t.dimension, 0);
  EXPECT_EQ(t.samplerSetting, 5);
  EXPECT_EQ(t.reserved, -1);
}

TEST(BuiltinShaderParams, TextureLookupNeedsAnIdAndAMatchingDimension) {
  BuiltinShaderParamValues block;
  int32_t white = MakeBuiltinTextureId(0);
  EXPECT_EQ(block.FindTexture(white, kTexDim2D), nullptr);  // no texture yet
  block.SetTextureParam(0, TextureID(12), kTexDim2D);
  EXPECT_NE(block.FindTexture(white, kTexDim2D), nullptr);
  EXPECT_NE(block.FindTexture(white, kTexDimAny), nullptr);
  EXPECT_EQ(block.FindTexture(white, kTexDimCube), nullptr);
  // Vector 0 has the same index as white but another group, so even kTexDimAny does not find it.
  EXPECT_EQ(block.FindTexture(MakeBuiltinVectorId(0), kTexDimAny), nullptr);
}
