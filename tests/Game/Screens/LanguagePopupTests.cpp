// The language drop-down: a first start without a stored language selects the default and
// lists the table's languages once; picking the current one changes nothing, picking another
// switches the texts and stores the choice.
#include <string>
#include <vector>

#include "Game/Screens/LanguagePopup.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::LanguagePopup;

class LanguageChoice : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    PreferenceStore::DeleteAll();
    LoadTexts();
    m_Object = RuntimeApi::New<VE::GameObject>(S("Language"));
    m_Object->SetActive(false);
    m_Popup = m_Object->AddComponentGeneric<Tarq::UIPopupList>();
  }
  static std::string Stored() { return Text(VE::PlayerPrefs::GetString(S(Tarq::TextTexts::kLanguageKey), S(""))); }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int32_t i = 0; i < m_Popup->items->get_Count(); ++i) items.push_back(Text(m_Popup->items->get_Item(i)));
    return items;
  }
  /// Picks an entry as the player does: the popup runs its change list with itself current.
  void Pick(const char* name) { m_Popup->set_value(S(name)); }
  VE::GameObject* m_Object = nullptr;
  Tarq::UIPopupList* m_Popup = nullptr;
};

TEST_F(LanguageChoice, AFirstStartSelectsTheDefaultAndPickingAnotherSwitchesAndStoresIt) {
  m_Object->SetActive(true);  // wakes: fills
  LanguagePopup* chooser = m_Object->AddComponentGeneric<LanguagePopup>();
  ASSERT_EQ(chooser->popup, m_Popup);
  EXPECT_EQ(Text(Tarq::Localization::currentLanguage), Tarq::TextTexts::kDefaultLanguage)
      << "the default, loaded and selected";
  EXPECT_EQ(Items(), (std::vector<std::string>{"English", "Chinese"}));
  EXPECT_EQ(Text(Tarq::Localization::Get(S("network_error"))), "Network error.");
  chooser->Fill();
  EXPECT_EQ(Items().size(), 2u) << "a fill clears first";
  chooser->Start();
  chooser->Start();
  EXPECT_EQ(m_Popup->onChange->size, 1) << "the one handler is added once";

  Pick("English");
  EXPECT_EQ(Stored(), "") << "the current language changes nothing";
  Pick("Chinese");
  EXPECT_EQ(Text(Tarq::Localization::get_language()), "Chinese");
  EXPECT_EQ(Text(Tarq::Localization::Get(S("network_error"))), "NE");
  EXPECT_EQ(Stored(), "Chinese");
  // The pick's notification leaves the popup without a selection; by the next frame it is the
  // current language again, which the list highlights when it opens.
  EXPECT_EQ(m_Popup->get_value(), nullptr);
  chooser->Update();
  EXPECT_EQ(Text(m_Popup->get_value()), "Chinese");
  Pick("Chinese");
  EXPECT_EQ(Stored(), "Chinese") << "the current language picked again changes nothing";
}

TEST_F(LanguageChoice, WithoutAPopupNothingIsFilled) {
  VE::GameObject* bare = RuntimeApi::New<VE::GameObject>(S("Bare"));
  LanguagePopup* chooser = bare->AddComponentGeneric<LanguagePopup>();
  EXPECT_EQ(chooser->popup, nullptr);
  chooser->Start();
  EXPECT_EQ(Stored(), "");
}
}  // namespace
}  // namespace game_screens_tests
