// The managed GUI skin: its twenty built-in slots filled and named, custom styles found in any
// letter case, the error style for names it does not have, a destroyed skin, the missing
// custom-style array, making a skin current and its text-editing settings.
#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/GUIStyle.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "tests/Runtime/IMGUI/GUITestWorld.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using VeltoEngine::GUISkin;
using VeltoEngine::GUIStyle;

class GUISkinTest : public GUIWorldTest {
 protected:
  // The skins' script objects are destroyed; the skins and their styles, unreachable once the
  // statics let go, are collected and finalized, which frees the styles' records.
  void TearDown() override {
    for (GUISkin* skin : m_Skins) VeltoEngine::Object::DestroyImmediateKeepAssets(skin);
    m_Skins.clear();
    GUISkin::current = nullptr;
    GUISkin::skinChanged = nullptr;
    GUISkin::errorStyle = nullptr;
    RuntimeApi::GcCollect();
    RuntimeApi::RunPendingFinalizers();
    SetGUIStyleDefaultFont(0);
    GUIWorldTest::TearDown();
  }
  // Made with new: the script object comes with a warning and is enabled before the custom
  // slot exists (the missing-array message); both are cleared.
  GUISkin* NewSkin() {
    GUISkin* skin = RuntimeApi::New<GUISkin>();
    m_Skins.push_back(skin);
    log.Clear();
    return skin;
  }
  std::vector<GUISkin*> m_Skins;
  static GUIStyle* Named(const char* name) {
    auto* style = RuntimeApi::New<GUIStyle>();
    style->set_name(MakeManagedString(name));
    return style;
  }
  LogCapture log;
};

}  // namespace

TEST_F(GUISkinTest, BuiltInSlotsAreFilledAndNamedAndCustomStylesAreFoundInAnyCase) {
  GUISkin* skin = NewSkin();
  ASSERT_NE(skin->get_customStyles(), nullptr);
  EXPECT_EQ(skin->get_customStyles()->Length(), 1) << "a new skin: one empty custom slot";
  auto* custom = ManagedArrayOf<GUIStyle*>::New(2);
  custom->Data()[0] = Named("JoystickKnob");
  custom->Data()[1] = nullptr;  // skipped
  skin->set_customStyles(custom);
  // Slots 0, 1, 3 and 6 are the box, button, label and window the controls use.
  const char* const fixed[] = {"box", "button", "label", "window"};
  GUIStyle* const slots[] = {skin->get_box(), skin->get_button(), skin->get_label(), skin->get_window()};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(fixed[i]);
    ASSERT_NE(slots[i], nullptr) << "made by the table's rebuild";
    EXPECT_EQ(ScriptingStringToUTF8(slots[i]->get_name()), fixed[i]);
    EXPECT_EQ(skin->GetStyle(MakeManagedString(fixed[i])), slots[i]);
  }
  EXPECT_EQ(skin->GetStyle(MakeManagedString("BUTTON")), skin->get_button());
  EXPECT_EQ(skin->GetStyle(MakeManagedString("joystickknob")), custom->Data()[0]);
  EXPECT_EQ(skin->LookUpStyle(MakeManagedString("JOYSTICKKNOB")), custom->Data()[0]);
  EXPECT_EQ(skin->LookUpStyle(nullptr), nullptr);
  // Enumerating gives every tabled style: the twenty slots and the custom one.
  int32_t count = 0;
  bool sawCustom = false;
  for (System::Collections::IEnumerator* it = skin->GetEnumerator(); it->MoveNext(); ++count)
    sawCustom |= it->get_Current() == custom->Data()[0];
  EXPECT_EQ(count, 21);
  EXPECT_TRUE(sawCustom);

  // A setter stores the style and rebuilds the table under the slot's own name.
  GUIStyle* box = Named("mine");
  skin->set_box(box);
  EXPECT_EQ(skin->LookUpStyle(MakeManagedString("box")), box);
  EXPECT_EQ(ScriptingStringToUTF8(box->get_name()), "box");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GUISkinTest, AnUnknownNameGivesTheRedStretchingErrorStyleWithAWarning) {
  GUISkin* skin = NewSkin();
  skin->set_name(MakeManagedString("Game"));
  EXPECT_EQ(skin->LookUpStyle(MakeManagedString("nothing")), nullptr);
  EXPECT_TRUE(log.Lines().empty()) << "a lookup alone warns of nothing";
  GUIStyle* error = skin->GetStyle(MakeManagedString("nothing"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(log.Contains("nothing")) << "the warning names the style";
  EXPECT_TRUE(log.Contains("Game")) << "and the skin";
  EXPECT_TRUE(error->get_stretchHeight());
  EXPECT_FLOAT_EQ(error->nativeStyle->states[0].textColor.r, 1.0f);
  EXPECT_FLOAT_EQ(error->nativeStyle->states[0].textColor.g, 0.0f);
  EXPECT_EQ(skin->GetStyle(MakeManagedString("other")), error) << "one error style";
}

// A style from its name goes through the current skin; without one it is the error style,
// with an error. A style's text names it.
TEST_F(GUISkinTest, AStyleFromATextIsTheCurrentSkinsAndItsTextNamesIt) {
  EXPECT_EQ(GUIStyle::FromString(MakeManagedString("button")), GUISkin::ErrorStyle());
  EXPECT_EQ(log.Count("no current GUISkin"), 1u);
  GUISkin* skin = NewSkin();
  skin->Activate();
  GUIStyle* button = GUIStyle::FromString(MakeManagedString("BUTTON"));
  EXPECT_EQ(button, skin->get_button()) << "letter case ignored";
  EXPECT_EQ(ScriptingStringToUTF8(button->ToString()), "GUIStyle 'button'");
  EXPECT_EQ(GUIStyle::FromString(MakeManagedString("missing")), GUISkin::ErrorStyle());
  EXPECT_TRUE(log.Contains("Unable to find style 'missing'"));
  EXPECT_EQ(ScriptingStringToUTF8(Named("")->ToString()), "GUIStyle ''");
}

TEST_F(GUISkinTest, ADestroyedSkinFindsNothingAndAMissingCustomArrayIsLoggedButBuilt) {
  GUISkin* skin = NewSkin();
  skin->set_customStyles(nullptr);
  EXPECT_EQ(log.Count("custom styles"), 1u) << "the missing custom styles";
  EXPECT_NE(skin->LookUpStyle(MakeManagedString("window")), nullptr) << "the table still holds the slots";

  GUISkin* gone = NewSkin();
  VeltoEngine::Object::DestroyImmediateKeepAssets(gone);
  const size_t before = log.Lines().size();
  EXPECT_EQ(gone->LookUpStyle(MakeManagedString("box")), nullptr);
  EXPECT_GT(log.Lines().size(), before) << "an error for the destroyed skin";
}

TEST_F(GUISkinTest, TheCurrentSkinGivesItsFontToTheGUIAndTellsTheSkinChangedCallback) {
  GUISkin* skin = NewSkin();
  int changes = 0;
  GUISkin::skinChanged = System::MakeCallableDelegate<GUISkin::SkinChangedDelegate>([&changes] { ++changes; });
  SetGUIStyleDefaultFont(77);
  skin->set_font(nullptr);  // not current: the GUI's default font stays
  EXPECT_EQ(GetGUIStyleDefaultFont(), 77);
  skin->Activate();
  EXPECT_EQ(GUISkin::current, skin);
  EXPECT_EQ(GetGUIStyleDefaultFont(), 0) << "the skin's font (none) is the GUI default font";
  EXPECT_EQ(changes, 1);
  SetGUIStyleDefaultFont(77);
  skin->set_font(nullptr);  // current: the default font follows
  EXPECT_EQ(GetGUIStyleDefaultFont(), 0);
}

TEST_F(GUISkinTest, SettingsDefaultToAWhiteCursorAndTheEnginesFlashSpeed) {
  VeltoEngine::GUISettings* settings = NewSkin()->get_settings();
  ASSERT_NE(settings, nullptr);
  EXPECT_FLOAT_EQ(settings->get_cursorColor().r, 1.0f);
  EXPECT_FLOAT_EQ(settings->get_selectionColor().r, 0.5f);
  EXPECT_FLOAT_EQ(settings->get_selectionColor().b, 1.0f);
  EXPECT_FLOAT_EQ(settings->get_cursorFlashSpeed(), 2.0f) << "a negative setting: the engine's default";
  settings->cursorFlashSpeedSetting = 0.5f;
  EXPECT_FLOAT_EQ(settings->get_cursorFlashSpeed(), 0.5f);
  settings->cursorFlashSpeedSetting = 0.0f;
  EXPECT_FLOAT_EQ(settings->get_cursorFlashSpeed(), 0.0f) << "0 is a setting: never flash";
}

TEST_F(GUISkinTest, WithoutTheBuiltInSkinAssetTheDefaultSkinIsNone) {
  EXPECT_EQ(GetDefaultGUISkin(), nullptr);
  EXPECT_EQ(VeltoEngine::GUIUtility::Internal_GetDefaultSkin(0), nullptr);
}

namespace {

// The text cursor takes the current skin's settings: none drawn without a skin, and a flash
// speed of 0 keeps it steadily in the settings' colour.
TEST_F(GUISkinTest, TheCursorColourFollowsTheCurrentSkinsSettings) {
  VeltoEngine::GUI::currentSkin = nullptr;
  EXPECT_EQ(GUIStyle::CursorColorNow().a, 0.0f);
  GUISkin* skin = NewSkin();
  VeltoEngine::GUI::currentSkin = skin;
  skin->get_settings()->cursorFlashSpeedSetting = 0.0f;
  const VeltoEngine::Color steady = GUIStyle::CursorColorNow();
  EXPECT_EQ((std::array<float, 4>{steady.r, steady.g, steady.b, steady.a}), (std::array<float, 4>{1, 1, 1, 1}));
  VeltoEngine::GUI::currentSkin = nullptr;
}

}  // namespace
