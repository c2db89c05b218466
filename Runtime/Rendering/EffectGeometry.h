#pragma once
// What halos and lens flares share: their 24-byte vertex (view-space position, RGBA32 colour,
// one texture coordinate) and its device declaration, the colour conversion of generated
// vertex colours in linear rendering, and the built-in effect materials found by shader name
// and kept for the life of the process.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ChannelBindings;

class GfxDevice;
class Object;

struct EffectVertex {
  Vector3f position;
  ColorRGBA32 color;
  float u;
  float v;
};
static_assert(sizeof(EffectVertex) == 24);

/// Channel mask 13: position, colour and the first texture coordinate.
constexpr uint32_t kEffectVertexChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

/// The effect vertex's declaration on the device (cached per device by the device).
VertexDeclaration* GetEffectVertexDeclaration(GfxDevice& device);
/// The program inputs fed by the effect vertex.
const VertexInputAssignment& GetEffectVertexAssignment();
/// The inputs of an effect draw under an applied pass: the pass's own bindings when its program
/// takes generic inputs (the Metal programs), else the effect assignment above.
VertexInputAssignment EffectVertexInputsForPass(const ChannelBindings* bindings);

/// In linear rendering r, g and b go through the sRGB curve and back to bytes; alpha is kept.
ColorRGBA32 ConvertGeneratedColor(ColorRGBA32 color);

/// The material of a built-in effect shader, made on first success (nullptr until the shader
/// is found; later calls try again). The slot keeps the material's instance id.
Object* GetBuiltinEffectMaterial(int32_t& slot, const char* shaderName);
