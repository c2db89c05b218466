// The managed display list as the running player keeps it: the display manager hands it the
// connected screens at start-up and whenever a screen comes or goes, and the next frame fires
// the update notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/VeltoAppController.h"
#include "Managed/Engine/Display.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/UIKit/UIKit.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {
using VeltoEngine::Display;

std::vector<void*> Handles() {
  std::vector<void*> handles;
  ManagedArrayOf<Display*>* displays = Display::Displays;
  for (int32_t i = 0; displays && i < displays->Length(); ++i) handles.push_back((*displays)[i]->nativeDisplay);
  return handles;
}
}  // namespace

TEST(DisplayList, TheDisplayManagerReportsItsScreensAndTheNextFrameFiresTheUpdate) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    ASSERT_TRUE(appReady);
    EXPECT_EQ(Handles(), std::vector<void*>{&Screen::Main()}) << "reported at start-up";
    EXPECT_EQ(static_cast<Display*>(Display::Main)->nativeDisplay, &Screen::Main());
    app->Repaint();

    int updates = 0;
    Display::DisplaysUpdated =
        System::MakeCallableDelegate<Display::DisplaysUpdatedCallback>([&updates] { ++updates; });
    Screen external(Size{320, 240}, 1);
    Screen::Connect(&external);
    EXPECT_EQ(Handles(), (std::vector<void*>{&Screen::Main(), &external})) << "rebuilt at once";
    EXPECT_EQ(updates, 0) << "the notice waits for the frame";
    app->Repaint();
    EXPECT_EQ(updates, 1);
    app->Repaint();
    EXPECT_EQ(updates, 1) << "once per change";

    Screen::Disconnect(&external);
    EXPECT_EQ(Handles(), std::vector<void*>{&Screen::Main()});
    app->Repaint();
    EXPECT_EQ(updates, 2);
    Display::DisplaysUpdated = nullptr;
    EndApp(app, data);
  });
}
