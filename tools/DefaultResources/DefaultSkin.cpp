#include "tools/DefaultResources/DefaultSkin.h"

#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace default_resources {

namespace {

/// Opens the engine's assembly in a run-time scripting manager, so that its classes resolve
/// (the skin's class among them); the manager stays until the object model is cleaned up.
bool OpenEngineAssembly() {
  if (GetManagerBySlot(kAssemblyManagerSlot)) return true;
  auto* manager = static_cast<AssemblyManager*>(
      CreateObjectFromClassID(kAssemblyManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!manager) return false;
  manager->ResetToDefaults();
  manager->SetAssemblyNames({AlignedString("VeltoEngine.dll")});
  manager->LoadAssemblies();
  manager->InitializeCommonClasses();
  manager->RebuildManagedClassTable();
  SetManagerInSlot(kAssemblyManagerSlot, manager);
  return true;
}

int32_t SlotIndex(const std::string& name) {
  constexpr int32_t kSkinSlotCount = 20;
  for (int32_t i = 0; i < kSkinSlotCount; ++i)
    if (name == VeltoEngine::GUISkin::SlotName(i)) return i;
  return -1;
}

}  // namespace

bool MakeDefaultSkin(const std::string& sourceFile, DefaultSkinAssets& out, std::string& error) {
  if (!ReadDefaultSkinSource(sourceFile, out.source, error)) return false;
  if (!OpenEngineAssembly()) {
    error = "the engine's assembly cannot be opened";
    return false;
  }
  const ScriptingClassPtr klass = ClassOf<VeltoEngine::GUISkin>();
  out.script = CreateGameScript(klass);
  if (!out.script) {
    error = "the GUISkin class is missing";
    return false;
  }
  out.script->SetName("GUISkin");
  // Made as a scriptable object (its record first, then the managed skin, which its constructor
  // fills before it is enabled); the skin behaviour is then bound to the script above.
  auto* skin = VeltoEngine::ScriptableObject::CreateInstanceGeneric<VeltoEngine::GUISkin>();
  auto* behaviour = skin ? static_cast<GameBehaviour*>(ScriptingObject::GetCachedNativePtr(skin)) : nullptr;
  if (!behaviour) {
    error = "the skin has no script object";
    return false;
  }
  out.skin = behaviour;
  if (behaviour->GetGameScript() != out.script) behaviour->SetScript(out.script->GetInstanceID(), skin);
  behaviour->SetName("GameSkin/GameSkin.guiskin");
  for (const auto& record : out.source.styles) {
    const int32_t slot = SlotIndex(record->name);
    if (slot < 0) {
      error = sourceFile + ": no built-in style slot '" + record->name + "'";
      return false;
    }
    auto* style = RuntimeApi::New<VeltoEngine::GUIStyle>();
    *style->nativeStyle = *record;
    skin->Slot(slot) = style;
  }
  // Names the built-in styles after their slots and fills any the source leaves out.
  skin->RebuildStyleTable();
  return true;
}

void DestroyDefaultSkin(DefaultSkinAssets& assets) {
  if (assets.skin) DestroyObject(assets.skin);
  if (assets.script) DestroyObject(assets.script);
  DestroyDefaultSkinTextures(assets.source);
  assets.skin = nullptr;
  assets.script = nullptr;
  // The style table made the shared error style; collected here, it frees its native record.
  VeltoEngine::GUISkin::errorStyle = nullptr;
  RuntimeApi::GcCollect();
  RuntimeApi::RunPendingFinalizers();
}

}  // namespace default_resources
