// ImagePopup: the layout of an image on a screen (the numbers worked by hand), showing, and the
// hide task that stops the drawing 0.5 s after the slide-out starts.
#include <gtest/gtest.h>

#include "Game/Services/ImagePopup.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/YieldDirective.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace {
using namespace game_services_tests;
using Game::ImagePopup;
namespace VE = VeltoEngine;

class ImagePopupTest : public GameServicesTest {
 protected:
  // The popup is added to a new object for each test and nothing is downloaded for it. Layout and
  // sliding are therefore tested through LayOut with plain sizes, without a texture.
  void SetUp() override {
    GameServicesTest::SetUp();
    auto* object = RuntimeApi::New<VE::GameObject>(S("Promotion"));
    m_Popup = object->AddComponentGeneric<ImagePopup>();
    ASSERT_TRUE(VE::Object::ImplicitToBool(m_Popup));
  }
  ImagePopup* m_Popup = nullptr;
};

TEST_F(ImagePopupTest, TheImageIsScaledToTheTighterSideCentredWhenShownAndBelowTheScreenWhenHidden) {
  // The image may take 95 % of each screen side, here 950 x 760, and the smaller ratio wins. For
  // 100 x 400 that is min(9.5, 1.9) = 1.9, so the window is 190 x 760. The shown corner is half of
  // what is left: (1000 - 190) / 2 = 405 and (800 - 760) / 2 = 20. The hidden y is 830 in each
  // row, 30 below the screen's height, whatever the image's size.
  struct Case {
    float imageWidth, imageHeight, screenWidth, screenHeight;
    float windowWidth, windowHeight, shownX, shownY, hiddenY;
  };
  // 200 x 100 on 1000 x 800: min(950 / 200, 760 / 100) = 4.75. 2000 x 2000: min(0.475, 0.38).
  const Case cases[] = {
      {200, 100, 1000, 800, 950, 475, 25, 162.5f, 830},
      {2000, 2000, 1000, 800, 760, 760, 120, 20, 830},
      {100, 400, 1000, 800, 190, 760, 405, 20, 830},
  };
  // One popup goes through all rows, so LayOut must work out its fields anew and must not scale
  // from the rectangle left by the row before.
  for (const Case& c : cases) {
    m_Popup->LayOut(c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight);
    const char* at = "case";
    EXPECT_FLOAT_EQ(m_Popup->windowRect.width, c.windowWidth) << at << c.imageWidth;
    EXPECT_FLOAT_EQ(m_Popup->windowRect.height, c.windowHeight) << at << c.imageWidth;
    EXPECT_FLOAT_EQ(m_Popup->imageRect.width, c.windowWidth);
    EXPECT_FLOAT_EQ(m_Popup->imageRect.height, c.windowHeight);
    EXPECT_FLOAT_EQ(m_Popup->shownPosition.x, c.shownX);
    EXPECT_FLOAT_EQ(m_Popup->shownPosition.y, c.shownY);
    EXPECT_FLOAT_EQ(m_Popup->hiddenPosition.x, c.shownX);
    EXPECT_FLOAT_EQ(m_Popup->hiddenPosition.y, c.hiddenY);
    // The window is placed at the hidden corner while the target is the shown one. That gap is the
    // slide-in; x is the same at both ends, so the movement is vertical.
    EXPECT_FLOAT_EQ(m_Popup->windowRect.x, c.shownX) << "starts hidden";
    EXPECT_FLOAT_EQ(m_Popup->windowRect.y, c.hiddenY) << "starts hidden";
    EXPECT_FLOAT_EQ(m_Popup->targetPosition.y, c.shownY) << "heads for the centre";
    EXPECT_FLOAT_EQ(m_Popup->screenRect.width, c.screenWidth);
    EXPECT_TRUE(m_Popup->visible);
  }
}

TEST_F(ImagePopupTest, HidingSlidesOutAndStopsDrawingHalfASecondLaterAndShowSlidesBackIn) {
  m_Popup->LayOut(200, 100, 1000, 800);
  System::Collections::IEnumerator* hide = m_Popup->HideAfterSlide();
  // The iterator is driven by hand, so the test does not wait in real time. The first MoveNext
  // runs up to the wait and the second runs the rest, which is where drawing stops.
  ASSERT_TRUE(hide->MoveNext());
  auto* wait = ManagedCast<VE::WaitForSeconds>(hide->get_Current());
  ASSERT_NE(wait, nullptr);
  EXPECT_FLOAT_EQ(wait->seconds, 0.5f);
  EXPECT_TRUE(m_Popup->visible) << "still drawn while sliding out";
  EXPECT_FALSE(hide->MoveNext());
  EXPECT_FALSE(m_Popup->visible);

  // Hide changes the target at once. Show then has to restore both the target and the visible
  // flag, because the finished hide task above left the flag false.
  m_Popup->Hide();
  EXPECT_FLOAT_EQ(m_Popup->targetPosition.y, 830.0f);
  m_Popup->Show();
  EXPECT_FLOAT_EQ(m_Popup->targetPosition.y, 162.5f);
  EXPECT_TRUE(m_Popup->visible);
  EXPECT_FALSE(m_Popup->HasImage()) << "no download yet";
}
}  // namespace
