// VeltoEngine.Resources, TextAsset and SceneManagement through their managed wrappers, over the
// resource manager's table, native text assets and the scene manager.
#include <string>
#include <thread>
#include <vector>

#include "Managed/Engine/AsyncOperation.h"
#include "Managed/Engine/ClockUtil.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/SceneManager.h"
#include "Managed/Engine/TextAsset.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/SceneLoadingFolder.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

namespace VE = VeltoEngine;
namespace VS = VeltoEngine::SceneManagement;

// The untyped Load and Find calls filter by a managed type object rather than by a class, so each
// wrapper type is converted here first.
template <class T>
ManagedTypeObject* ManagedTypeOf() {
  return RuntimeApi::GetTypeObject(ClassOf<T>());
}
// A null managed string becomes "<null>", so a missing text shows up as a readable mismatch in the
// expectation instead of being passed to the conversion.
std::string ResourceText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }

// Puts a resource manager in its slot before each test. The table is filled by the tests
// themselves through m_Resources, so the order of their AddResource calls is the order in which a
// lookup tries the entries.
class ResourcesApi : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    m_Resources = InstallManager<ResourceManager>(kResourceManagerSlot);
  }
  ::TextAsset* MakeTextAsset(const char* name, const CoreString& content) {
    // Builds the native asset by hand. The defaults are applied before the name and the text, so
    // that resetting cannot wipe what the caller asked for.
    Object* object = CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    object->ResetToDefaults();
    object->SetName(name);
    auto* asset = static_cast<::TextAsset*>(object);
    asset->AssignScriptText(content);
    return asset;
  }
  ResourceManager* m_Resources = nullptr;
};

// Entries of one path are tried in table order: the first of the type wins, and a game object
// answers with its first component of the type.
TEST_F(ResourcesApi, LoadFindsTheFirstEntryOfTheTypeAtThePathIgnoringCase) {
  ::TextAsset* notes = MakeTextAsset("notes", "hello");
  // The hero is made inactive on purpose. The GameObject, Transform and Component rows below still
  // expect it, so being inactive does not hide an object from a lookup by path.
  GameObject* hero = MakeGameObjectWithComponents("Hero", "Transform", nullptr);
  hero->SetActive(false);
  // Both entries share one path. A request for VE::Object stops at notes, which was added first,
  // while a request for VE::GameObject has to pass over notes to reach hero.
  m_Resources->AddResource("units/hero", notes);
  m_Resources->AddResource("units/hero", hero);

  // The rows also fix how paths compare: a backslash matches a slash and case is ignored, but a
  // trailing space is not trimmed. A folder prefix such as "units" is no match for "units/hero",
  // and the empty path finds nothing.
  const struct {
    const char* path;
    ManagedTypeObject* type;
    Object* expected;
  } cases[] = {
      {"units/hero", ManagedTypeOf<VE::Object>(), notes},
      {"Units/HERO", ManagedTypeOf<VE::TextAsset>(), notes},
      {"units\\hero", ManagedTypeOf<VE::GameObject>(), hero},
      {"UNITS\\Hero", ManagedTypeOf<VE::Transform>(), hero->GetTransform()},
      {"units/hero", ManagedTypeOf<VE::Component>(), hero->GetTransform()},
      {"units/hero ", ManagedTypeOf<VE::Object>(), nullptr},
      {"units", ManagedTypeOf<VE::Object>(), nullptr},
      {"", ManagedTypeOf<VE::Object>(), nullptr},
  };
  for (const auto& c : cases) {
    VE::Object* found = VE::Resources::Load(MakeManagedString(c.path), c.type);
    // Comparing pointers is enough, because an object keeps one wrapper: asking for it again must
    // give the same managed object that Load returned.
    EXPECT_EQ(found, c.expected ? GetOrCreateScriptingWrapper(c.expected) : nullptr) << c.path;
  }
  // Without a type the first entry at the path wins, so this gives notes and not hero. A null path
  // is answered with null and raises nothing.
  EXPECT_EQ(VE::Resources::LoadPath(MakeManagedString("UNITS/hero")), GetOrCreateScriptingWrapper(notes));
  EXPECT_EQ(VE::Resources::LoadPath(nullptr), nullptr);

  VE::TextAsset* typed = VE::Resources::LoadGeneric<VE::TextAsset>(MakeManagedString("units/hero"));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(ResourceText(typed->get_text()), "hello");
  EXPECT_EQ(VE::Resources::LoadGeneric<VE::TextAsset>(MakeManagedString("missing")), nullptr)
      << "a missing path is null, not a failure";

  // A null type is an error even though the path exists, unlike a null or missing path. The
  // expected message is the literal text "(null)".
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>(
                [] { VE::Resources::Load(MakeManagedString("units/hero"), nullptr); }),
            "(null)");
  DestroyObject(notes);
}

// Converting makes an array of the narrower element type whose elements are the same wrappers,
// with each one cast on the way.
TEST_F(ResourcesApi, ConvertedArraysKeepNullsAndRefuseOtherTypes) {
  // A null array stays null; it does not become an empty array.
  EXPECT_EQ(VE::Resources::ConvertObjectsGeneric<VE::TextAsset>(nullptr), nullptr);
  ::TextAsset* asset = MakeTextAsset("a", "x");
  GameObject* other = MakeGameObjectWithComponents("B", "Transform", nullptr);
  auto* objects = ManagedArrayOf<VE::Object*>::New(2);
  (*objects)[0] = static_cast<VE::Object*>(GetOrCreateScriptingWrapper(asset));
  (*objects)[1] = nullptr;
  // The input holds one asset and one null. The result must still have length 2, with the null in
  // its own slot, so positions match between the two arrays.
  ManagedArrayOf<VE::TextAsset*>* texts = VE::Resources::ConvertObjectsGeneric<VE::TextAsset>(objects);
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->Length(), 2);
  EXPECT_EQ((*texts)[0], (*objects)[0]);
  EXPECT_EQ((*texts)[1], nullptr);
  (*objects)[1] = static_cast<VE::Object*>(GetOrCreateScriptingWrapper(other));
  // Slot 1 now holds a game object, which is no text asset. The conversion raises for the whole
  // array and does not put null in that slot.
  EXPECT_TRUE(RaisesManaged<System::InvalidCastException>(
      [&] { VE::Resources::ConvertObjectsGeneric<VE::TextAsset>(objects); }));
  DestroyObject(asset);
}

// FindObjectsOfTypeAll also sees what FindObjectsOfType skips: inactive and hidden objects.
TEST_F(ResourcesApi, FindObjectsOfTypeAllIncludesHiddenAndInactiveObjects) {
  GameObject* visible = MakeGameObjectWithComponents("Visible", "Transform", nullptr);
  GameObject* inactive = MakeGameObjectWithComponents("Inactive", "Transform", nullptr);
  inactive->SetActive(false);
  GameObject* hidden = MakeGameObjectWithComponents("Hidden", "Transform", nullptr);
  // This object stays active, so its hide flags alone must be what keeps it out of the
  // FindObjectsOfType result below.
  hidden->SetHideFlags(4);
  // A null array counts as containing nothing. The check for the visible object on each array
  // therefore matters: without it, the EXPECT_FALSE lines would also pass on a search that
  // returned null.
  auto contains = [](ManagedArrayOf<VE::Object*>* array, Object* object) {
    for (int32_t i = 0; array && i < array->Length(); ++i)
      if ((*array)[size_t(i)] == GetOrCreateScriptingWrapper(object)) return true;
    return false;
  };
  ManagedArrayOf<VE::Object*>* all = VE::Resources::FindObjectsOfTypeAll(ManagedTypeOf<VE::GameObject>());
  EXPECT_TRUE(contains(all, visible));
  EXPECT_TRUE(contains(all, inactive));
  EXPECT_TRUE(contains(all, hidden));
  ManagedArrayOf<VE::Object*>* scene = VE::Object::FindObjectsOfType(ManagedTypeOf<VE::GameObject>());
  EXPECT_TRUE(contains(scene, visible));
  EXPECT_FALSE(contains(scene, inactive));
  EXPECT_FALSE(contains(scene, hidden));
  EXPECT_EQ(VE::Resources::FindObjectsOfTypeAll(RuntimeApi::GetTypeObject(ClassOf<System::String>())), nullptr)
      << "a type that is no engine object is refused (logged)";
  VE::Resources::UnloadAsset(nullptr);  // nothing to do, nothing raised
}

using TextAssetApi = ResourcesApi;

TEST_F(TextAssetApi, TextStopsAtTheFirstZeroByteAndBytesKeepEverything) {
  // Six bytes with a zero at index 2. The text ends there and is "ab", while the byte array has
  // length 6 and includes the two bytes of a UTF-8 "é". The braced list adds no terminator, so
  // sizeof is exactly the content.
  const char raw[] = {'a', 'b', '\0', 'c', '\xC3', '\xA9'};
  ::TextAsset* asset = MakeTextAsset("blob", CoreString(raw, sizeof raw));
  auto* wrapper = static_cast<VE::TextAsset*>(GetOrCreateScriptingWrapper(asset));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(ResourceText(wrapper->get_text()), "ab");
  EXPECT_EQ(ResourceText(wrapper->ToString()), "ab") << "ToString is the text";
  ManagedArrayOf<uint8_t>* bytes = wrapper->get_bytes();
  ASSERT_EQ(bytes->Length(), int32_t(sizeof raw));
  for (size_t i = 0; i < sizeof raw; ++i) EXPECT_EQ((*bytes)[i], uint8_t(raw[i])) << i;
  (*bytes)[0] = 'z';
  EXPECT_EQ(ResourceText(wrapper->get_text()), "ab") << "the bytes are a copy";

  // The wrapper was made before this change and still shows the new text, so the text comes from
  // the native asset and is not remembered from the first read. It also takes non-ASCII text
  // through UTF-8 and back.
  asset->AssignScriptText("Ünï");
  EXPECT_EQ(ResourceText(wrapper->get_text()), "Ünï");
  asset->AssignScriptText("");
  // Empty content gives an array of length 0, not null, so callers can read its length without a
  // check.
  EXPECT_EQ(wrapper->get_bytes()->Length(), 0);

  // Destroying the native asset leaves the managed wrapper reachable but with nothing behind it.
  // Both getters must then raise, here with an empty message.
  DestroyObject(asset);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->get_text(); }), "");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->get_bytes(); }), "");
}

// Adds a runtime scene manager to the binding setup. It is created after the base setup and
// destroyed before the base teardown, so it exists only while the base environment does.
class SceneManagerApi : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    CreateRuntimeSceneManager();
  }
  void TearDown() override {
    DestroyRuntimeSceneManager();
    BindingTest::TearDown();
  }
};

TEST_F(SceneManagerApi, ScenesAnswerByIndexAndHandle) {
  RuntimeScene* first = GetRuntimeSceneManager().CreateEmptyScene("Assets/Scenes/Battle.scene");
  ASSERT_NE(first, nullptr);
  // The count is read after the scene is created, and the new scene is expected in the last place,
  // at count - 1.
  const int32_t count = int32_t(GetRuntimeSceneManager().GetSceneCount());
  ASSERT_GE(count, 1);
  VS::Scene scene = VS::SceneManager::GetSceneAt(count - 1);
  EXPECT_EQ(scene.GetHandle(), first->GetHandle());
  EXPECT_EQ(scene.GetHashCode(), first->GetHandle());
  // The name is the path's last part without its extension: "Assets/Scenes/Battle.scene" gives
  // "Battle".
  EXPECT_EQ(ResourceText(scene.GetName()), "Battle");
  EXPECT_EQ(scene.GetBuildIndex(), -1) << "a scene made at run time is in no build list";
  VS::Scene same = scene;
  // Boxing copies the value into a new object, so this equality can only come from the handle, not
  // from object identity.
  EXPECT_TRUE(scene.Equals(RuntimeApi::Box(ClassOf<VS::Scene>(), &same)));
  VS::Scene other{};
  // A handle that belongs to no scene. It serves twice: as an unequal scene here, and further down
  // as a scene whose name and build index cannot be looked up.
  other.m_Handle = first->GetHandle() + 1000;
  EXPECT_FALSE(scene.Equals(RuntimeApi::Box(ClassOf<VS::Scene>(), &other)));
  EXPECT_FALSE(scene.Equals(nullptr));
  int32_t handle = first->GetHandle();
  // The boxed integer holds the very number of the scene's handle, so nothing but the class check
  // can tell the two apart.
  EXPECT_FALSE(scene.Equals(RuntimeApi::Box(ClassOf<int32_t>(), &handle))) << "only a boxed scene";

  // An unknown handle answers with a null name and index -1 and does not raise, unlike an index
  // out of range.
  EXPECT_EQ(other.GetName(), nullptr);
  EXPECT_EQ(other.GetBuildIndex(), -1);
  // Covers one below the range, the first index past the end (equal to count) and one well beyond
  // it. The message must quote the index as it was passed.
  for (int32_t index : {-1, count, count + 5})
    EXPECT_EQ(RaisedManagedMessage<System::IndexOutOfRangeException>([&] { VS::SceneManager::GetSceneAt(index); }),
              "Scene index \"" + std::to_string(index) + "\" is out of range.");
  EXPECT_EQ(VS::SceneManager::get_sceneCountInBuildSettings(), 0) << "no build settings are loaded";
}

// A scene of the build loaded by its build index: the managed operation over the load shows
// its progress until it is done, then the scene answers by its index among the loaded scenes
// with its name and build index, and its objects are found by name.
class SceneLoadApi : public SceneManagerApi {
 protected:
  void SetUp() override {
    SceneManagerApi::SetUp();
    // A fatal assertion in SetUp keeps the test body from running, so no test tries to load from a
    // folder that failed to open.
    ASSERT_TRUE(m_Files.Open());
    GetRuntimeSceneManager().CreateInitialScene();
    auto* build = InstallManager<BuildSettings>(kBuildSettingsSlot);
    // The position in this list is the build index: Outpost stands second, so it is scene 1, the
    // index that the load below passes.
    build->scenes = {AlignedString("Assets/Scenes/Battle.scene"), AlignedString("Assets/Scenes/Outpost.scene")};
  }
  // Loading is stopped first, while the scene manager and the files still exist. The folder is
  // closed last, once nothing can read from it.
  void TearDown() override {
    m_Files.StopLoading();
    SceneManagerApi::TearDown();
    m_Files.Close();
  }
  /// "level1" with one game object, and its shared assets with an empty preload list.
  void WriteLevel() {
    GameObject* beacon = MakeGameObjectWithComponents("Beacon", "Transform", nullptr);
    SerializedFileWriter level;
    // The game object and its transform refer to each other, so both are given their ids, 1 and 2,
    // before either row is written. The rows must use the same ids.
    ObjectPlaces places;
    places.Map(*beacon, 0, 1);
    places.Map(*beacon->GetTransform(), 0, 2);
    AddObjectRow(level, 1, *beacon, places);
    AddObjectRow(level, 2, *beacon->GetTransform(), places);
    ASSERT_TRUE(level.WriteToFile(m_Files.Path("level1")));
    auto* preload = static_cast<PreloadData*>(
        CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(WriteObjectsToFile(m_Files.Path("sharedassets1.assets"), {{1, preload}}));
    // The live beacon is destroyed once it is written, so a later Find for "Beacon" can only
    // succeed through the loaded copy.
    DestroyObjectChecked(beacon, 0);
    DestroyObject(preload);
  }
  SceneLoadingFolder m_Files;
};

TEST_F(SceneLoadApi, ASceneLoadedByBuildIndexShowsItsProgressAndAnswersByIndexAndName) {
  WriteLevel();
  // LoadSceneAsync fills this in with the scene it is loading. Its handle is compared later with
  // that of the scene found by index.
  RuntimeScene* loading = nullptr;
  ::AsyncOperation* native = GetRuntimeSceneManager().LoadSceneAsync(
      CoreString("Assets/Scenes/Outpost.scene"), CoreString(m_Files.Path("level1").c_str()),
      CoreString(m_Files.Path("sharedassets1.assets").c_str()), Hash128(), 1, kSceneLoadAdditive, false, &loading);
  ASSERT_NE(native, nullptr);
  VE::AsyncOperation* operation = VE::AsyncOperation::Wrap(native);
  std::vector<float> progress;
  // Loading advances only as the main thread pumps it, so each round records the progress,
  // updates, then yields to let other threads run. The cap on rounds turns a load that never ends
  // into a failed assertion instead of a hang.
  for (int frames = 0; !operation->get_isDone() && frames < 1000000; ++frames) {
    progress.push_back(operation->get_progress());
    GetPreloadManager().UpdateFromMainThread();
    std::this_thread::yield();
  }
  ASSERT_TRUE(operation->get_isDone());
  EXPECT_FLOAT_EQ(operation->get_progress(), 1.0f);
  // Progress may stand still between rounds, so equal neighbours pass, but it must not go back.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]) << "frame " << i;

  EXPECT_EQ(VS::SceneManager::get_sceneCountInBuildSettings(), 2);
  // The scene was loaded additively, so it is expected behind the scenes already there, at the
  // last index.
  const int32_t last = int32_t(GetRuntimeSceneManager().GetSceneCount()) - 1;
  VS::Scene scene = VS::SceneManager::GetSceneAt(last);
  EXPECT_EQ(scene.GetHandle(), loading->GetHandle());
  EXPECT_EQ(ResourceText(scene.GetName()), "Outpost");
  EXPECT_EQ(scene.GetBuildIndex(), 1);
  EXPECT_NE(VE::GameObject::Find(MakeManagedString("Beacon")), nullptr);

  // The wrapper's finalizer is run directly and not left to a collection. It goes first, while the
  // native operation still exists, and the release follows.
  operation->m_Class->m_Finalizer(operation);
  native->Release();
}

// Writes the packed form directly: the ticks in the low 62 bits and the kind in the top two, where
// 1 means UTC. The ticks must not be negative or reach bit 62, or they would change the kind.
System::DateTime UtcTicks(int64_t ticks) {
  System::DateTime date;
  date.dateData = uint64_t(ticks) | (uint64_t(1) << 62);
  return date;
}

TEST(ClockUtilApi, DatesBecomeMillisecondsSinceTheEpochRoundedHalfToEven) {
  constexpr int64_t kEpoch = VE::ClockUtil::kEpochTicks;
  // A tick is 100 nanoseconds, so 10000 make a millisecond. Exact halves go to the even neighbour:
  // 5000 is 0.5 and gives 0, 15000 is 1.5 and gives 2, 25000 is 2.5 and gives 2, and -15000 gives
  // -2. 9999 is no half and simply rounds up to 1.
  const struct {
    int64_t ticksFromEpoch;
    int64_t milliseconds;
  } cases[] = {
      {0, 0},
      {10000000, 1000},    // 1970-01-01 00:00:01
      {-10000000, -1000},  // a second before the epoch
      {5000, 0},           // half a millisecond: to the even neighbour
      {15000, 2},
      {25000, 2},
      {-15000, -2},
      {9999, 1},
      {1700000000LL * 10000000, 1700000000000LL},
      {-kEpoch, -62135596800000LL},  // 0001-01-01
  };
  for (const auto& c : cases)
    EXPECT_EQ(VE::ClockUtil::ToUnixTimeMilliseconds(UtcTicks(kEpoch + c.ticksFromEpoch)), c.milliseconds)
        << c.ticksFromEpoch;
  const System::DateTime epoch = VE::ClockUtil::epoch;
  EXPECT_EQ(epoch.get_Ticks(), kEpoch);
  EXPECT_EQ(epoch.get_Kind(), 1) << "UTC";
}

}  // namespace
