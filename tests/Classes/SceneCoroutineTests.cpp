// The built-in scene's coroutine during play: a C++ coroutine body whose frame alone holds a
// managed string keeps it through full collections between its steps.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

TEST(SceneCoroutine, ACoroutineBodyKeepsItsFrameThroughCollectionsBetweenFrames) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    LogCapture log;
    StartApp(app, data);
    ASSERT_TRUE(appReady);
    // Step 0 ran in Start; before each later frame the heap is collected and refilled with
    // strings of the route's size, so that a route the collector did not see in the frame would
    // be overwritten (a stale copy on the stack may keep it through the first collections).
    for (int frame = 0; frame < 3; ++frame) {
      RuntimeApi::GcCollect();
      for (int i = 0; i < 100000; ++i) MakeManagedString("overwritten overwritten!");
      app->Repaint();
    }
    for (const char* step :
         {"Patrol step 0 along north gate, ridge, river", "Patrol step 1 along north gate, ridge, river",
          "Patrol step 2 along north gate, ridge, river"})
      EXPECT_NE(log.Text().find(step), std::string::npos) << step << "\n" << log.Text();
    EndApp(app, data);
  });
}
