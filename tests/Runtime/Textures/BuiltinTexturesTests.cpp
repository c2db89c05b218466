// The built-in textures: their texels from the formulas, formats by device support, clamped
// lookup tables, the default ids, the device's built-in bindings, and that a second creation
// changes nothing. Each case makes them once in a fresh process (they live to its end).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DefaultTextures.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/ImageView.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {

// Nothing here is undone, so it has to run inside a fresh process. The capabilities must be in
// place before CreateAll, which picks formats and skips volumes by them.
void SetUpWorld(bool volumes, bool r16) {
  RegisterAllNativeClasses();
  InitializeAllClasses();
  RunClassInitializers();
  SetMainGfxDevice(CreateGfxDeviceNull());  // sets up its own capabilities first
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.has3DTextures = volumes;
  caps.textureFormatSupport[kTexFormatR16] = r16 ? 1 : 0;
  caps.npotSupport = kNPOTFull;
}

// Reads one byte of level 0. The texture must be a Texture2D, as the cast is unchecked. In a
// four-byte format, x = 5 and channel 2 read byte 5 * 4 + 2 = 22 of the row.
uint8_t TexelByte(const Texture* texture, int32_t x, int32_t y, int32_t channel = 0) {
  const Texture2D* t = static_cast<const Texture2D*>(texture);
  ImageView view;
  EXPECT_TRUE(t->GetSharedData() && GetImageReference(*t->GetSharedData(), 0, 0, view));
  return view.GetRow(y)[x * GetBytesPerPixel(view.GetFormat()) + channel];
}

// Reads a 16-bit texel of the first row straight from the pixel data, so x = 1023 reads bytes 2046
// and 2047. The copy avoids an unaligned access.
uint16_t Word(const Texture* texture, int32_t x) {
  const Texture2D* t = static_cast<const Texture2D*>(texture);
  uint16_t v = 0;
  std::memcpy(&v, t->GetSharedData()->pixels.data() + 2 * x, 2);
  return v;
}

TEST(BuiltinTextures, TexelsFollowTheirFormulas) {
  RunInFreshProcess([] {
    SetUpWorld(true, false);
    EXPECT_EQ(BuiltinTextures::GetWhiteTexture(), nullptr) << "nothing before creation";
    BuiltinTextures::CreateAll();
    Texture2D* halo = BuiltinTextures::GetHaloTexture();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(TexelByte(halo, 0, 0), 0);
    // The halo is brightest at its centre and has faded to nothing at the corner tested above.
    EXPECT_EQ(TexelByte(halo, 32, 32), 255);
    EXPECT_EQ(halo->GetSettings().wrapMode, 1);
    EXPECT_EQ(halo->GetHideFlags(), 61u);

    Texture2D* attenuation = BuiltinTextures::GetAttenuationTexture();
    EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha8) << "no R16 on this device";
    EXPECT_EQ(TexelByte(attenuation, 0, 0), 255);
    EXPECT_EQ(TexelByte(attenuation, 1023, 0), 0);

    struct Case {
      const char* name;
      int32_t x, y;
      std::vector<uint8_t> rgba;
    };
    // The small constant textures are sampled at one texel each. Black and red have zero alpha as
    // well. In the ramp the value equals the column, so x = 200 gives 200 in all four channels.
    const Case cases[] = {{"VeltoBlack", 1, 1, {0, 0, 0, 0}},
                          {"VeltoRed", 0, 0, {255, 0, 0, 0}},
                          {"VeltoGrey", 3, 3, {127, 127, 127, 127}},
                          {"VeltoDefault2D", 5, 9, {128, 128, 128, 128}},
                          {"VeltoNormalMap", 2, 2, {127, 127, 255, 127}},
                          {"VeltoGrayscaleRamp", 200, 1, {200, 200, 200, 200}},
                          {"VeltoWhite", 0, 3, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
      Texture* texture = BuiltinTextures::Find(c.name);
      // Stops the case here, because TexelByte would dereference the null pointer.
      ASSERT_NE(texture, nullptr) << c.name;
      for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(TexelByte(texture, c.x, c.y, channel), c.rgba[size_t(channel)]) << c.name << " channel " << channel;
    }

    // The first rotation texel comes from w = 0x714ACB3F ^ (0x714ACB3F >> 19).
    const uint32_t w = 0x714ACB3Fu ^ (0x714ACB3Fu >> 19);
    // The low 23 bits times 2^-23 give a fraction from 0 to just under 1, and the last factor, 2
    // pi, turns it into an angle of up to one full turn.
    const float angle = float(w & 0x7FFFFFu) * 1.192093e-7f * 6.2831855f;
    Texture* rotation = BuiltinTextures::Find("VeltoRandomRotation");
    // Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The sine and
    // cosine are first moved from -1..1 into 0..1.
    auto b8 = [](float v) { return v > 1.0f ? uint8_t(255) : uint8_t(std::max(v, 0.0f) * 255.0f + 0.5f); };
    EXPECT_EQ(TexelByte(rotation, 0, 0, 0), b8(std::cos(angle) * 0.5f + 0.5f));
    EXPECT_EQ(TexelByte(rotation, 0, 0, 1), b8(0.5f - std::sin(angle) * 0.5f));
    // Red and alpha both hold the cosine, the diagonal of a 2 x 2 rotation matrix, and green holds
    // the negated sine.
    EXPECT_EQ(TexelByte(rotation, 0, 0, 3), TexelByte(rotation, 0, 0, 0));

    // Dither layers: layer 0 empty, layer 15 full, layers 7 and 8 with 7 and 9 set texels.
    Texture* dither = BuiltinTextures::Find("VeltoDitherMask2D");
    // The 16 layers of 4 x 4 texels are stacked downwards in one texture, so layer 7 is rows 28 to
    // 31. A texel counts as set only at 255.
    auto setIn = [&](int32_t layer) {
      int count = 0;
      for (int32_t y = 4 * layer; y < 4 * layer + 4; ++y)
        for (int32_t x = 0; x < 4; ++x) count += TexelByte(dither, x, y) == 255;
      return count;
    };
    EXPECT_EQ(setIn(0), 0);
    EXPECT_EQ(setIn(15), 16);
    EXPECT_EQ(setIn(7), 7);
    // The count steps from 7 to 9 between these two layers, which is how 16 layers can run from
    // empty to completely full.
    EXPECT_EQ(setIn(8), 9);
    EXPECT_EQ(dither->GetSettings().filterMode, 0);
    Texture3D* dither3D = static_cast<Texture3D*>(BuiltinTextures::Find("VeltoDitherMask3D"));
    ASSERT_NE(dither3D, nullptr);
    // 4 x 4 x 16 is 256 bytes. The slices of the volume follow each other in memory just as the
    // stacked layers do, so the two can be compared in one go.
    EXPECT_EQ(std::memcmp(dither3D->GetPixels(), static_cast<Texture2D*>(dither)->GetSharedData()->pixels.data(), 256),
              0);

    // Defaults and bindings.
    EXPECT_EQ(BuiltinTextures::GetDefaultTextureID(2), BuiltinTextures::Find("VeltoDefault2D")->GetTextureId());
    // Dimension 5 shares the 2D default, while dimension 1 has none and yields an invalid id.
    EXPECT_EQ(BuiltinTextures::GetDefaultTextureID(5), BuiltinTextures::GetDefaultTextureID(2));
    EXPECT_EQ(BuiltinTextures::GetDefaultTextureID(3), BuiltinTextures::Find("VeltoDefault3D")->GetTextureId());
    EXPECT_FALSE(BuiltinTextures::GetDefaultTextureID(1).IsValid());
    // The texture side's device hooks make them the defaults every unbound shader texture binds.
    InstallTextureDeviceHooks();
    // Runs over the dimensions without a default too: there the hook has to hand on the same
    // invalid id.
    for (int32_t dimension = 0; dimension <= 5; ++dimension)
      EXPECT_EQ(GetDefaultTextureIdForDimension(dimension), BuiltinTextures::GetDefaultTextureID(dimension))
          << dimension;
    EXPECT_EQ(BuiltinTextures::GetBlackCubeTexture()->GetSettings().wrapMode, 1);
    const BuiltinShaderParamValues& params = GetMainGfxDevice()->GetBuiltinParamValues();
    int index = 0;
    // Looks the slot up by name and writes its number to index. The assertion matters, since a
    // failed lookup would leave the check below on the wrong slot.
    ASSERT_TRUE(FindBuiltinTexture("bump", index));
    EXPECT_EQ(params.GetTextureParam(index).texture, BuiltinTextures::Find("VeltoNormalMap")->GetTextureId());
    ASSERT_TRUE(FindBuiltinTexture("velto_SpecCube0", index));
    EXPECT_EQ(params.GetTextureParam(index).texture, BuiltinTextures::GetBlackCubeTextureID());
    EXPECT_EQ(params.GetTextureParam(index).dimension, 4);

    // Kept from the first creation: textures made anew would show up as a changed id.
    const TextureID black = BuiltinTextures::GetBlackTextureID();
    BuiltinTextures::CreateAll();
    EXPECT_EQ(BuiltinTextures::GetBlackTextureID(), black) << "a second creation changes nothing";
  });
}

TEST(BuiltinTextures, DevicesWithoutVolumesOrR16GetTheirFallbacks) {
  RunInFreshProcess([] {
    SetUpWorld(false, true);
    BuiltinTextures::CreateAll();
    EXPECT_EQ(BuiltinTextures::Find("VeltoDefault3D"), nullptr);
    EXPECT_FALSE(BuiltinTextures::GetDefaultTextureID(3).IsValid());
    int index = 0;
    ASSERT_TRUE(FindBuiltinTexture("_DitherMaskLOD", index));
    // The slot exists by name on every device, but without volume textures there is no dither
    // volume to bind, so its id stays invalid.
    EXPECT_FALSE(GetMainGfxDevice()->GetBuiltinParamValues().GetTextureParam(index).texture.IsValid());
    Texture2D* attenuation = BuiltinTextures::GetAttenuationTexture();
    EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatR16);
    EXPECT_EQ(Word(attenuation, 0), 65535);
    // The 16-bit table ends slightly above zero. On an 8-bit scale 7 of 65535 is about 0.03, which
    // agrees with the 0 expected of the Alpha8 table.
    EXPECT_EQ(Word(attenuation, 1023), 7);
    EXPECT_EQ(static_cast<Texture2D*>(BuiltinTextures::Find("VeltoNHxRoughness"))->GetTextureFormat(), kTexFormatR16);
  });
}

}  // namespace
