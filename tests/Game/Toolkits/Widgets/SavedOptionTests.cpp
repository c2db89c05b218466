// Saved options: a popup list's choice, a toggle's state, a bar's value and the toggle that is
// on in a group below the option, restored from the preference store when enabled and stored
// on change; the key derived from the object's name when no key name is given.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UISavedOption.h"
#include "Game/Toolkits/Widgets/Interaction/UIToggle.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UISavedOption;

// Runs UISavedOption against a real preference store whose file lies in a fresh temporary
// directory, so tests neither see each other's values nor the user's. A test builds and starts its
// widgets first, then calls AddOption, because enabling the option is what restores the stored
// value into them. Later changes go through the widgets, and PlayerPrefs is read to see what was
// stored. The static toggle list and current popup are shared between tests and therefore cleared.
class SavedOptionTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velto-savedoption-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    PreferenceStore::SetFilePath(m_Root + "/preferences");
    Tarq::UIToggle::all->Clear();
    Tarq::UIPopupList::current = nullptr;
  }
  void TearDown() override {
    Tarq::UIToggle::all->Clear();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(m_Root);
    InteractionTest::TearDown();
  }
  /// A saved option added to `object` (Awake and OnEnable run by the engine as it is added).
  static UISavedOption* AddOption(VE::GameObject* object, const char* key) {
    // On an active object OnEnable would run inside AddComponentGeneric, before keyName is set,
    // and would restore from the wrong key. Inactive, it waits for the SetActive(true) below.
    object->SetActive(false);
    auto* option = object->AddComponentGeneric<UISavedOption>();
    option->keyName = key ? S(key) : nullptr;
    object->SetActive(true);
    return option;
  }
  std::string m_Root;
};

TEST_F(SavedOptionTest, APopupChoiceIsRestoredAndStored) {
  auto* object = NewColliderObject("Language");
  auto* popup = object->AddComponentGeneric<Tarq::UIPopupList>();
  std::string log;
  // The popup keeps no selection, so this log is the only place where a restored choice can be
  // seen.
  Tarq::EventDelegate::Add(popup->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&log] {
                             log += Text(Tarq::UIPopupList::current->get_value()) + ",";
                           }));
  UISavedOption* option = AddOption(object, "language");
  EXPECT_EQ(log, "") << "an empty stored string leaves the list unchanged";
  popup->set_value(S("Deutsch"));
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(S("language"))), "Deutsch");
  option->set_enabled(false);
  // Logged but not stored. This gives the list a choice that differs from the store, so the
  // restore below must come from the store.
  popup->set_value(S("English"));
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(S("language"))), "Deutsch") << "not stored while disabled";
  log.clear();
  option->set_enabled(true);
  EXPECT_EQ(log, "Deutsch,") << "enabling sets the stored choice, which notifies";
}

TEST_F(SavedOptionTest, ATogglesStateAndABarsValueAreKept) {
  auto* toggleObject = NewColliderObject("Sound");
  auto* toggle = toggleObject->AddComponentGeneric<Tarq::UIToggle>();
  // Read by Start, so it has to be set before it.
  toggle->startsActive = true;
  toggle->Start();
  AddOption(toggleObject, "sound");
  EXPECT_TRUE(toggle->GetValue()) << "an absent integer leaves the initial state";
  toggle->SetValue(false);
  // The default 7 is neither state of a toggle, so a result of 0 proves that the change was
  // written.
  EXPECT_EQ(VE::PlayerPrefs::GetInt(S("sound"), 7), 0);

  auto* barObject = RuntimeApi::New<VE::GameObject>(S("Volume"));
  auto* bar = barObject->AddComponentGeneric<Tarq::UIProgressBar>();
  // A bar reports no change before Start, and without a report nothing would be stored.
  bar->Start();
  AddOption(barObject, "volume");
  bar->set_value(0.3f);
  EXPECT_FLOAT_EQ(VE::PlayerPrefs::GetFloat(S("volume"), 0.0f), 0.3f);
}

// The group's choice is kept as the name of a child. Two children share the name High, so
// restoring it turns both on and Low off.
TEST_F(SavedOptionTest, AGroupOfTogglesRestoresByName) {
  auto* group = RuntimeApi::New<VE::GameObject>(S("Quality"));
  Tarq::UIToggle* toggles[3];
  const char* names[] = {"Low", "High", "High"};
  for (int i = 0; i < 3; ++i) {
    VE::GameObject* child = NewColliderObject(names[i]);
    child->get_transform()->SetParent(group->get_transform(), false);
    toggles[i] = child->AddComponentGeneric<Tarq::UIToggle>();
    toggles[i]->Start();
  }
  toggles[2]->get_gameObject()->SetActive(false);  // inactive toggles are restored too
  // Written before the option is added, because the restore happens as it is enabled.
  VE::PlayerPrefs::SetString(S("quality"), S("High"));
  UISavedOption* option = AddOption(group, "quality");
  EXPECT_FALSE(toggles[0]->GetValue());
  EXPECT_TRUE(toggles[1]->GetValue());
  EXPECT_TRUE(toggles[2]->GetValue());
  // Both High toggles go off before Low goes on, so Low is the one name left to store when the
  // option is disabled.
  toggles[1]->SetValue(false);
  toggles[2]->SetValue(false);
  toggles[0]->SetValue(true);
  option->set_enabled(false);
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(S("quality"))), "Low") << "the first toggle that is on";
}

// The key comes from the object's name alone, so two objects of the same name read and write one
// stored value. Give a key name where that is not wanted.
TEST_F(SavedOptionTest, OptionsWithoutAKeyNameShareTheirObjectNamesKey) {
  auto* first = RuntimeApi::New<VE::GameObject>(S("Music"));
  auto* second = RuntimeApi::New<VE::GameObject>(S("Music"));
  UISavedOption* a = AddOption(first, nullptr);
  UISavedOption* b = AddOption(second, nullptr);
  EXPECT_EQ(Text(a->get_key()), "Saved option: Music");
  // Compares the characters; the two keys may be separate string objects.
  EXPECT_TRUE(ManagedStrings::Equals(a->get_key(), b->get_key()));
  // Takes effect without enabling the option again, since get_key looks at keyName when called.
  b->keyName = S("own");
  EXPECT_EQ(Text(b->get_key()), "own");
}

}  // namespace
}  // namespace widget_toolkit_tests
