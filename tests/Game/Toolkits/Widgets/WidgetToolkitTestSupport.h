#pragma once
// The widget toolkit's test fixture: a fresh object model per case with the scripting runtime
// up, and a screen of a chosen size and density.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Player/ScreenManager.h"
#include "tests/Managed/Engine/BindingTestSupport.h"

namespace widget_toolkit_tests {

inline ManagedString* S(const char* text) { return MakeManagedString(text); }

/// A screen whose size and density the test sets.
class TestScreen : public ScreenManager {
 public:
  static inline int32_t width = 1024, height = 768;
  static inline float dpi = 0.0f;
  // The cursor state the last calls left.
  static inline bool cursorVisible = true;
  static inline int32_t cursorLock = 0;
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
  float GetDPI() const override { return dpi; }
  void SetCursorVisible(bool visible) override { cursorVisible = visible; }
  void SetCursorLockState(int32_t state) override { cursorLock = state; }
};

class WidgetToolkitTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    SetScreenManagerFactory([]() -> ScreenManager* { return new TestScreen(); });
    CreateScreenManager();
  }
  void TearDown() override {
    ReleaseScreenManager();
    SetScreenManagerFactory(nullptr);
    TestScreen::width = 1024;
    TestScreen::height = 768;
    TestScreen::dpi = 0.0f;
    TestScreen::cursorVisible = true;
    TestScreen::cursorLock = 0;
    BindingTest::TearDown();
  }
  static std::string Text(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }
};

}  // namespace widget_toolkit_tests
