#pragma once
// Minimal shaders (a "_MainTex" property and one pass) made under given names and added to a
// fresh script mapper, so that the code under measure finds them by name as in the player's data.
#include <string>
#include <vector>

#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"

inline void InstallNamedBenchShaders(const std::vector<std::string>& names) {
  auto* mapper = static_cast<ScriptMapper*>(
      CreateObjectFromClassID(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  mapper->ResetToDefaults();
  SetManagerInSlot(kScriptMapperSlot, mapper);
  for (const std::string& name : names) {
    const std::string text = "Shader \"" + name +
                             "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
                             "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(text.c_str(), text.size());
    shader->SetName(name.c_str());
    mapper->AddShader(shader->GetInstanceID(), name.c_str());
  }
}
