#pragma once
// The world of a GUI test with script behaviours: the scripting classes and the object model
// set up, the IMGUI module made and the input queue empty; all of it undone afterwards.
#include <gtest/gtest.h>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/GameBehaviour.h"

class GUIWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    CreateIMGUIModule();
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    GetInputEventQueue()->Clear();
    DestroyIMGUIModule();
    CleanupObjectModel();
  }
};
