// The game services: the data-table cache's digest list over eight 50 KB tables in the
// preference store against OpenSSL's MD5 of the same bytes written and joined the same way; and
// the sound player's PlayNamedSound of a cached clip against AudioSource.PlayOneShot of the same
// clip through its wrapper, both over the capture output; and four typed lookups of the remote
// configuration on a 10 KB record against nlohmann-json parsing it and reading the same values.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/SoundPlayer.h"
#include "Managed/Engine/Audio.h"
#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {
namespace VE = VeltoEngine;

// The exact size of each table, not just a target, so 8 * kTableBytes is the true amount of text
// that both digest benchmarks report.
constexpr size_t kTableBytes = 50 * 1024;

// Eight comma-separated tables of about 50 KB each, different per table.
const std::vector<std::string>& Tables() {
  static const std::vector<std::string> tables = [] {
    std::vector<std::string> out;
    for (int t = 0; t < 8; ++t) {
      // The table number is worked into the ids: row 5 of table 3 starts with 300005, so no two
      // tables have the same text and their digests differ.
      std::string text = "id,name,value\n";
      for (int row = 0; text.size() < kTableBytes; ++row)
        text += std::to_string(t * 100000 + row) + ",row" + std::to_string(row) + "," + std::to_string(row * 7 % 1000) +
                "\n";
      // The loop stops with the first row that reaches the size, and the cut back to exactly
      // 51,200 bytes may leave the last row incomplete. The digests work on bytes, so that does
      // not matter.
      text.resize(kTableBytes);
      out.push_back(text);
    }
    return out;
  }();
  return tables;
}

void BM_BuildDigestList8x50KB(benchmark::State& state) {
  // The cache reads its tables from the preference store, so each text is stored under the prefix
  // and its name before the timing starts. The index is shared with Tables(), which has eight
  // entries, so the name list must not be longer.
  const auto& names = game_content::tables::kCacheOrder;
  for (size_t i = 0; i < names.size(); ++i)
    PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + names[i], Tables()[i]);
  auto* cache = RuntimeApi::New<Game::DataTableCache>();
  size_t length = 0;
  // Adding up the lengths gives each result a use, so the work cannot be dropped as unused.
  for (auto _ : state) length += size_t(cache->BuildDigestList()->GetLength());
  benchmark::DoNotOptimize(length);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(8 * kTableBytes));
}

// Builds the same kind of list by hand: name, separator, 32 hex digits, entry separator. The texts
// come straight from memory, so no store lookup is included here.
void BM_OpenSSLMD5Digests8x50KB(benchmark::State& state) {
  const auto& names = game_content::tables::kCacheOrder;
  static constexpr char kDigits[] = "0123456789abcdef";
  size_t length = 0;
  for (auto _ : state) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
      unsigned char digest[16];
      unsigned int digestLength = 0;
      EVP_Digest(Tables()[i].data(), Tables()[i].size(), digest, &digestLength, EVP_md5(), nullptr);
      list += names[i];
      list += game_content::table_digests::kNameSeparator;
      for (unsigned char b : digest) {
        // High half first, so the byte 0x3f becomes the two characters 3 and f.
        list += kDigits[b >> 4];
        list += kDigits[b & 15];
      }
      list += game_content::table_digests::kEntrySeparator;
    }
    // Each entry was followed by a separator, so the last one is taken off again to leave
    // separators between entries only.
    list.pop_back();
    length += list.size();
  }
  benchmark::DoNotOptimize(length);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(8 * kTableBytes));
}

// A 10 KB configuration record: the four values start-up reads (two of them numbers sent as
// texts, as the service does) among filler entries.
const std::string& RemoteRecord10KB() {
  static const std::string record = [] {
    namespace record = game_content::remote_config::record;
    // The interval and the probability are written in quotes, so a reader has to convert them from
    // text to numbers.
    std::string text = std::string("{\"") + record::kAdInterval + "\":\"45\",\"" + record::kAdProbability +
                       "\":\"0.25\",\"" + record::kBannerProvider + "\":\"ads\",\"" + record::kInterstitialProvider +
                       "\":\"other\"";
    // A filler entry is at most 32 characters long at this size, so stopping at 10,200 leaves room
    // for the last one and the closing brace while keeping the record just under 10,240 bytes.
    for (int i = 0; text.size() < 10 * 1024 - 40; ++i)
      text += ",\"filler" + std::to_string(i) + "\":\"some remote value\"";
    return text + "}";
  }();
  return record;
}

void BM_RemoteConfigFourLookups10KB(benchmark::State& state) {
  namespace record = game_content::remote_config::record;
  // The record is applied once, ahead of the loop, so the timed part consists of the four lookups
  // alone.
  Game::RemoteConfigStore::ApplyRecord(MakeManagedString(RemoteRecord10KB()));
  // The key strings are also made ahead of the loop, which keeps string creation out of the
  // measurement.
  ManagedString* interval = MakeManagedString(record::kAdInterval);
  ManagedString* probability = MakeManagedString(record::kAdProbability);
  ManagedString* banner = MakeManagedString(record::kBannerProvider);
  ManagedString* interstitial = MakeManagedString(record::kInterstitialProvider);
  ManagedString* fallback = MakeManagedString("ads");
  int64_t sum = 0;
  for (auto _ : state) {
    // The default of 60 differs from the 45 in the record, so a lookup that fell back to it would
    // upset the sum checked below.
    sum += Game::RemoteConfigStore::GetInt(interval, 60);
    // 0.25 is exact in binary, so the product is exactly 25 and the cast loses nothing.
    sum += int64_t(Game::RemoteConfigStore::GetFloat(probability, 0.0f) * 100);
    sum += Game::RemoteConfigStore::GetString(banner, fallback)->GetLength();
    sum += Game::RemoteConfigStore::GetString(interstitial, fallback)->GetLength();
  }
  // One iteration adds 45 + 25 + 3 + 5 = 78, the last two being the lengths of "ads" and "other".
  // The check stops a fast but wrong lookup from being reported as a result.
  if (sum != int64_t(state.iterations()) * (45 + 25 + 3 + 5)) state.SkipWithError("wrong values");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RemoteRecord10KB().size()));
}

void BM_NlohmannParseFourValues10KB(benchmark::State& state) {
  namespace record = game_content::remote_config::record;
  int64_t sum = 0;
  for (auto _ : state) {
    // Parsed anew in each iteration, so the whole record is read to get at four values. The
    // references taken below point into this object and are used up before it goes out of scope.
    const nlohmann::json parsed = nlohmann::json::parse(RemoteRecord10KB());
    // get_ref avoids copying the text. It throws if the value is not a string, so the record must
    // keep its numbers in quotes.
    sum += std::strtol(parsed[record::kAdInterval].get_ref<const std::string&>().c_str(), nullptr, 10);
    sum += int64_t(std::strtof(parsed[record::kAdProbability].get_ref<const std::string&>().c_str(), nullptr) * 100);
    sum += int64_t(parsed[record::kBannerProvider].get_ref<const std::string&>().size());
    sum += int64_t(parsed[record::kInterstitialProvider].get_ref<const std::string&>().size());
  }
  if (sum != int64_t(state.iterations()) * (45 + 25 + 3 + 5)) state.SkipWithError("wrong values");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RemoteRecord10KB().size()));
}

// Both are filled in by main before the benchmarks run; the clip is the one the sound player
// itself returns for this name, so the two sound benchmarks play the same clip.
ManagedString* g_ClickName = nullptr;
VE::AudioClip* g_Click = nullptr;

// The one-shots of the sound source, stopped outside the timing: each play finds a free
// channel, as a game's short effects do.
AudioManager* g_Audio = nullptr;
void StopOneShots() {
  // Goes from the managed wrapper to the native source behind it. The two updates that follow let
  // the audio manager and the sound manager act on the stop before the next play.
  static_cast<::AudioSource*>(Game::SoundPlayer::SoundSource()->NativePointer())->Stop(true);
  g_Audio->Update();
  g_Audio->GetSoundManager()->Update();
}

void BM_PlayNamedSoundCached(benchmark::State& state) {
  // An untimed first play, so that a lookup or load needed just once is over before the loop.
  Game::SoundPlayer::PlayNamedSound(g_ClickName);
  for (auto _ : state) {
    Game::SoundPlayer::PlayNamedSound(g_ClickName);
    // Without the stop, one-shots would pile up from one iteration to the next and later plays
    // would meet a different state. Both sound benchmarks pause in the same way, so the pauses
    // weigh on them alike.
    state.PauseTiming();
    StopOneShots();
    state.ResumeTiming();
  }
}

void BM_AudioSourcePlayOneShot(benchmark::State& state) {
  // The source is fetched once, so this loop times the wrapper's call alone, without finding the
  // clip by its name.
  VE::AudioSource* source = Game::SoundPlayer::SoundSource();
  for (auto _ : state) {
    source->PlayOneShotFullVolume(g_Click);
    state.PauseTiming();
    StopOneShots();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_BuildDigestList8x50KB);
BENCHMARK(BM_OpenSSLMD5Digests8x50KB);
BENCHMARK(BM_PlayNamedSoundCached);
BENCHMARK(BM_AudioSourcePlayOneShot);
BENCHMARK(BM_RemoteConfigFourLookups10KB);
BENCHMARK(BM_NlohmannParseFourValues10KB);

// A short mono clip's sound container in the folder, listed as a resource.
::AudioClip* ShipClick(ResourceManager* resources, const std::string& folder) {
  std::vector<FMOD::ContainerEntry> entries(1);
  entries[0].rate = 44100;
  // 2,000 samples of one constant value, about 45 ms at 44,100 Hz.
  entries[0].pcm = std::vector<int16_t>(2000, 4000);
  const std::vector<uint8_t> container = FMOD::WriteSoundContainer(entries);
  FILE* file = std::fopen((folder + "/click.resource").c_str(), "wb");
  if (!file) return nullptr;
  std::fwrite(container.data(), 1, container.size(), file);
  // Closing writes out what is still buffered, so the file is complete before the clip refers to
  // it.
  std::fclose(file);
  auto* clip = static_cast<::AudioClip*>(
      CreateObjectFromClassID(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // These fields describe the container written above and have to agree with it: one channel, the
  // same rate, and 2000 / 44100 seconds. They are set before OnLoadComplete, which is called on
  // the finished description.
  clip->m_Channels = 1;
  clip->m_Frequency = 44100;
  clip->m_Length = 2000.0f / 44100.0f;
  // A bare file name, which is why main makes the folder the current directory before calling this
  // function.
  clip->m_Resource.m_Source = "click.resource";
  clip->m_Resource.m_Size = container.size();
  clip->OnLoadComplete(kLoadCompleteAfterCreation);
  // Listed under sounds/ and the click's name; main then asks the sound player for the clip by the
  // name alone.
  const std::string path = std::string("sounds/") + game_content::sounds::kClick;
  resources->AddResource(path.c_str(), clip);
  return clip;
}
}  // namespace

// Order matters throughout: scripting before the managed objects, class registration before
// objects are created by class id, the managers in their slots before the sound player is used,
// and the clip in place before it is looked up.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"GameServicesBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  // The preferences stay in memory: the benchmark writes no file.
  PreferenceStore::SetFilePath("/dev/null/velto-bench-preferences");
  // Chosen before the audio manager is created and its settings applied, so that the output starts
  // as the capture type.
  FMOD::SetDefaultOutputType(FMOD_OUTPUTTYPE_CAPTURE);
  RegisterPlayerClasses();
  RegisterLoadingClasses();
  RegisterAudioClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  auto* resources = static_cast<ResourceManager*>(
      CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  resources->ResetToDefaults();
  SetManagerInSlot(kResourceManagerSlot, resources);
  FMOD_CAPTURE_DRIVER driver{};
  // The same rate as the clip's and the audio manager's, so the three agree.
  driver.sampleRate = 44100;
  FMOD::SetCaptureDriver(driver);
  auto* audio = static_cast<AudioManager*>(
      CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(kAudioManagerSlot, audio);
  audio->ResetToDefaults();
  // Set after ResetToDefaults, which could overwrite it, and before ApplySettings, which puts the
  // settings into effect.
  audio->m_SampleRate = 44100;
  audio->ApplySettings();
  PublishAudioModule();
  g_Audio = audio;
  GetScriptingManager();
  if (!GetFileSystem()) CreateFileSystem();
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("velto-services-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  SetCurrentDirectory(folder.c_str());
  ::AudioClip* click = ShipClick(resources, folder);
  g_ClickName = MakeManagedString(game_content::sounds::kClick);
  // The host comes first, since the sound source used by the benchmarks is asked for through the
  // same player.
  Game::SoundPlayer::EnsureHost();
  g_Click = Game::SoundPlayer::GetClip(g_ClickName);
  // Stops with exit code 1 if the file could not be written, the audio did not start or the player
  // did not find the clip; otherwise the sound benchmarks would time calls that play nothing.
  if (!click || !audio->IsRunning() || !g_Click) {
    std::fprintf(stderr, "GameServicesBench: no audio (clip %p, running %d)\n", static_cast<void*>(g_Click),
                 int(audio->IsRunning()));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  // Ends the process without running static destructors or exit handlers, so no engine object is
  // torn down on the way out. The folder therefore has to be removed explicitly before this line.
  std::_Exit(0);
}
