// The clip's kit mode and stream kind, and the audio type of a web-fed clip's URL.

#include <gtest/gtest.h>

#include "Runtime/Audio/AudioClipMode.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(AudioClipMode, ModesFollowTheLoadTypeChannelsAndFormat) {
  struct Case {
    const char* what;
    // In order: load type, channels, length in seconds, compression format, tracker flag,
    // background flag and one more value that stays 0 in this table.
    AudioClipLoadFields clip;
    // Most cases build on 0x52. Load type 0 adds 0x100, type 1 adds 0x200 and type 2 adds 0x80, so
    // a plain stream gives 0xD2. Format 4 swaps the base: 0x32 + 0x100 = 0x132.
    FMOD_MODE mode;
    uint32_t streamKind;
  } cases[] = {
      {"2-channel streamed 0.4 s becomes compressed", {2, 2, 0.4f, 1, false, false, 0}, 0x252, 0},
      {"2-channel streamed 0.5 s stays streamed", {2, 2, 0.5f, 1, false, false, 0}, 0xD2, 2},
      {"6-channel compressed becomes streamed", {1, 6, 3.0f, 1, false, false, 0}, 0xD2, 2},
      {"6-channel compressed PCM stays compressed", {1, 6, 3.0f, 0, false, false, 0}, 0x252, 0},
      {"format 4 starts from 0x32", {0, 1, 1.0f, 4, false, false, 0}, 0x132, 0},
      {"background loading", {0, 1, 1.0f, 0, false, true, 0}, 0x10152, 0},
      {"tracker kept compressed", {1, 2, 9.0f, 0, true, false, 0}, 0x4252, 2},
      {"an unknown load type adds nothing", {7, 1, 1.0f, 0, false, false, 0}, 0x52, 0},
  };
  for (const Case& c : cases) {
    const FMOD_MODE mode = GetAudioClipMode(c.clip);
    EXPECT_EQ(mode, c.mode) << c.what;
    // The kind depends on the clip as well as the mode: the tracker case has kind 2 although its
    // mode carries the compressed bit 0x200.
    EXPECT_EQ(GetAudioClipStreamKind(mode, c.clip), c.streamKind) << c.what;
  }
}

TEST(AudioClipMode, ATrackerLoadedInTheBackgroundLogsAndBlocks) {
  LogCapture log;
  const FMOD_MODE mode = GetAudioClipMode({0, 2, 1.0f, 0, true, true, 5});
  // The request for background loading is dropped, not refused: a mode still comes back, without
  // the non-blocking bit.
  EXPECT_EQ(mode & FMOD_NONBLOCKING, 0u);
  EXPECT_NE(log.Text().find("background loading of tracked music files is not supported"), std::string::npos);
}

TEST(AudioClipMode, URLTypes) {
  struct Case {
    const char* url;
    // The type given by the caller, 0 for none. It decides when the extension tells nothing, as
    // with a.bin and 20.
    int32_t given;
    bool streamed;
    int32_t type;
    // Null means that the case must log nothing at all.
    const char* message;
  } cases[] = {
      {"http://host/X.OGG", 0, false, 0, "Streaming of 'ogg' on this platform is not supported"},
      {"http://host/a.mp3", 0, true, 13, nullptr},
      {"http://host/a.Wav", 0, false, 20, nullptr},
      {"http://host/a.xm", 0, true, 0, "Tracker files (XM/IT/MOD/S3M) cannot be streamed"},
      {"http://host/a.xm", 0, false, 21, nullptr},
      {"http://host/a.bin", 0, false, 0, "Unable to determine the audio type from the URL (http://host/a.bin) ."},
      {"http://host/a.bin", 20, false, 20, nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(ResolveAudioTypeForURL(c.url, c.given, c.streamed, 1), c.type) << c.url;
    if (c.message)
      EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.url << ": " << log.Text();
    else
      EXPECT_TRUE(log.Lines().empty()) << c.url;
  }
}

}  // namespace
