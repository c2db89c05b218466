/*
 * Translates between vertex channel numbers and semantic names through one table that serves both
 * directions.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace {
// Indexed by ShaderChannel, so the order must follow that enumeration.
const char* const kVertexChannelNames[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
}

const char* GetVertexChannelName(int channel) {
  return channel >= 0 && channel < kShaderChannelCount ? kVertexChannelNames[channel] : "";
}

int GetVertexChannelByName(const char* name) {
  if (!name) return kShaderChannelNone;
  char upper[16];
  size_t length = 0;
  for (; name[length]; ++length) {
    // Keeps one byte for the terminator: 15 characters fit, a 16th ends the search.
    if (length + 1 >= sizeof(upper)) return kShaderChannelNone;  // longer than any channel name
    char c = name[length];
    upper[length] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  upper[length] = '\0';
  for (int i = 0; i < kShaderChannelCount; ++i)
    if (std::strcmp(upper, kVertexChannelNames[i]) == 0) return i;
  return kShaderChannelNone;
}
