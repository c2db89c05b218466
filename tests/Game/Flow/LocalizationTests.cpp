// The localisation lookup: the language table with quoted fields, variants per input scheme,
// fallbacks, replacements, merging a second table, run-time entries, language files, the stored
// choice and the change notification.
#include <filesystem>
#include <string>

#include "Game/Flow/Localization.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace game_flow_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::Localization;
using Tarq::UICamera;

// Drives the static localisation lookup with small tables held in memory, then the widgets that
// show its texts. Bytes wraps a table as the managed byte array the loaders take. A case usually
// loads kTable, selects a language and reads keys back through Get; the later cases do the same
// through labels, inputs, sprites and buttons. Tables, selected language, control scheme and
// preferences are all process-wide, so the fixture clears them before and after each case and
// keeps the stored language in a temporary file.
ManagedArrayOf<uint8_t>* Bytes(const std::string& text) {
  auto* array = ManagedArrayOf<uint8_t>::New(int32_t(text.size()));
  std::copy(text.begin(), text.end(), array->Data());
  return array;
}

class LocalizationTest : public GameFlowTest {
 protected:
  // The base runs first because Reset works on managed objects. The preference file is deleted and
  // set before a lookup can happen, since a stored language left by an earlier run would change
  // which column is read.
  void SetUp() override {
    GameFlowTest::SetUp();
    m_Prefs = ProcessTempDir() + "localization-preferences";
    std::filesystem::remove(m_Prefs);
    PreferenceStore::SetFilePath(m_Prefs);
    Reset();
  }
  // Undoes the setup while the runtime objects are still usable, so the base comes last. The
  // control scheme goes back to Mouse because under Touch later cases would read the touch
  // variants.
  void TearDown() override {
    Reset();
    UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
    PreferenceStore::SetFilePath("");
    std::filesystem::remove(m_Prefs);
    GameFlowTest::TearDown();
  }
  // The lookup is static: every case starts from nothing loaded.
  static void Reset() {
    Localization::loadFunction = nullptr;
    Localization::onLocalize = nullptr;
    // With this flag down the next lookup loads the table again, which the case about the stored
    // language relies on.
    Localization::localizationHasBeenSet = false;
    Localization::languages = nullptr;
    Localization::singleLanguageTable->Clear();
    Localization::table->Clear();
    Localization::replacements->Clear();
    // -1 means that no language is selected; 0 would already be the first language column.
    Localization::languageIndex = -1;
    Localization::currentLanguage = nullptr;
    Localization::merging = false;
  }
  static std::string Get(const char* key) { return Text(Localization::Get(S(key))); }
  std::string m_Prefs;
};

// The rows are chosen for their edges. "tap Mobile" has an empty English text, the quoted field
// runs over two lines, "onlyfirst" lacks its second column, and "escaped" holds a backslash and an
// n that the reader must turn into a line break.
constexpr char kTable[] =
    "KEY,English,Chinese\n"
    "hello,Hello,\xE4\xBD\xA0\xE5\xA5\xBD\n"
    "tap,Click,\xE7\x82\xB9\xE5\x87\xBB\n"
    "tap Mobile,,\xE8\xBD\xBB\xE8\xA7\xA6\n"
    "quote,\"a, \"\"b\"\"\n"
    "c\",x\n"
    "onlyfirst,First\n"
    "escaped,one\\ntwo\n";

TEST_F(LocalizationTest, TheTableReadsQuotedFieldsAndFallsBack) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  ManagedArrayOf<ManagedString*>* known = Localization::get_knownLanguages();
  ASSERT_NE(known, nullptr);
  // The title column holds the keys and is not counted as a language, so the three header fields
  // give two.
  ASSERT_EQ(known->GetLength(), 2u);
  EXPECT_EQ(Text((*known)[1]), "Chinese");
  EXPECT_EQ(Get("hello"), "Hello") << "the first language when none is stored";
  EXPECT_EQ(Get("quote"), "a, \"b\"\nc") << "a comma, a doubled quote and a line break in one field";
  EXPECT_EQ(Get("escaped"), "one\ntwo");
  EXPECT_EQ(Get("missing"), "missing") << "a missing key shows itself";
  // An empty key gives null, whereas an unknown key gives back its own text.
  EXPECT_EQ(Localization::Get(S("")), nullptr);
  ASSERT_TRUE(Localization::SelectLanguage(S("Chinese")));
  EXPECT_EQ(Get("hello"), "\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(Get("onlyfirst"), "First") << "an empty text falls back to the first language";
  // Without a language column there is nowhere to put texts, so the load reports failure.
  EXPECT_FALSE(Localization::LoadCSV(Bytes("TITLE\nk,v\n"), false)) << "a header of only the title loads nothing";
  EXPECT_FALSE(Localization::SelectLanguage(S("Klingon")));
}

TEST_F(LocalizationTest, ALabelShowsTheNotifyingListsItemInTheChosenLanguage) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  ASSERT_TRUE(Localization::SelectLanguage(S("Chinese")));
  // The label reaches the lookup through this static hook. Were it null, the label would have no
  // way to translate the item.
  ASSERT_NE(Tarq::UILabel::localize, nullptr) << "the lookup joins the labels below it when linked in";
  auto* label = RuntimeApi::New<VeltoEngine::GameObject>(S("Label"))->AddComponentGeneric<Tarq::UILabel>();
  auto* popup = RuntimeApi::New<VeltoEngine::GameObject>(S("Popup"))->AddComponentGeneric<Tarq::UIPopupList>();
  popup->selectedItem = S("hello");
  // Marks the list's items as keys, so the label looks up "hello" and does not show it as it
  // stands.
  popup->isLocalized = true;
  Tarq::UIPopupList::current = popup;
  label->ShowSelectedItem();
  // The label finds the notifying list through this static pointer, so it is cleared at once and
  // cannot leak into a later case.
  Tarq::UIPopupList::current = nullptr;
  EXPECT_EQ(Text(label->GetText()), "\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST_F(LocalizationTest, TheTouchVariantWinsUnderTouchEvenWhenEmpty) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  EXPECT_EQ(Get("tap"), "Click");
  UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
  // Under Touch "tap" is read from the row "tap Mobile". Its English text is empty and that
  // emptiness is the answer; there is no way back to "Click" from the plain row.
  EXPECT_EQ(Get("tap"), "") << "the variant's empty English text";
  Localization::SelectLanguage(S("Chinese"));
  EXPECT_EQ(Get("tap"), "\xE8\xBD\xBB\xE8\xA7\xA6");
  EXPECT_EQ(Get("hello"), "\xE4\xBD\xA0\xE5\xA5\xBD") << "keys without a variant read the plain text";
  UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
  EXPECT_EQ(Get("tap"), "\xE7\x82\xB9\xE5\x87\xBB");
  EXPECT_TRUE(Localization::Exists(S("tap")));
  EXPECT_FALSE(Localization::Exists(S("missing")));
}

TEST_F(LocalizationTest, SelectingALanguageStoresItAndNotifiesOnce) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  // Static so that the listener needs no capture. It is set to zero in a separate statement
  // because a static initialiser runs only once, even if the case is repeated in one process.
  static int notified;
  notified = 0;
  Localization::onLocalize = System::MakeCallableDelegate<Localization::OnLocalizeNotification>([] { ++notified; });
  auto* root = RuntimeApi::New<VE::GameObject>(S("Root"))->AddComponentGeneric<Tarq::UIRoot>();
  auto* screen = RuntimeApi::New<VE::GameObject>(S("Screen"));
  // The probe sits on a child of the root, so it hears the change only if the notification travels
  // down the hierarchy.
  screen->get_transform()->set_parent(root->get_transform());
  screen->AddComponentGeneric<GameFlowTests::LocalizeProbe>();
  GameFlowTests::LocalizeProbe::received = 0;
  ASSERT_TRUE(Localization::SelectLanguage(S("Chinese")));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(int32_t(GameFlowTests::LocalizeProbe::received), 1) << "the change reaches the UI roots' hierarchies once";
  EXPECT_EQ(Text(VE::PlayerPrefs::GetString(S(Tarq::TextTexts::kLanguageKey), S(""))), "Chinese");
  // The setter compares with the current language first, so no listener runs for a choice that
  // changes nothing.
  Localization::set_language(S("Chinese"));
  EXPECT_EQ(notified, 1) << "the same language changes nothing";
  Localization::set_language(S("English"));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(Text(Localization::get_language()), "English");
}

TEST_F(LocalizationTest, TheStoredLanguageIsChosenOnFirstUse) {
  // Stored before the first lookup, because the choice is read when the table loads. Get below
  // triggers that load through loadFunction.
  VE::PlayerPrefs::SetString(S(Tarq::TextTexts::kLanguageKey), S("Chinese"));
  Localization::loadFunction =
      System::MakeCallableDelegate<Localization::LoadFunction>([](ManagedString* name) -> ManagedArrayOf<uint8_t>* {
        // Answers only for the table's own name and gives null for any other, so the texts can
        // come from nowhere but kTable.
        return Text(name) == Tarq::TextTexts::kLanguageTable ? Bytes(kTable) : nullptr;
      });
  EXPECT_EQ(Get("hello"), "\xE4\xBD\xA0\xE5\xA5\xBD");
  // Languages are counted without the title column: English is 0 and Chinese is 1.
  EXPECT_EQ(int32_t(Localization::languageIndex), 1);
}

TEST_F(LocalizationTest, ReplacementsMergingAndRunTimeEntries) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  Localization::ReplaceKey(S("hello"), S("Hi"));
  EXPECT_EQ(Get("hello"), "Hi");
  // An empty replacement removes the entry, so the table's own text shows again.
  Localization::ReplaceKey(S("hello"), S(""));
  EXPECT_EQ(Get("hello"), "Hello");
  // The second argument asks for a merge: French is added after English and Chinese, which makes
  // three columns, and the existing rows are kept.
  ASSERT_TRUE(Localization::LoadCSV(Bytes("KEY,French\nhello,Bonjour\n"), true));
  ASSERT_EQ(Localization::languages->GetLength(), 3u);
  Localization::SelectLanguage(S("French"));
  EXPECT_EQ(Get("hello"), "Bonjour");
  EXPECT_EQ(Get("tap"), "Click") << "keys the second table lacks start with the first language's text";
  // German is unknown, so a fourth column is added. The key is new as well, so its text goes into
  // index 0, where the fallback to the first language looks, as well as into German's index 3.
  Localization::SetEntry(S("German"), S("bye"), S("Tschuess"));
  ASSERT_EQ(Localization::languages->GetLength(), 4u);
  ManagedArrayOf<ManagedString*>* bye = Localization::table->get_Item(S("bye"));
  ASSERT_EQ(bye->GetLength(), 4u);
  EXPECT_EQ(Text((*bye)[0]), "Tschuess");
  EXPECT_EQ(Text((*bye)[3]), "Tschuess");
}

TEST_F(LocalizationTest, LanguageFilesAndFormatting) {
  // One key and text per line, parted by an equals sign. The comment line and the line without an
  // equals sign must not stop the reading: "split" comes after both and is still found.
  Localization::SetLanguageBytes(S("Pirate"), Bytes("// greeting\nhello = Ahoy {0}\nbad line\nsplit = a\\nb\n"));
  EXPECT_EQ(Get("hello"), "Ahoy {0}");
  EXPECT_EQ(Get("split"), "a\nb");
  // Loading a single language this way also makes it the current one.
  EXPECT_EQ(Text(Localization::get_language()), "Pirate");
  auto* args = ManagedArrayOf<ManagedObject*>::New(1);
  (*args)[0] = S("matey");
  EXPECT_EQ(Text(Localization::Format(S("hello"), args)), "Ahoy matey");
  // The missing key comes back as its own text, "missing {0}", which then serves as the format.
  EXPECT_EQ(Text(Localization::Format(S("missing {0}"), args)), "missing matey") << "a missing key formats itself";
  // {1} asks for a second argument and only one is passed, so formatting fails and the raw text is
  // returned instead of an exception.
  Localization::SetKey(S("broken"), S("{1}"));
  EXPECT_EQ(Text(Localization::Format(S("broken"), args)), "{1}")
      << "a text that cannot be formatted is shown as it is";
}

}  // namespace
}  // namespace game_flow_tests

#include "tests/Game/Flow/Fuzz/TableFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace game_flow_tests {
namespace {

TEST_F(LocalizationTest, TheKeptLanguageTableCorpusIsReadWithoutHarm) {
  // Runs the kept inputs through the same entry function the fuzzer calls, so they are checked in
  // the ordinary test run too.
  ReplayFuzzCorpus(std::string(VELTO_FLOW_FUZZ_DIR) + "/language_table_corpus", &table_fuzz::FuzzLanguageTable);
}

// Localised text on labels and input placeholders.
TEST_F(LocalizationTest, LocalizedLabelsTakeTheirKeyFromTheTextAndInputsOnlyTheirPlaceholder) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  auto* object = RuntimeApi::New<VE::GameObject>(S("Label"));
  auto* label = object->AddComponentGeneric<Tarq::UILabel>();
  label->SetText(S("hello"));
  auto* localize = object->AddComponentGeneric<Tarq::UILocalize>();
  // Enabling before Start must change nothing, because the key has not yet been taken from the
  // label.
  localize->OnEnable();
  EXPECT_EQ(Text(label->GetText()), "hello") << "nothing before start";
  localize->Start();
  EXPECT_EQ(Text(label->GetText()), "Hello");
  // The key has to be kept: the label now reads "Hello", which is no key, so taking it from the
  // label again at the next change of language would find nothing.
  EXPECT_EQ(Text(localize->key), "hello") << "the label's text became the key for good";
  ASSERT_TRUE(Localization::SelectLanguage(S("Chinese")));
  // Called by hand because this object is not placed under a UI root, which is the path the
  // notification takes.
  localize->OnLocalize();
  EXPECT_EQ(Text(label->GetText()), "\xE4\xBD\xA0\xE5\xA5\xBD");
  localize->key = S("unknown_key");
  localize->OnLocalize();
  EXPECT_EQ(Text(label->GetText()), "unknown_key") << "a key without text shows itself";

  // On an input field's label only the placeholder follows the language.
  ASSERT_TRUE(Localization::SelectLanguage(S("English")));
  auto* fieldObject = RuntimeApi::New<VE::GameObject>(S("Field"));
  auto* fieldLabel = fieldObject->AddComponentGeneric<Tarq::UILabel>();
  fieldLabel->SetText(S("placeholder"));
  auto* input = fieldObject->AddComponentGeneric<Tarq::UIInput>();
  // Linked before the localising component starts, since that link is what tells an input's label
  // from an ordinary one.
  input->label = fieldLabel;
  input->set_value(S("typed"));
  auto* fieldLocalize = fieldObject->AddComponentGeneric<Tarq::UILocalize>();
  fieldLocalize->key = S("tap");
  fieldLocalize->Start();
  EXPECT_EQ(Text(input->GetDefaultText()), "Click");
  EXPECT_EQ(Text(input->get_value()), "typed");
  EXPECT_EQ(Text(fieldLabel->GetText()), "typed") << "the typed text stays on the label";
  input->set_value(S(""));
  // Once the typed text is gone the label falls back to the placeholder, which Start had already
  // set to the localised text.
  EXPECT_EQ(Text(fieldLabel->GetText()), "Click");
  fieldLocalize->set_value(S(""));
  EXPECT_EQ(Text(input->GetDefaultText()), "Click") << "an empty text is ignored";
}

// A localised sprite name, also the normal sprite of the button that tints the sprite.
TEST_F(LocalizationTest, ALocalizedSpriteNameIsAlsoTheNormalSpriteOfItsButton) {
  ASSERT_TRUE(Localization::LoadCSV(Bytes(kTable), false));
  auto* object = RuntimeApi::New<VE::GameObject>(S("Button"));
  auto* sprite = object->AddComponentGeneric<Tarq::UISprite>();
  sprite->SetSpriteName(S("tap"));
  auto* button = object->AddComponentGeneric<Tarq::UIButton>();
  // The button tints the object that carries the sprite, and this is the condition for its normal
  // sprite to follow the localised name.
  button->tweenTarget = object;
  auto* localize = object->AddComponentGeneric<Tarq::UILocalize>();
  localize->key = S("tap");
  localize->Start();
  EXPECT_EQ(Text(sprite->GetSpriteName()), "Click");
  EXPECT_EQ(Text(button->GetNormalSprite()), "Click");

  // A button that tints another object keeps its own normal sprite.
  auto* other = RuntimeApi::New<VE::GameObject>(S("Other"));
  auto* otherSprite = other->AddComponentGeneric<Tarq::UISprite>();
  otherSprite->SetSpriteName(S("tap"));
  auto* otherButton = other->AddComponentGeneric<Tarq::UIButton>();
  // This button sits beside its own sprite but tints the first object, so only the sprite may
  // change.
  otherButton->tweenTarget = object;
  // Read before Start and compared afterwards, so the check holds whatever normal sprite the
  // button began with.
  const std::string before = Text(otherButton->GetNormalSprite());
  auto* otherLocalize = other->AddComponentGeneric<Tarq::UILocalize>();
  otherLocalize->key = S("tap");
  otherLocalize->Start();
  EXPECT_EQ(Text(otherSprite->GetSpriteName()), "Click");
  EXPECT_EQ(Text(otherButton->GetNormalSprite()), before) << "the text is not its button's";
}

}  // namespace
}  // namespace game_flow_tests
