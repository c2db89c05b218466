#pragma once
// The drawing tests' fixture: the widget fixture plus the game clock, play mode as in the
// player, and a shader lookup that names the widget shaders and their clipping variants; with
// helpers for panels, texture widgets and one frame of the panels' update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIDrawCall.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {

class DrawingTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    m_WasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    m_Time = InstallManager<TimeManager>(kTimeManagerSlot);
    m_Mapper = InstallManager<ScriptMapper>(kScriptMapperSlot);
    const std::string base = Tarq::Texts::kDefaultWidgetShader, texture = Tarq::Texts::kTextureWidgetShader;
    const std::string hidden = Tarq::Texts::kHiddenShaderPrefix;
    for (const std::string& name : {base, texture, std::string("Test/Other")}) {
      AddShader(name);
      for (int i = 1; i <= 4; ++i) AddShader(hidden + name + " " + std::to_string(i));
      AddShader(hidden + name + Tarq::Texts::kTextureClipSuffix);
    }
    Tarq::UIPanel::get_list()->Clear();
    Tarq::UIPanel::set_lastUpdateFrame(-1);
    Tarq::UIDrawCall::get_activeList()->Clear();
    Tarq::UIDrawCall::get_inactiveList()->Clear();
  }
  void TearDown() override {
    Tarq::UIDrawCall::ReleaseEverything();
    Tarq::UIPanel::get_list()->Clear();
    Tarq::UIPanel::set_lastUpdateFrame(-1);
    SetPlayModeActive(m_WasPlaying);
    WidgetToolkitTest::TearDown();
  }
  void AddShader(const std::string& name) {
    const std::string text = "Shader \"" + name +
                             "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
                             "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(text.c_str(), text.size());
    shader->SetName(name.c_str());
    m_Mapper->AddShader(shader->GetInstanceID(), name.c_str());
  }
  static VeltoEngine::Shader* FindShader(const std::string& name) { return VeltoEngine::Shader::Find(S(name.c_str())); }
  /// A started panel on a new object (under `parent` when given).
  Tarq::UIPanel* NewPanel(const char* name, VeltoEngine::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S(name));
    if (parent) object->get_transform()->SetParent(parent, false);
    auto* panel = object->AddComponentGeneric<Tarq::UIPanel>();
    panel->Start();
    return panel;
  }
  /// A started texture widget of `w` x `h` under `parent`, drawing `texture`.
  Tarq::UITexture* NewTexture(VeltoEngine::Transform* parent, VeltoEngine::Texture* texture, int32_t depth = 0,
                              int32_t w = 100, int32_t h = 100) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S("Texture"));
    object->get_transform()->SetParent(parent, false);
    auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
    widget->texture = texture;
    widget->depth = depth;
    widget->SetDimensions(w, h);
    widget->Start();
    return widget;
  }
  VeltoEngine::Texture2D* NewTexture2D(int32_t w, int32_t h) { return RuntimeApi::New<VeltoEngine::Texture2D>(w, h); }
  VeltoEngine::Material* NewMaterial() {
    return RuntimeApi::New<VeltoEngine::Material>(FindShader(Tarq::Texts::kTextureWidgetShader));
  }
  /// The next frame: the clock advances and the panels update.
  void Frame() {
    m_Time->Update();
    Tarq::UIPanel::UpdateAll();
  }
  TimeManager* m_Time = nullptr;
  ScriptMapper* m_Mapper = nullptr;
  bool m_WasPlaying = false;
};

}  // namespace widget_toolkit_tests
