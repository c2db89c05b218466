/*
 * Checks the stencil byte that base passes write and light passes test. Bit 0x80 is set for every
 * object, 0x40 for those neither lightmapped nor probe lit, 0x20 beyond the shadow distance, 0x10
 * is kept for light volume marking, and the low four stand for layers that some light excludes.
 * The layer map comes first, since both the base references and a light's exclusion bits are
 * derived from it.
 */
#include "Runtime/Rendering/DeferredStencil.h"

#include <gtest/gtest.h>

namespace {
TEST(LightLayerStencilMap, TheFirstFourExcludedLayersGetBitsThreeDownToZero) {
  // Two lights: one sees everything but layers 5, 9 and 20, one everything; a mask of 0 counts
  // for nothing.
  const uint32_t masks[] = {~((1u << 5) | (1u << 9) | (1u << 20)), 0xFFFFFFFFu, 0u};
  // The result is the union of the layers each non-zero mask leaves out. If the mask of 0 were not
  // skipped, it would add all 32 layers.
  const uint32_t excluded = GetLightExcludedLayerMask(masks, 3);
  EXPECT_EQ(excluded, (1u << 5) | (1u << 9) | (1u << 20));
  EXPECT_EQ(GetLightExcludedLayerMask(masks + 2, 1), 0u) << "no light with a mask";

  LightLayerStencilMap map;
  BuildLightLayerStencilMap(excluded, map);
  EXPECT_EQ(map.layerCount, 3);
  EXPECT_EQ(map.bitOfLayer[5], 3);
  EXPECT_EQ(map.bitOfLayer[9], 2);
  EXPECT_EQ(map.bitOfLayer[20], 1);
  EXPECT_EQ(map.bitOfLayer[0], -1);
  EXPECT_EQ(map.bitOfLayer[31], -1);

  // A fifth excluded layer is counted but gets no bit; layer 31 can be one of the four.
  LightLayerStencilMap many;
  // Bits are handed out in ascending layer order, whatever the order here: layers 0, 1, 2 and 3
  // take bits 3, 2, 1 and 0, and layer 31 comes fifth.
  BuildLightLayerStencilMap((1u << 1) | (1u << 2) | (1u << 3) | (1u << 31) | (1u << 0), many);
  EXPECT_EQ(many.layerCount, 5);
  EXPECT_EQ(many.bitOfLayer[0], 3);
  EXPECT_EQ(many.bitOfLayer[3], 0);
  EXPECT_EQ(many.bitOfLayer[31], -1);

  // A light's exclusion bits: the bits of the mapped layers its mask leaves out.
  EXPECT_EQ(GetLightStencilExclusionBits(map, masks[0]), 0xEu);
  EXPECT_EQ(GetLightStencilExclusionBits(map, ~(1u << 9)), 0x4u);
  EXPECT_EQ(GetLightStencilExclusionBits(map, 0xFFFFFFFFu), 0u);
}

TEST(DeferredStencil, BaseReferencesCarryGeometryLightmapShadowAndLayerBits) {
  LightLayerStencilMap map;
  BuildLightLayerStencilMap((1u << 5) | (1u << 9) | (1u << 20), map);
  struct Case {
    const char* name;
    StencilObjectFacts facts;
    uint32_t globalBits;
    uint32_t expected;
  };
  // The reference is an OR of independent parts. Layer 5 is mapped to bit 3, so a dynamic object
  // there gets 0x80 | 0x40 | 0x08 = 0xC8; an unmapped layer adds nothing.
  const Case cases[] = {
      {"dynamic object", {false, false, false, 0}, 0, 0xC0},
      {"lightmapped", {true, false, false, 0}, 0, 0x80},
      {"probe lit", {false, true, false, 0}, 0, 0x80},
      {"beyond the shadow distance", {false, false, true, 0}, 0, 0xE0},
      {"layer 5", {false, false, false, 5}, 0, 0xC8},
      {"layer 9", {false, false, false, 9}, 0, 0xC4},
      {"layer 20", {false, false, false, 20}, 0, 0xC2},
      {"layer 31, unmapped", {false, false, false, 31}, 0, 0xC0},
      {"global bits", {true, false, false, 0}, 0x01, 0x81},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeBaseStencilRef(c.facts, map, c.globalBits), c.expected) << c.name;
  const GfxStencilState base = MakeBaseStencilState();
  EXPECT_EQ(base.writeMask, 0xEF) << "the marking bit stays free";
  EXPECT_EQ(base.readMask, 0xFF);
  EXPECT_EQ(base.stencilFuncFront, kFuncAlways);
  EXPECT_EQ(base.stencilPassOpBack, kStencilOpReplace);
  EXPECT_EQ(base.stencilZFailOpFront, kStencilOpKeep);
}

TEST(DeferredStencil, LightPassesTestTheirBitsByBakeMode) {
  struct Case {
    const char* name;
    int32_t bakeMode, pass;
    uint32_t exclusion;
    bool marked;
    uint8_t readMask, writeMask;
    uint32_t reference;
    uint8_t passOp;
  };
  // Exclusion bits join the read mask but not the reference, so with 0x6 a pixel passes only if
  // both layer bits are 0. After marking, the pass also needs 0x10 and zeroes it again, leaving
  // the bit clear for the next light.
  const Case cases[] = {
      {"realtime", kLightPassRealtime, 0, 0, false, 0x80, 0xFF, 0x80, kStencilOpKeep},
      {"mixed", kLightPassMixed, 0, 0, false, 0xC0, 0xFF, 0xC0, kStencilOpKeep},
      {"baked, first pass", kLightPassBaked, 0, 0, false, 0x80, 0xFF, 0xC0, kStencilOpKeep},
      {"baked, second pass", kLightPassBaked, 1, 0, false, 0x80, 0xFF, 0x80, kStencilOpKeep},
      {"excluded layers", kLightPassRealtime, 0, 0x6, false, 0x86, 0xFF, 0x80, kStencilOpKeep},
      {"after volume marking", kLightPassRealtime, 0, 0, true, 0x90, 0x10, 0x90, kStencilOpZero},
  };
  for (const Case& c : cases) {
    const LightPassStencil s = MakeLightPassStencil(c.bakeMode, c.pass, c.exclusion, c.marked);
    EXPECT_EQ(s.state.readMask, c.readMask) << c.name;
    EXPECT_EQ(s.state.writeMask, c.writeMask) << c.name;
    EXPECT_EQ(s.reference, c.reference) << c.name;
    EXPECT_EQ(s.state.stencilFuncFront, kFuncEqual) << c.name;
    EXPECT_EQ(s.state.stencilPassOpFront, c.passOp) << c.name;
    EXPECT_EQ(s.state.stencilZFailOpBack, c.passOp) << c.name;
  }
  EXPECT_EQ(LightPassCount(kLightPassMixed), 1);
  EXPECT_EQ(LightPassCount(kLightPassRealtime), 1);
  EXPECT_EQ(LightPassCount(kLightPassBaked), 2);

  // A volume face that fails the depth test flips bit 0x10. With both faces drawn, a pixel between
  // them is flipped once and stays marked, while one in front of both is flipped twice and ends
  // unmarked.
  const LightPassStencil always = MakeLightVolumeMarkStencil(0);
  EXPECT_EQ(always.state.stencilFuncFront, kFuncAlways);
  EXPECT_EQ(always.state.writeMask, 0x10);
  EXPECT_EQ(always.state.stencilZFailOpFront, kStencilOpInvert);
  EXPECT_EQ(always.state.stencilPassOpFront, kStencilOpKeep);
  const LightPassStencil excluded = MakeLightVolumeMarkStencil(0x8);
  EXPECT_EQ(excluded.state.stencilFuncBack, kFuncNotEqual);
  EXPECT_EQ(excluded.reference, 0xC8u);
}
}  // namespace
