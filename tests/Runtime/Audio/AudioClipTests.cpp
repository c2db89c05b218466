// Audio clips over a started audio manager on the capture output: the stored layout, sounds
// made from a resource in the data folder by load type, loading with the asset, on-demand
// loading, web-fed sounds and their file callbacks, the movie-audio queue, script-generated
// sounds, and the clip's destruction and reload around a restart of the sound system.
//
// Sections: Test doubles and the fixture; The stored layout and load types; Loading; Web-fed
// sounds; The movie queue, generated clips and a sound's life.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

// --- Test doubles and the fixture ----------------------------------------------------------------

namespace {

// Makes mono 16-bit samples at 48000 a second. The level is the peak and must stay within 32767,
// or the cast would not fit.
std::vector<int16_t> Sine(uint32_t frames, double hz, double level) {
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(level * std::sin(2 * M_PI * hz * i / 48000.0)));
  return pcm;
}

// ASSERT_NE returns from the function it stands in, so this helper has to return void. The binary
// mode keeps the bytes unchanged on platforms that translate line ends.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A download whose bytes arrive as the test hands them over.
class FakeRequest : public AudioWebRequest {
 public:
  explicit FakeRequest(std::string url) : m_Url(std::move(url)) {}
  void LockPartialData() override { m_Lock.lock(); }
  void UnlockPartialData() override { m_Lock.unlock(); }
  // Takes no lock itself. A reader on another thread must hold the partial-data lock while it uses
  // the pointer and size, since growing the vector can move the bytes.
  const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
  size_t GetPartialSize() const override { return m_Bytes.size(); }
  float GetProgress() const override { return m_Progress.load(); }
  std::string GetUrl() const override { return m_Url; }
  // References are only counted. The request lives on the test's stack and is never deleted
  // through Release, so a test can compare the count with what should be held.
  void AddRef() override { ++m_References; }
  void Release() override { --m_References; }
  void SetAudioClip(AudioClip* clip) override { m_Clip = clip; }

  // Recursive, so a thread that already holds the lock can take it again.
  std::recursive_mutex m_Lock;
  std::vector<uint8_t> m_Bytes;
  // Atomic because a download thread may change it outside the lock. It starts at 1, a finished
  // download.
  std::atomic<float> m_Progress{1.0f};
  std::string m_Url;
  int m_References = 0;
  AudioClip* m_Clip = nullptr;
};

// A script reader producing a ramp, or raising.
class RampMethods : public AudioClipScriptMethods {
 public:
  // Gives 0, 0.01 up to 0.99 and then starts over. The counter runs on between calls, so the ramp
  // has no seam where one read ends and the next begins. A failing read leaves the samples
  // untouched.
  bool ReadPCM(float* samples, size_t count, std::string* exception) override {
    if (m_Throw) {
      *exception = "InvalidOperationException: the reader failed";
      return false;
    }
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(m_Next++ % 100) / 100.0f;
    return true;
  }
  bool SetPosition(int32_t position, std::string*) override {
    m_Position = position;
    return true;
  }
  bool m_Throw = false;
  uint32_t m_Next = 0;
  // Starts at -1 so that a recorded position cannot be mistaken for the initial value.
  int32_t m_Position = -1;
};

// Each test gets a running audio manager, a scratch data folder with one resource file, and clips
// that are destroyed for it at the end.
class AudioClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentThreadAsMainThread();
    FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
    AudioClip::InitializeClass();
    m_Manager = static_cast<AudioManager*>(
        CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The manager goes into its slot before its settings are applied and stays there while clips
    // exist.
    SetManagerInSlot(kAudioManagerSlot, m_Manager);
    m_Manager->ResetToDefaults();
    m_Manager->ApplySettings();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // stopped sound system; TearDown still runs.
    ASSERT_TRUE(m_Manager->IsRunning());
    // The data folder is the current directory: clip resources resolve inside it.
    m_DataFolder = ProcessTempDir();
    // Copied into a string of its own because TearDown has to return to this folder after the
    // current directory has changed.
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(m_DataFolder.c_str());
    // 4800 frames are 0.1 s at 48000, the length that ResourceClip states. The click has 960
    // frames, or 0.02 s.
    m_Tone = Sine(4800, 440.0, 20000.0);
    m_Click = Sine(960, 3000.0, 12000.0);
    std::vector<FMOD::ContainerEntry> entries(2);
    // The order fixes the subsound indices used by the tests: 0 is the click, 1 is the tone.
    entries[0].pcm = m_Click;
    entries[1].pcm = m_Tone;
    m_Container = FMOD::WriteSoundContainer(entries);
    // The container sits 64 bytes into the resource file, behind other data.
    std::vector<uint8_t> resource(64, 0xEE);
    // The 64 filler bytes in front have to match the offset set in ResourceClip.
    resource.insert(resource.end(), m_Container.begin(), m_Container.end());
    // The file name is appended directly, so the folder string has to end with a separator.
    WriteFile(m_DataFolder + "clips.resource", resource);
  }
  void TearDown() override {
    // Clips go first, while the manager is still in its slot; the slot is emptied before the
    // manager is destroyed so that it never points to a dead object.
    for (AudioClip* clip : m_Clips) DestroyObject(clip);
    m_Clips.clear();
    SetManagerInSlot(kAudioManagerSlot, nullptr);
    DestroyObject(m_Manager);
    SetCurrentDirectory(m_PreviousDirectory.c_str());
  }
  // The fixture owns the clip. A test that wants it gone earlier must use Destroy, otherwise
  // TearDown would destroy it a second time.
  AudioClip* NewClip() {
    auto* clip =
        static_cast<AudioClip*>(CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Clips.push_back(clip);
    return clip;
  }
  // Describes a clip stored in the shared resource file but makes no sound yet; the test chooses
  // how loading begins.
  AudioClip* ResourceClip(int32_t subsound) {
    AudioClip* clip = NewClip();
    clip->m_Channels = 1;
    clip->m_Frequency = 48000;
    clip->m_Length = 0.1f;
    clip->m_SubsoundIndex = subsound;
    clip->m_Resource.m_Source = "clips.resource";
    clip->m_Resource.m_Offset = 64;
    clip->m_Resource.m_Size = m_Container.size();
    return clip;
  }
  void Destroy(AudioClip* clip) {
    // Taken off the list first so that TearDown does not meet it again. The clip must have come
    // from NewClip, since erasing the end iterator is undefined.
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), clip));
    DestroyObject(clip);
  }
  // One step of the main loop. Loading moves on during these updates, so tests call it to advance
  // a clip from one load state to the next.
  void Frame() {
    m_Manager->Update();
    m_Manager->GetSoundManager()->Update();
  }
  // Returns interleaved samples for two output channels: 2400 frames give 4800 values, with frame
  // i at 2 * i and 2 * i + 1.
  std::vector<float> Play(AudioClip* clip, unsigned int frames) { return PlayCaptured(*m_Manager, *clip, frames); }

  AudioManager* m_Manager = nullptr;
  std::string m_DataFolder;
  std::string m_PreviousDirectory;
  std::vector<int16_t> m_Tone;
  std::vector<int16_t> m_Click;
  std::vector<uint8_t> m_Container;
  std::vector<AudioClip*> m_Clips;
};

// --- The stored layout and load types ------------------------------------------------------------

TEST_F(AudioClipTest, TheStoredFieldsComeInTransferOrderAndReadBack) {
  AudioClip* clip = ResourceClip(1);
  clip->SetName("Beep");
  clip->m_LoadType = 2;
  clip->m_BitsPerSample = 16;
  clip->m_IsTrackerFormat = true;
  clip->m_CompressionFormat = 7;
  TypeTree tree;
  BuildTypeTreeForObject(*clip, tree, 0);
  std::vector<std::string> names;
  for (TypeTreeIterator field = tree.Root().FirstChild(); field; field = field.NextSibling())
    names.push_back(field.GetName());
  // Names the fields in the order they are transferred. Moving, adding or renaming one changes the
  // stored layout, and this list with it.
  const std::vector<std::string> expected = {
      "m_Name",     "m_LoadType",        "m_Channels",         "m_Frequency",        "m_BitsPerSample",
      "m_Length",   "m_IsTrackerFormat", "m_SubsoundIndex",    "m_PreloadAudioData", "m_LoadInBackground",
      "m_Legacy3D", "m_Resource",        "m_CompressionFormat"};
  EXPECT_EQ(names, expected);
  AudioClip* copy = NewClip();
  // Reads through the tree of the first clip, so fields are matched by name and type.
  SafeReadFrom(*clip, *copy);
  EXPECT_STREQ(copy->GetName(), "Beep");
  EXPECT_EQ(copy->m_LoadType, 2);
  EXPECT_EQ(copy->m_SubsoundIndex, 1);
  EXPECT_TRUE(copy->m_IsTrackerFormat);
  EXPECT_EQ(copy->m_Resource, clip->m_Resource);
  EXPECT_EQ(copy->m_CompressionFormat, 7);
}

TEST_F(AudioClipTest, TheModeAndStreamKindFollowTheEffectiveLoadType) {
  struct Case {
    int32_t loadType, channels;
    float length;
    int32_t format;
    FMOD_MODE mode;
    uint32_t kind;
  } cases[] = {
      {2, 2, 0.4f, 0, 0x252, 0},  // a short stereo stream is kept compressed
      {1, 6, 2.0f, 1, 0xD2, 2},   // compressed multichannel audio streams
      {0, 1, 1.0f, 4, 0x132, 0},  // this format's base is 0x32
      {2, 1, 3.0f, 0, 0xD2, 2},
  };
  // The clips have no resource and no sound here: mode and kind come from the stored fields alone.
  for (const Case& c : cases) {
    AudioClip* clip = NewClip();
    clip->m_LoadType = c.loadType;
    clip->m_Channels = c.channels;
    clip->m_Length = c.length;
    clip->m_CompressionFormat = c.format;
    EXPECT_EQ(clip->GetMode(), c.mode) << c.loadType << " " << c.channels;
    EXPECT_EQ(clip->GetStreamKind(), c.kind) << c.loadType << " " << c.channels;
  }
}

TEST_F(AudioClipTest, AClipPlaysItsSubsoundFromTheDataFolderAtItsSamples) {
  AudioClip* clip = ResourceClip(1);
  // After plain creation the sound is ready at once, whereas the load from a file in a later test
  // needs two updates.
  clip->OnLoadComplete(kLoadCompleteAfterCreation);
  ASSERT_TRUE(clip->GetSoundHandle());
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
  const auto out = Play(clip, 2400);
  ASSERT_EQ(out.size(), 4800u);
  for (uint32_t i = 0; i < 2400; ++i) {
    // The clip is mono, so both output channels must carry the same sample, scaled by 32768 from
    // 16-bit to float.
    ASSERT_NEAR(out[2 * i], m_Tone[i] / 32768.0f, 1e-4) << i;
    ASSERT_NEAR(out[2 * i + 1], m_Tone[i] / 32768.0f, 1e-4) << i;
  }
}

TEST_F(AudioClipTest, AClipOfFormatSevenLoopsFrom2112) {
  AudioClip* clip = ResourceClip(1);
  clip->m_CompressionFormat = 7;
  // 0.01 s at 48000 is 480 frames. The loop is shifted by 2112 as a whole, so it runs from 2112 to
  // 2592.
  clip->m_Length = 0.01f;
  ASSERT_TRUE(clip->Reload());
  unsigned int start = 0, end = 0;
  clip->GetSoundHandle().Get()->GetFMODSound()->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM);
  EXPECT_EQ(start, 2112u);
  EXPECT_EQ(end, 480u + 2112u);
}

TEST_F(AudioClipTest, AResourcePathOutsideTheDataFolderMakesNoSound) {
  // A step to the parent folder, an absolute path, and a path with a dot component: each is
  // refused with the same message.
  for (const char* source : {"../clips.resource", "/etc/passwd", "a/./b"}) {
    LogCapture log;
    AudioClip* clip = ResourceClip(0);
    clip->m_Resource.m_Source = source;
    EXPECT_FALSE(clip->Reload()) << source;
    EXPECT_NE(log.Text().find("Streamed resource path is outside the data folder"), std::string::npos) << source;
  }
  AudioClip* empty = ResourceClip(0);
  empty->m_Resource.m_Source = "";
  EXPECT_FALSE(empty->Reload());
}

// --- Loading -------------------------------------------------------------------------------------

TEST_F(AudioClipTest, ASoundMadeWithTheAssetIsIntegratedWhileLoadingAndReadyAfterUpdates) {
  AudioClip* clip = ResourceClip(0);
  // Comes before OnLoadComplete, in the order used for an asset read from a file.
  clip->CompleteLoadedData();
  clip->OnLoadComplete(kLoadCompleteAfterFileLoad);
  ASSERT_TRUE(clip->GetSoundHandle());
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoading);
  Frame();  // the container is open: its subsound is taken
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadingSubsound);
  // The second update finishes the subsound. One update alone would leave the clip in
  // kLoadingSubsound.
  Frame();
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
  const auto out = Play(clip, 100);
  // Frame 50 of the left channel sits at index 100 of the interleaved output.
  EXPECT_NEAR(out[2 * 50], m_Click[50] / 32768.0f, 1e-4);

  // Not preloaded: nothing is made with the asset.
  AudioClip* lazy = ResourceClip(0);
  lazy->m_PreloadAudioData = false;
  lazy->CompleteLoadedData();
  lazy->OnLoadComplete(kLoadCompleteAfterFileLoad);
  EXPECT_FALSE(lazy->GetSoundHandle());
}

TEST_F(AudioClipTest, ABackgroundLoadReachesTheSoundAfterUpdates) {
  AudioClip* clip = ResourceClip(1);
  clip->m_LoadInBackground = true;
  ASSERT_TRUE(clip->Reload());
  // The channel may be asked for before the sound is ready; it has to be a valid object with a kit
  // channel behind it once loading ends.
  SoundChannel channel = clip->CreateChannel(true);  // waits for the load
  // The load ends at a time the test cannot know, so it polls with a limit: 200 rounds of 5 ms,
  // about a second, and then the check below fails instead of hanging.
  for (int i = 0; i < 200 && clip->GetLoadState() != SoundHandle::kLoaded; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
  ASSERT_TRUE(channel.IsValid());
  EXPECT_NE(channel->GetFMODChannel(), nullptr);
}

TEST_F(AudioClipTest, OnDemandLoadingAndUnloading) {
  AudioClip* lazy = ResourceClip(0);
  lazy->m_PreloadAudioData = false;
  {
    // A scope of its own ends this capture before the later one begins.
    LogCapture log;
    EXPECT_FALSE(lazy->UnloadAudioData()) << "never loaded on demand";
    EXPECT_EQ(log.Text(), "");
  }
  EXPECT_TRUE(lazy->LoadAudioData());
  EXPECT_FALSE(lazy->LoadAudioData()) << "already loaded on demand";
  // The sound manager keeps track of clips loaded on demand. Unloading takes the clip off again.
  EXPECT_TRUE(m_Manager->GetSoundManager()->IsModifiedClip(lazy));
  EXPECT_EQ(lazy->GetLoadState(), SoundHandle::kLoaded);
  EXPECT_TRUE(lazy->UnloadAudioData());
  EXPECT_FALSE(m_Manager->GetSoundManager()->IsModifiedClip(lazy));
  EXPECT_FALSE(lazy->GetSoundHandle());

  AudioClip* preloaded = ResourceClip(0);
  // There is nothing to load on demand for a clip that is preloaded, so the call returns false.
  EXPECT_FALSE(preloaded->LoadAudioData());
  LogCapture log;
  // Refused with a message, unlike the quiet false for a clip that was never loaded on demand.
  EXPECT_FALSE(preloaded->UnloadAudioData());
  EXPECT_NE(log.Text().find("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."),
            std::string::npos);
}

// --- Web-fed sounds ------------------------------------------------------------------------------

TEST_F(AudioClipTest, WebRequestsResolveTheirAudioTypeAndRefuseWhatCannotStream) {
  struct Case {
    const char* url;
    bool stream;
    const char* message;
  } cases[] = {
      {"http://host/X.OGG", false, "Streaming of 'ogg' on this platform is not supported"},
      {"http://host/song.xm", true, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
      {"http://host/file.bin", false, "Unable to determine the audio type from the URL (http://host/file.bin) ."},
  };
  for (const Case& c : cases) {
    FakeRequest request(c.url);
    LogCapture log;
    EXPECT_FALSE(NewClip()->InitStream(&request, nullptr, c.stream, false)) << c.url;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.url << ": " << log.Text();
    // A refused request must not be held: it dies at the end of this round, while the clip lives
    // on until TearDown.
    EXPECT_EQ(request.m_References, 0);
  }
  EXPECT_TRUE(AudioClip::IsSupportedTypeForURL("a.WAV"));
  // The check ignores case and goes by the extension, so a name without one is not supported.
  EXPECT_FALSE(AudioClip::IsSupportedTypeForURL("a.ogg"));
  EXPECT_FALSE(AudioClip::IsSupportedTypeForURL("a"));
}

TEST_F(AudioClipTest, AWebFedWavPlaysOnceItsDownloadIsComplete) {
  FakeRequest request("http://host/beep.wav");
  request.m_Bytes = Wav(m_Tone, 1);
  // All bytes are already there, but the progress says half. The clip goes by the progress when it
  // decides whether the download is complete.
  request.m_Progress = 0.5f;
  AudioClip* clip = NewClip();
  clip->m_Channels = 1;
  clip->m_Frequency = 48000;
  // Succeeds although no sound exists yet: the clip has taken the request and waits for a Reload
  // after the download ends.
  EXPECT_TRUE(clip->InitStream(&request, nullptr, false, false));
  EXPECT_EQ(request.m_Clip, clip);
  EXPECT_EQ(request.m_References, 1);
  EXPECT_FALSE(clip->GetSoundHandle()) << "a sample waits for the whole download";
  request.m_Progress = 1.0f;
  ASSERT_TRUE(clip->Reload());
  const auto out = Play(clip, 1000);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_NEAR(out[2 * i], m_Tone[i] / 32768.0f, 1e-4) << i;
  // Destroyed here and not in TearDown, because the request is a local that is gone by then. The
  // clip must give back its reference and clear the link to itself.
  Destroy(clip);
  EXPECT_EQ(request.m_References, 0);
  EXPECT_EQ(request.m_Clip, nullptr);
}

TEST_F(AudioClipTest, TheWebFileCallbacksReadOnlyWhatHasArrived) {
  FakeRequest request("http://host/a.wav");
  // The callbacks get the request through the file name argument: the pointer is an object's
  // address, not text.
  const char* name = reinterpret_cast<const char*>(&request);
  unsigned int size = 0;
  void* handle = nullptr;
  void* user = nullptr;
  EXPECT_EQ(AudioClip::WWWSoundOpen(nullptr, 0, &size, &handle, &user), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(AudioClip::WWWSoundOpen(name, 0, &size, &handle, &user), FMOD_ERR_NOTREADY) << "nothing arrived";

  request.m_Bytes.assign(100, 7);
  struct SizeCase {
    float progress;
    unsigned int size;
  } sizes[] = {{0.5f, 200}, {0.0f, 100}, {-1.0f, 100}, {1e-12f, 0xFFFFFFFFu}};
  // The total is estimated as arrived bytes divided by progress: 100 / 0.5 = 200. With zero or
  // negative progress it is the arrived count, and 100 / 1e-12 is held at the largest 32-bit
  // value.
  for (const SizeCase& c : sizes) {
    request.m_Progress = c.progress;
    ASSERT_EQ(AudioClip::WWWSoundOpen(name, 0, &size, &handle, &user), FMOD_OK);
    EXPECT_EQ(size, c.size) << c.progress;
    EXPECT_EQ(user, &request);
    // Each open takes a reference, so it needs its close before the next round.
    EXPECT_EQ(AudioClip::WWWSoundClose(handle, user), FMOD_OK);
  }
  request.m_Progress = 0.5f;
  ASSERT_EQ(AudioClip::WWWSoundOpen(name, 0, &size, &handle, &user), FMOD_OK);
  EXPECT_EQ(request.m_References, 1) << "the open file holds the request";
  uint8_t buffer[64];
  unsigned int read = 0;
  EXPECT_EQ(AudioClip::WWWSoundRead(handle, buffer, 60, &read, user), FMOD_OK);
  EXPECT_EQ(read, 60u);
  // Only 40 of the 100 arrived bytes are left, so the read is short and reports the end of the
  // file, even though the estimated size is 200.
  EXPECT_EQ(AudioClip::WWWSoundRead(handle, buffer, 60, &read, user), FMOD_ERR_FILE_EOF);
  EXPECT_EQ(read, 40u);
  EXPECT_EQ(AudioClip::WWWSoundRead(handle, buffer, 10, &read, user), FMOD_ERR_FILE_EOF) << "at the arrived end";
  EXPECT_EQ(read, 0u);
  // One past the 100 arrived bytes. The limit is what has arrived, not the estimated size.
  EXPECT_EQ(AudioClip::WWWSoundSeek(handle, 101, user), FMOD_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(AudioClip::WWWSoundSeek(handle, 50, user), FMOD_OK);
  // The failed seek and the earlier end of file do not stick: after a good seek to 50 reading
  // works again.
  EXPECT_EQ(AudioClip::WWWSoundRead(handle, buffer, 10, &read, user), FMOD_OK);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(AudioClip::WWWSoundClose(handle, user), FMOD_OK);
  EXPECT_EQ(request.m_References, 0);
  EXPECT_EQ(AudioClip::WWWSoundRead(nullptr, buffer, 10, &read, user), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(AudioClip::WWWSoundSeek(nullptr, 0, user), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(AudioClip::WWWSoundClose(nullptr, user), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioClipTest, WebReadsFollowADownloadArrivingOnItsOwnThread) {
  FakeRequest request("http://host/beep.wav");
  const std::vector<uint8_t> whole = Wav(m_Tone, 1);
  request.m_Progress = 0.0f;
  // One byte has to be there before the open, which otherwise answers that it is not ready.
  request.m_Bytes.push_back(whole[0]);
  std::thread connection([&] {
    for (size_t at = 1; at < whole.size(); at += 97) {
      // The insert may move the vector's storage, so a reader must not look at it meanwhile.
      request.LockPartialData();
      // Pieces are 97 bytes, with the last one cut to what remains. Reads of 64 bytes therefore do
      // not line up with the pieces.
      const size_t end = std::min(whole.size(), at + 97);
      request.m_Bytes.insert(request.m_Bytes.end(), whole.begin() + static_cast<long>(at),
                             whole.begin() + static_cast<long>(end));
      request.UnlockPartialData();
      request.m_Progress = static_cast<float>(end) / static_cast<float>(whole.size());
    }
  });
  const char* name = reinterpret_cast<const char*>(&request);
  unsigned int size = 0;
  void* handle = nullptr;
  void* user = nullptr;
  ASSERT_EQ(AudioClip::WWWSoundOpen(name, 0, &size, &handle, &user), FMOD_OK);
  std::vector<uint8_t> read;
  // Reads may catch up with the download and return nothing, so the loop tries again until all has
  // come. The limit on rounds keeps a stalled reader from looping forever.
  for (int spins = 0; read.size() < whole.size() && spins < 1000000; ++spins) {
    uint8_t buffer[64];
    unsigned int got = 0;
    const FMOD_RESULT result = AudioClip::WWWSoundRead(handle, buffer, sizeof buffer, &got, user);
    // The end of the file is no error here; it only means that fewer bytes than asked for had
    // arrived at that moment.
    ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_EOF) << result;
    read.insert(read.end(), buffer, buffer + got);
  }
  // Joined before the locals that the thread uses by reference go out of scope.
  connection.join();
  EXPECT_EQ(AudioClip::WWWSoundClose(handle, user), FMOD_OK);
  EXPECT_EQ(read, whole);
}

// --- The movie queue, generated clips and a sound's life -----------------------------------------

TEST_F(AudioClipTest, TheMovieQueueHandsOutWholeRequestsFromItsFront) {
  // A clip that plays from a resource has no movie queue, so asking it for queued data fails and
  // logs.
  AudioClip* plain = ResourceClip(0);
  {
    LogCapture log;
    uint8_t out[4];
    void* at = out;
    EXPECT_FALSE(plain->GetQueuedAudioData(&at, 4));
    EXPECT_NE(log.Text().find("Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy "
                              "AudioClip!"),
              std::string::npos);
  }
  AudioClip* clip = NewClip();
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Queueing is enough to give a new clip its queue; no other setup comes first.
  clip->QueueAudioData(bytes, sizeof bytes);
  uint8_t out[8] = {};
  void* at = out;
  EXPECT_TRUE(clip->GetQueuedAudioData(&at, 3));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  // A request is met in full or not at all: asking for 6 with 5 left must leave all 5 in the
  // queue.
  EXPECT_FALSE(clip->GetQueuedAudioData(&at, 6)) << "only 5 left";
  EXPECT_EQ(clip->GetLegacyData()->queue.size(), 5u);
  EXPECT_TRUE(clip->GetQueuedAudioData(&at, 5));
  // The pointer was not moved by the earlier call, so the fourth queued byte lands at the start of
  // the buffer again.
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[4], 8);
}

TEST_F(AudioClipTest, AScriptGeneratedClipReadsThroughItsMethods) {
  RampMethods methods;
  AudioClip* clip = NewClip();
  clip->SetName("Generated");
  ASSERT_TRUE(clip->InitScriptGenerated(2000, 1, 48000, false, &methods));
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
  const auto out = Play(clip, 1000);
  // Frame 250 must give 0.5, since 250 % 100 is 50. A skipped or repeated script read would shift
  // the ramp and fail here.
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_NEAR(out[2 * i], static_cast<float>(i % 100) / 100.0f, 1e-6) << i;

  // A reader that raises leaves the kit's buffer as it was; the exception is logged.
  FMOD::Sound* sound = clip->GetSoundHandle().Get()->GetFMODSound();
  methods.m_Throw = true;
  float buffer[16];
  // 9 lies outside the ramp's range of 0 to 0.99, so any write to the buffer would show.
  std::fill(std::begin(buffer), std::end(buffer), 9.0f);
  {
    LogCapture log;
    // The kit is told that all went well even when the script raised; the failure appears only in
    // the log.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof buffer), FMOD_OK);
    EXPECT_NE(log.Text().find("InvalidOperationException: the reader failed"), std::string::npos);
  }
  for (float v : buffer) EXPECT_EQ(v, 9.0f);
  EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 77, FMOD_TIMEUNIT_PCM), FMOD_OK);
  EXPECT_EQ(methods.m_Position, 77);
  // Without a sound there is no clip to reach, and each callback answers with its own error code.
  EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, buffer, sizeof buffer), FMOD_ERR_FILE_EOF);
  EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, FMOD_TIMEUNIT_PCM), FMOD_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(AudioClip::moviepcmread(nullptr, buffer, 4), FMOD_ERR_FILE_NOTFOUND);

  // A clip of zero length is refused.
  EXPECT_FALSE(NewClip()->InitScriptGenerated(0, 1, 48000, false, &methods));
}

TEST_F(AudioClipTest, ADestroyedClipDetachesItsSoundBeforeTheSoundGoes) {
  RampMethods methods;
  AudioClip* clip = NewClip();
  ASSERT_TRUE(clip->InitScriptGenerated(500, 1, 48000, true, &methods));
  // This second handle keeps the sound alive after the clip is destroyed, which is the situation
  // under test.
  SoundHandle kept = clip->GetSoundHandle();  // a source may still hold the sound
  FMOD::Sound* sound = kept.Get()->GetFMODSound();
  Destroy(clip);
  EXPECT_EQ(kept.Get()->GetSampleClip(), nullptr);
  float buffer[4] = {5, 5, 5, 5};
  // The kit may still call back for a sound whose clip is gone. The read must end with an error
  // and leave the buffer alone.
  EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof buffer), FMOD_ERR_FILE_EOF) << "no clip to reach";
  EXPECT_EQ(buffer[0], 5.0f);
  kept.Release();
  // With the last handle released, one update is enough for the sound manager to drop the sound.
  Frame();
  EXPECT_EQ(m_Manager->GetSoundManager()->GetLoadedCount(), 0u);
}

TEST_F(AudioClipTest, ARestartReloadsEveryClipAndAStopReleasesItsSound) {
  AudioClip* clip = ResourceClip(1);
  ASSERT_TRUE(clip->Reload());
  AudioClip* lazy = ResourceClip(0);
  lazy->m_PreloadAudioData = false;
  // Loaded on demand, so the sound manager lists the clip as modified before the restart.
  ASSERT_TRUE(lazy->LoadAudioData());
  m_Manager->m_DSPBufferSize = 512;  // an output setting: the system restarts
  m_Manager->ApplySettings();
  EXPECT_EQ(m_Manager->GetRestartCount(), 1);
  EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
  // The restart forgets on-demand loads: the clip is no longer listed.
  EXPECT_FALSE(m_Manager->GetSoundManager()->IsModifiedClip(lazy));
  // The test never reloads the clip after the restart, so hearing the tone proves that the restart
  // did.
  const auto out = Play(clip, 600);
  EXPECT_NEAR(out[2 * 300], m_Tone[300] / 32768.0f, 1e-4);
  m_Manager->ShutdownFMOD();
  // Shutting down empties the clip's handle while the clip itself lives on.
  EXPECT_FALSE(clip->GetSoundHandle());
}

TEST_F(AudioClipTest, WithAudioDisabledClipsDoNothingAndReportSuccess) {
  m_Manager->ShutdownFMOD();
  m_Manager->m_DisableAudio = true;
  AudioClip* clip = ResourceClip(0);
  // Reload gives false because no sound is made, yet loading and unloading on demand below report
  // success, so a caller does not take disabled audio for a failure.
  EXPECT_FALSE(clip->Reload());
  EXPECT_EQ(clip->GetLoadState(), 0);
  EXPECT_TRUE(clip->LoadAudioData());
  EXPECT_TRUE(clip->UnloadAudioData());
  EXPECT_FALSE(clip->CreateChannel(false).IsValid());
}

}  // namespace
