#pragma once
// The kit open mode and stream kind of an asset clip, and the audio type of a web-fed clip's
// URL: the rules the clip (class 83) applies before asking the sound manager for its sound.

#include <cstdint>
#include <string>

#include "Platform/FMOD/FMOD.h"

/// The clip fields the mode reads.
struct AudioClipLoadFields {
  int32_t loadType = 0;  // 0 decoded at load, 1 kept compressed in memory, 2 streamed
  int32_t channels = 1;
  float length = 0.0f;  // seconds
  int32_t compressionFormat = 0;
  bool tracker = false;
  bool loadInBackground = false;
  int32_t instanceID = 0;
};

/// The kit mode bits; a tracker clip asked to load in the background logs why it blocks.
FMOD_MODE GetAudioClipMode(const AudioClipLoadFields& clip);
/// 2 when the mode creates a stream or for a tracker clip kept compressed, else 0.
uint32_t GetAudioClipStreamKind(FMOD_MODE mode, const AudioClipLoadFields& clip);
/// The audio type of a URL's extension (the given type when not 0), or 0 with the error logged
/// (unknown extension, a streamed tracker, or a type this platform cannot stream).
int32_t ResolveAudioTypeForURL(const std::string& url, int32_t givenType, bool streamed, int32_t instanceID);
