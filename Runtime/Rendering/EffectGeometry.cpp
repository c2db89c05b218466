/*
 * Builds what effect quads need before a draw: the vertex layout, the inputs fed from it, byte
 * colours in the active colour space, and a material for a named shader. The layout and the input
 * assignment describe the same three channels, so a change to EffectVertex has to be carried into
 * both.
 */
#include "Runtime/Rendering/EffectGeometry.h"

#include <cmath>

#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/ColorSpace.h"

namespace {
constexpr int32_t kHideAndDontSave = 61;

// Adding 0.5 before the cast rounds to nearest, so 0.5 gives 128 rather than 127.
uint8_t ToByte(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return uint8_t(clamped * 255.0f + 0.5f);
}
}  // namespace

VertexDeclaration* GetEffectVertexDeclaration(GfxDevice& device) {
  VertexChannelLayout layout;
  // The second number is the byte offset in EffectVertex: position fills 0 to 11, colour 12 to 15,
  // coordinates 16 to 23.
  layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
  layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
  return device.GetVertexDeclaration(layout);
}

const VertexInputAssignment& GetEffectVertexAssignment() {
  static const VertexInputAssignment assignment = [] {
    VertexInputAssignment a;
    a.Assign(kVertexInputPosition, kShaderChannelVertex);
    a.Assign(kVertexInputColor, kShaderChannelColor);
    a.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
    return a;
  }();
  return assignment;
}

VertexInputAssignment EffectVertexInputsForPass(const ChannelBindings* bindings) {
  if (bindings) {
    const VertexInputAssignment inputs = VertexInputsForBindings(*bindings);
    // The shift drops the inputs below the first generic one, so a non-zero rest means the program
    // takes generic inputs.
    if (inputs.inputMask >> kVertexInputGeneric0) return inputs;
  }
  return GetEffectVertexAssignment();
}

ColorRGBA32 ConvertGeneratedColor(ColorRGBA32 color) {
  // In linear space a byte of 128 becomes 55.
  if (GetActiveColorSpace() != kLinearColorSpace) return color;
  return ColorRGBA32(ToByte(GammaToLinear(color.r / 255.0f)), ToByte(GammaToLinear(color.g / 255.0f)),
                     ToByte(GammaToLinear(color.b / 255.0f)), color.a);
}

Object* GetBuiltinEffectMaterial(int32_t& slot, const char* shaderName) {
  // The slot holds an id rather than a pointer, so a destroyed material fails the lookup and is
  // made anew.
  if (slot != 0)
    if (Object* material = InstanceIDToObjectIfLive(slot)) return material;
  MaterialServices* materials = GetMaterialServices();
  Object* shader = materials ? materials->FindShader(shaderName) : nullptr;
  if (!shader) return nullptr;
  Object* material = materials->CreateMaterial(*shader);
  if (!material) return nullptr;
  material->SetHideFlags(kHideAndDontSave);
  slot = material->GetInstanceID();
  return material;
}
