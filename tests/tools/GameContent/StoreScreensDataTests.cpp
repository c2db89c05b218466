// The shop, purchase, exchange, friends, add-friend and notice screens over the game's built
// data folder: each opens from its prefab through the screen stack under the game root and shows
// what the shipped tables and texts hold, with frames run over them and no error line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/AddFriendPanel.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ServerNotice.h"
#include "Game/Screens/ShopScreen.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/tools/GameContent/GameDataApp.h"

namespace {
namespace VE = VeltoEngine;

std::string StoreText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<none>"); }

// Counts the direct children whose own active flag is set. Grandchildren are not visited, and an
// inactive parent does not lower the count, because activeSelf ignores the ancestors.
int32_t ActiveChildren(VE::Component* parent) {
  int32_t count = 0;
  VE::Transform* t = parent->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i) count += t->GetChild(i)->get_gameObject()->get_activeSelf() ? 1 : 0;
  return count;
}

// Builds one friend entry as a dictionary of id, name and status. The dictionary holds objects, so
// the number has to be boxed, and it is boxed as a 64-bit integer.
ManagedObject* StoreFriend(const char* id, const char* name, int64_t status) {
  namespace fk = game_content::friend_record;
  auto* map = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
  map->set_Item(MakeManagedString(fk::kId), MakeManagedString(id));
  map->set_Item(MakeManagedString(fk::kName), MakeManagedString(name));
  map->set_Item(MakeManagedString(fk::kStatus), RuntimeApi::Box(ClassOf<int64_t>(), &status));
  return map;
}

TEST(StoreScreensData, TheScreensOpenFromTheirPrefabsAndShowTheShippedTablesAndTexts) {
  RunInFreshProcess([] {
    LogCapture log;
    GameDataApp game;
    game.Start();
    ASSERT_TRUE(appReady) << log.Text();
    ASSERT_NE(Game::GameRoot::GetInstance(), nullptr);
    // Startup may log lines of its own, so the final check starts from this count and judges only
    // what the screens add.
    const size_t linesBefore = log.Lines().size();
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    // These three numbers come back in the expectations below: capacity 5 in the dialog's price
    // and in the "2/5" label, 40 and 12 in the shop's currency labels, and 12 again on the
    // exchange screen.
    player->friendCapacity = 5;
    player->currencyA = 40;
    player->currencyB = 12;

    // The purchase dialog for the friend-list item: (5 + 10) / 5 x 3 coins from the shop table.
    Game::PurchaseDialog* dialog = Game::PurchaseDialog::OpenScreenComponent(2, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr) << log.Text();
    EXPECT_EQ(dialog->price, 9);
    EXPECT_EQ(StoreText(dialog->currencyKey), game_content::texts::kRewardCoinsKey);
    EXPECT_EQ(StoreText(dialog->titleLabel->GetText()), "+5 friend slots");
    EXPECT_FALSE(dialog->nameInput->get_gameObject()->get_activeSelf());
    // Each part closes its screens before the next one opens, so no screen of an earlier part is
    // left on the stack.
    Game::ScreenStack::CloseAllScreens();

    VE::GameObject* shopObject = Game::ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kShop));
    ASSERT_TRUE(VE::Present(shopObject));
    Game::ShopScreen* shop = shopObject->GetComponentGeneric<Game::ShopScreen>();
    ASSERT_TRUE(VE::Present(shop));
    EXPECT_EQ(ActiveChildren(shop->grid), 4) << "the shop table's category 1";
    // Due run loop work is run first and the screen is then updated by hand, so the currency
    // labels are read after one full update.
    RunLoop::Main().RunDue(0);
    shop->Update();
    EXPECT_EQ(StoreText(shop->currencyALabel->GetText()), "40");
    EXPECT_EQ(StoreText(shop->currencyBLabel->GetText()), "12");
    Game::ScreenStack::CloseAllScreens();

    VE::GameObject* exchangeObject =
        Game::ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kCurrencyExchange));
    ASSERT_TRUE(VE::Present(exchangeObject));
    Game::ExchangeScreen* exchange = exchangeObject->GetComponentGeneric<Game::ExchangeScreen>();
    ASSERT_TRUE(VE::Present(exchange));
    EXPECT_EQ(ActiveChildren(exchange->list), 3) << "the shop table's category 2";
    EXPECT_EQ(StoreText(exchange->premiumLabel->GetText()), "12");
    Game::ScreenStack::CloseAllScreens();

    auto* friends = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    friends->set_Item(MakeManagedString("F1"), StoreFriend("F1", "Ann", 1));
    friends->set_Item(MakeManagedString("F2"), StoreFriend("F2", "Bo", 0));
    // The list has to be in place before the panel opens, because the two rows are counted right
    // after Open, before any run loop pass.
    player->friends = friends;
    Game::FriendsScreen* panel = Game::FriendsScreen::Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(ActiveChildren(panel->table), 2);
    RunLoop::Main().RunDue(0);
    panel->Step(0.0f);
    // Two friends in the list against the capacity of 5 set at the start.
    EXPECT_EQ(StoreText(panel->countLabel->GetText()), "2/5");
    Game::AddFriendPanel* add = Game::AddFriendPanel::Open();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(StoreText(add->mode), game_content::texts::kFriendSearchIdMode);
    Game::ScreenStack::CloseAllScreens();

    auto* record = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
    record->set_Item(MakeManagedString(game_content::notice_record::kId), MakeManagedString("n1"));
    record->set_Item(MakeManagedString(game_content::notice_record::kSubject), MakeManagedString("Eve"));
    Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, record);
    ASSERT_NE(notice, nullptr) << "the notice's prefab is in the data folder";
    EXPECT_EQ(StoreText(notice->captionLabel->GetText()), "wants to be your friend");
    // The shown position is derived from the hidden one: with hiddenY at 0 it would be 0 - 100 + 2
    // = -98, which leaves a 2 unit offset beyond the bar's height.
    EXPECT_EQ(notice->shownY, (notice->hiddenY - 100) + 2) << "a bar 100 high";
    // Several passes give work that the screens queued, and work queued by that work, a chance to
    // run and log before the lines are judged.
    for (int i = 0; i < 5; ++i) RunLoop::Main().RunDue(0);
    // Levels and lines are read with the same index. Levels 0 and 1 fail the test, and anything
    // above 1 passes.
    for (size_t i = linesBefore; i < log.Lines().size(); ++i)
      EXPECT_GT(log.Levels()[i], 1) << "an error line: " << log.Lines()[i];
    game.Stop();
  });
}

}  // namespace
