// The back key over the game's built data folder: Escape has one owner. With the options' language
// list open, Escape closes the list and only it, whichever reads the key first in the frame: the
// event camera's key pass (its controller pointing at the list, as after the arrow keys moved
// through it) or the game's back key.
#include <gtest/gtest.h>

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/BackButton.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Platform/UIKit/RunLoop.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/tools/GameContent/GameDataApp.h"

namespace {
namespace VE = VeltoEngine;

TEST(BackKeyData, EscapeOverTheOpenLanguageListClosesTheListAloneWhicheverReadsItFirst) {
  RunInFreshProcess([] {
    LogCapture log;
    GameDataApp game;
    game.Start();
    ASSERT_TRUE(appReady) << log.Text();
    ManagedString* options = MakeManagedString(game_content::screens::kOptions);
    for (const bool cameraFirst : {true, false}) {
      SCOPED_TRACE(cameraFirst ? "the event camera reads Escape first" : "the back key reads Escape first");
      VE::GameObject* screen = Game::ScreenStack::OpenScreen(options);
      ASSERT_TRUE(VE::Present(screen)) << log.Text();
      for (int i = 0; i < 30; ++i) RunLoop::Main().RunDue(0);
      auto* list = screen->GetComponentInChildrenGeneric<Tarq::UIPopupList>();
      ASSERT_TRUE(VE::Present(list));
      list->Show();
      ASSERT_TRUE(Tarq::UIPopupList::IsOpen());
      int32_t escape = VE::Input::kEscapeKey;
      auto cameraPass = [&] {
        // What the event camera's key pass sends its controller object for a key pressed.
        Tarq::UICamera* camera = Tarq::UICamera::FindEventCameraForLayer(list->get_gameObject()->get_layer());
        ASSERT_TRUE(VE::Present(camera));
        Tarq::UICamera::currentEventCamera = camera;
        Tarq::UICamera::Notify(list->get_gameObject(), MakeManagedString(Tarq::Texts::kOnKey),
                               RuntimeApi::Box(ClassOf<int32_t>(), &escape));
      };
      if (cameraFirst) cameraPass();
      VE::GameObject* pressed = Game::BackButton::PressTop();
      if (!cameraFirst) cameraPass();
      EXPECT_FALSE(Tarq::UIPopupList::IsOpen());
      ASSERT_TRUE(VE::Present(pressed));
      EXPECT_EQ(RuntimeApi::StringToUTF8(pressed->get_name()),
                RuntimeApi::StringToUTF8(list->get_gameObject()->get_name()))
          << "the back key pressed another control than the list: the options' close";
      EXPECT_TRUE(Game::ScreenStack::IsOnTop(options));
      Game::ScreenStack::CloseAllScreens();
      for (int i = 0; i < 30; ++i) RunLoop::Main().RunDue(0);
    }
    game.Stop();
  });
}

}  // namespace
