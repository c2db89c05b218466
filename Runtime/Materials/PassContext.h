#pragma once
// The state every pass application reads besides the material: the active keywords and the
// global shader properties. One shared instance exists from start-up to shutdown.

#include <cstdint>

#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

struct PassContext {
  int32_t value = 0;
  ShaderKeywordSet keywords;
  ShaderPropertySheet properties = ShaderPropertySheet(kMemShader);
  /// Selects how pass application sets the stencil state.
  bool stencilFromPass = true;

  PassContext() = default;
  void CopyFrom(const PassContext& other) {
    value = other.value;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
  }
};

/// The shared pass context (created by a start-up callback of order -1; null before).
PassContext* GetSharedPassContext();
