#pragma once
// Readers of outside bytes in the materials library, as fuzz entries: each returns true when
// the input was handled without harm (any result, no crash, no leak).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Objects/ObjectSerialization.h"

/// Shader text through the parser and the runtime-shader build.
inline bool FuzzShaderSource(const uint8_t* data, size_t size) {
  ShaderErrors errors;
  ParsedShader* parsed = nullptr;
  Glintform::LoadedShader* shader = CreateShaderFromSource(reinterpret_cast<const char*>(data), size, nullptr, false,
                                                           &parsed, errors, kRendererNull, nullptr);
  DestroyParsedShader(parsed);
  delete shader;
  return true;
}

/// A stored shader asset read, then built (its text and compressed program blob come from
/// the file).
inline bool FuzzShaderRead(const uint8_t* data, size_t size) {
  SerializedByteBuffer buffer;
  buffer.resize_uninitialized(size);
  if (size) std::memcpy(buffer.data(), data, size);
  Shader shader(kMemBaseObject, kCreateObjectDefault);
  if (ReadObjectFromBuffer(shader, buffer, 0)) {
    shader.CompleteLoadedData();
    shader.EnsureParsed();
  }
  shader.OnBeforeDestroy();
  return true;
}
