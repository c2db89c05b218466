/*
 * Turns a clip's load fields into kit mode bits and a stream kind, and a URL into an audio type.
 * The functions keep no state and report refusals only through the log, under the clip's instance
 * ID. The stream kind is worked out from the finished mode, so the mode has to be computed first.
 */
#include "Runtime/Audio/AudioClipMode.h"

#include <algorithm>
#include <cctype>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

FMOD_MODE GetAudioClipMode(const AudioClipLoadFields& clip) {
  const int32_t format = clip.compressionFormat;
  FMOD_MODE mode = (format == 4 || format == 5 || format == 8) ? 0x32u : 0x52u;
  if (clip.tracker) {
    mode |= FMOD_ACCURATETIME;
    // A tracker clip only gets the message: the non-blocking bit is set in the other branch alone,
    // so its open blocks even when background loading was asked for.
    if (clip.loadInBackground)
      ErrorStringObject(
          "At present background loading of tracked music files is not supported and will therefore block the system. "
          "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
          clip.instanceID);
  } else if (clip.loadInBackground) {
    mode |= FMOD_NONBLOCKING;
  }
  int32_t loadType = clip.loadType;
  // The load type is adjusted in a local copy. A stereo clip of 0.3 s stored as streamed (2)
  // becomes 1 and is kept compressed; a six-channel clip stored as 1 with a non-zero format
  // becomes 2 and is streamed. A value outside 0 to 2 adds no creation bit.
  if (clip.channels <= 2 && loadType == 2 && clip.length < 0.5f)
    loadType = 1;
  else if (clip.channels >= 3 && loadType == 1 && format != 0)
    loadType = 2;
  if (loadType == 2)
    mode |= FMOD_CREATESTREAM;
  else if (loadType == 1)
    mode |= FMOD_CREATECOMPRESSEDSAMPLE;
  else if (loadType == 0)
    mode |= FMOD_CREATESAMPLE;
  return mode;
}

uint32_t GetAudioClipStreamKind(FMOD_MODE mode, const AudioClipLoadFields& clip) {
  // The mode carries the adjusted load type, while the tracker test below reads the stored one.
  if (mode & FMOD_CREATESTREAM) return 2;
  return clip.tracker && clip.loadType == 1 ? 2u : 0u;
}

int32_t ResolveAudioTypeForURL(const std::string& url, int32_t givenType, bool streamed, int32_t instanceID) {
  const size_t dot = url.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : url.substr(dot + 1);
  // The cast to unsigned char matters, since tolower is undefined for negative char values.
  // "song.MP3" ends as "mp3" and gives 13.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  int32_t type = givenType;
  if (type == 0) {
    if (extension == "ogg")
      type = 14;
    else if (extension == "mp2" || extension == "mp3")
      type = 13;
    else if (extension == "wav")
      type = 20;
    else if (extension == "it")
      type = 10;
    else if (extension == "xm")
      type = 21;
    else if (extension == "s3m")
      type = 17;
    else if (extension == "mod")
      type = 12;
  }
  if (type == 0) {
    ErrorStringObject(
        FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.", url.c_str()),
        instanceID);
    return 0;
  }
  // This also covers a type given by the caller; fully downloaded trackers pass.
  if (streamed && (type == 10 || type == 12 || type == 17 || type == 21)) {
    ErrorStringObject(
        "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
        "they can play.",
        instanceID);
    return 0;
  }
  if (type == 14) {
    ErrorStringObject(FormatString("Streaming of '%s' on this platform is not supported", extension.c_str()),
                      instanceID);
    return 0;
  }
  return type;
}
