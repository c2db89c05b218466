// The message box: taken from the pool under the game root, its background height from the
// label's, its two buttons with their callbacks, reuse with new texts and callbacks, and the
// close codes that have a text of their own.
#include <vector>

#include "Game/Flow/Localization.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::MessageBox;

class MessageBoxes : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    ShipMessageBox();
  }
  System::Action* Counter(int* count) {
    return System::MakeCallableDelegate<System::Action>([count] { ++*count; });
  }
  static void Click(VE::GameObject* button) {
    Tarq::UIEventListener* listener = button->GetComponentGeneric<Tarq::UIEventListener>();
    ASSERT_TRUE(VE::Present(listener) && listener->onClick);
    listener->onClick->Invoke(button);  // what the listener does for a click on the button's collider
  }
};

TEST_F(MessageBoxes, TheBackgroundIsTheLabelHeightAndMarginWithinItsBounds) {
  struct Case {
    int32_t label;
    int32_t background;
  } cases[] = {{30, 270}, {200, 420}, {400, 500}, {0, 270}, {50, 270}, {280, 500}};
  for (const Case& c : cases) EXPECT_EQ(MessageBox::BackgroundHeightFor(c.label), c.background) << c.label;
  MessageBox* box = MessageBox::ShowMessageBox(S("one line"), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_transform()->get_parent(), m_Root->get_transform());
  EXPECT_TRUE(box->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(box->label->GetText()), "one line");
  EXPECT_EQ(box->background->GetHeight(), MessageBox::BackgroundHeightFor(box->label->GetHeight()));
}

TEST_F(MessageBoxes, EachButtonRunsOnlyItsOwnCallbackAndReturnsTheBoxToThePool) {
  int confirmed = 0, cancelled = 0;
  MessageBox* box = MessageBox::ShowMessageBox(S("sure?"), Counter(&confirmed), Counter(&cancelled));
  ASSERT_EQ(box->confirmButton->get_transform()->get_parent(), box->get_transform()) << "the copy's own button";
  Click(box->confirmButton);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_FALSE(box->get_gameObject()->get_activeSelf()) << "back in the pool";
  MessageBox* again = MessageBox::ShowMessageBox(S("again"), nullptr, Counter(&cancelled));
  EXPECT_EQ(again, box) << "the pooled box is reused";
  EXPECT_EQ(Text(again->label->GetText()), "again");
  EXPECT_EQ(again->onConfirm, nullptr) << "never the previous callbacks";
  Click(again->confirmButton);
  EXPECT_EQ(confirmed, 1) << "a box without callbacks runs nothing";
  MessageBox* third = MessageBox::ShowMessageBox(S("third"), Counter(&confirmed), Counter(&cancelled));
  MessageBox* fourth = MessageBox::ShowMessageBox(S("fourth"), nullptr, nullptr);
  EXPECT_NE(third, fourth) << "two open boxes are two instances";
  Click(third->cancelButton);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(confirmed, 1);
  Click(fourth->cancelButton);
  EXPECT_FALSE(fourth->get_gameObject()->get_activeSelf());
}

TEST_F(MessageBoxes, OnlyCloseCodesWithATextOfTheirOwnShowABox) {
  for (int32_t code : {1000, 4000, 4001, 4003, 4008, -1}) EXPECT_EQ(MessageBox::ShowCloseCodeMessage(code), nullptr) << code;
  struct Case {
    int32_t code;
    const char* key;
  } cases[] = {{4002, game_content::close_codes::kKickedText},
               {4004, game_content::close_codes::kLoggedInElsewhereText},
               {4005, game_content::close_codes::kBannedText},
               {4006, game_content::close_codes::kMaintenanceText},
               {4007, game_content::close_codes::kVersionTooOldText}};
  for (const Case& c : cases) {
    MessageBox* box = MessageBox::ShowCloseCodeMessage(c.code);
    ASSERT_NE(box, nullptr) << c.code;
    EXPECT_EQ(Text(box->label->GetText()), Text(Tarq::Localization::Get(S(c.key)))) << c.code;
  }
}

TEST_F(MessageBoxes, WithoutAGameRootNothingIsShown) {
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  Game::GameRoot::ForgetInstance();
  EXPECT_EQ(MessageBox::ShowMessageBox(S("lost"), nullptr, nullptr), nullptr);
}
}  // namespace
}  // namespace game_screens_tests
