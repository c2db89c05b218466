// The unit details over the game's built data folder: the collection's detail panel (from its
// prefab) and the battle's unit popup print each number of the shipped unit table under the label
// that names it, in every language of the shipped texts.
#include <gtest/gtest.h>

#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Screens/UnitDetailPanel.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/tools/GameContent/GameDataApp.h"

namespace {
namespace VE = VeltoEngine;

std::string UnitText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<none>"); }

std::string Num(int32_t n) { return std::to_string(n); }

TEST(UnitDetailsData, EachNumberStandsUnderTheLabelOfItsFieldInBothLanguages) {
  RunInFreshProcess([] {
    LogCapture log;
    GameDataApp game;
    game.Start();
    ASSERT_TRUE(appReady) << log.Text();

    auto* prefab = VE::Resources::LoadGeneric<VE::GameObject>(MakeManagedString(
        std::string(game_content::resource_folders::kPrefabs) + game_content::screens::kUnitCollection));
    ASSERT_TRUE(VE::Present(prefab)) << log.Text();
    VE::GameObject* screen = VE::Object::InstantiateGeneric(prefab);
    Game::UnitDetailPanel* panel = screen->GetComponentInChildrenGeneric<Game::UnitDetailPanel>();
    ASSERT_TRUE(VE::Present(panel));
    // The battle's popup over labels of its own: the same text, filled from the same definition.
    auto* popupObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("Info"));
    auto* popup = popupObject->AddComponentGeneric<Game::UnitInfoPopup>();
    popup->nameLabel = RuntimeApi::New<VE::GameObject>(MakeManagedString("Name"))->AddComponentGeneric<Tarq::UILabel>();
    popup->descriptionLabel =
        RuntimeApi::New<VE::GameObject>(MakeManagedString("Text"))->AddComponentGeneric<Tarq::UILabel>();

    // A unit whose three deployment numbers differ, so that no label can borrow another's.
    const int32_t unitId = 2;
    Game::UnitDefinition* unit = Game::UnitCatalog::GetUnitById(unitId);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->bonusB != unit->bonusC && unit->bonusC != unit->bonusD && unit->bonusB != unit->bonusD)
        << unit->bonusB << " " << unit->bonusC << " " << unit->bonusD;
    // Each language's labels of the income bonus, the supply cost and the funds cost.
    struct Labels {
      const char* language;
      std::string income, supply, cost;
    };
    const Labels languages[] = {
        {"English", "Income " + Num(unit->bonusC), "Supply " + Num(unit->bonusD), "Cost " + Num(unit->bonusB)},
        {"Chinese", "收入 " + Num(unit->bonusC), "补给 " + Num(unit->bonusD), "花费 " + Num(unit->bonusB)},
    };
    auto* known = Tarq::Localization::get_knownLanguages();
    ASSERT_TRUE(known && known->GetLength() == 2) << "two languages shipped";
    for (size_t index = 0; index < 2; ++index) {
      const Labels& want = languages[index];
      ASSERT_TRUE(Tarq::Localization::SelectLanguage((*known)[index])) << want.language;
      panel->ShowUnit(unitId);
      popup->Show(unit);
      for (const std::string& text :
           {UnitText(panel->descriptionLabel->GetText()), UnitText(popup->descriptionLabel->GetText())}) {
        const std::string first = text.substr(0, text.find('\n'));
        // Both languages part the three numbers alike.
        const std::string line = want.income + " · " + want.supply + " · " + want.cost;
        EXPECT_EQ(first, line) << want.language << ": " << text;
      }
    }
    game.Stop();
  });
}

}  // namespace
