/*
 * Ties a script asset's stored class, namespace and assembly names to a managed class and its
 * shared cache. The names come from Transfer or from Init; ResolveClass then looks the class up by
 * them and RebuildCache swaps the held cache. While m_ScriptCache is set the asset owns one
 * reference to it, given back in RebuildCache, OnBeforeDestroy or the destructor.
 */
#include "Runtime/Scripting/GameScript.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialization/Hash128Transfer.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
constexpr TransferMetaFlags kScriptFieldMeta = 0x10;
constexpr int32_t kLoadModeDeferResolve = 2;
}  // namespace

GameScript::GameScript(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

GameScript::~GameScript() {
  // OnBeforeDestroy nulls the pointer after its own Release, so the reference is not dropped
  // twice.
  if (m_ScriptCache) m_ScriptCache->Release();
}

void GameScript::OnBeforeDestroy() {
  if (m_ScriptCache) {
    m_ScriptCache->Release();
    m_ScriptCache = nullptr;
  }
  Super::OnBeforeDestroy();
}

void GameScript::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Mode 4 resolves at once; mode 2 or 6 leaves it to a later call such as CompleteLoadedData.
  if (!(mode & kLoadModeDeferResolve)) ResolveClass();
}

void GameScript::CompleteLoadedData() { ResolveClass(); }

CoreString GameScript::GetScriptFullClassName() const {
  if (m_Namespace.empty()) return m_ClassName;
  CoreString name = m_Namespace;
  name += ".";
  name += m_ClassName;
  return name;
}

ScriptingClassPtr GameScript::GetManagedClass() const { return m_ScriptCache ? m_ScriptCache->scriptClass : nullptr; }

int32_t GameScript::GetScriptTypeStatus() const {
  return m_ScriptCache ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

void GameScript::ResolveClass() {
  // A null class is passed on too: the script then holds the record of a missing class, with
  // status -7, while having no cache gives -1.
  ScriptingClassPtr klass =
      GetScriptingManager().FindClass(m_AssemblyName.c_str(), m_Namespace.c_str(), GetScriptClassName());
  RebuildCache(klass);
}

void GameScript::RebuildCache(ScriptingClassPtr klass) {
  // If this script was the last user, this frees the record and the next step builds a new one,
  // even for the same class. The old pointer must not be used in between.
  if (m_ScriptCache) m_ScriptCache->Release();
  m_ScriptCache = GetOrCreateScriptCache(klass, this);
  m_ScriptCache->Retain();
}

void GameScript::Init(const CoreString& text, const char* className, const char* nameSpace, const char* assemblyName,
                      bool isEditorScript) {
  SetScriptText(text);
  m_ClassName = className ? className : "";
  m_Namespace = nameSpace ? nameSpace : "";
  m_AssemblyName = assemblyName ? assemblyName : "";
  m_IsEditorScript = isEditorScript;
  m_PropertiesHash = Hash128();
  // Done last, when the names are in place. Init does not resolve the class, so m_ScriptCache is
  // unchanged until ResolveClass runs.
  GetScriptingManager().RegisterScript(*this);
}

void GameScript::InitFromClass(ScriptingClassPtr klass) {
  CoreString image = ScriptingClass::GetImageName(klass);
  // The image's own name carries its extension already; the stored name always ends in ".dll".
  if (image.size() > 4 && image.ends_with(".dll")) image = image.substr(0, image.size() - 4);
  Init(CoreString(), ScriptingClass::GetName(klass), ScriptingClass::GetNamespace(klass),
       AddFileExtension(image, "dll").c_str(), false);
}

template <class TransferFunction>
void GameScript::Transfer(TransferFunction& transfer) {
  // The text part of a script is not stored: the named part, then the script's own fields.
  NamedObject::Transfer(transfer);
  transfer.SetVersion(4);
  transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldMeta);
  transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldMeta);
  // The strings vary in length, so each is followed by Align before the next field.
  transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldMeta);
  transfer.Align();
  transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldMeta);
  transfer.Align();
  transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldMeta);
  transfer.Align();
  transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaReferenceField);
  if constexpr (TransferFunction::IsSafeRead()) {
    // Data of version 1 or older names its assembly by an identifier. Two special values set both
    // assembly and namespace; another value such as "Foo" becomes "Assembly - Foo.dll" and keeps
    // the namespace already read.
    if (transfer.VersionAtMost(1)) {
      CoreString identifier;
      transfer.Transfer(identifier, "m_AssemblyIdentifier");
      if (identifier == "Velto Engine Special") {
        m_AssemblyName = "VeltoEngine.dll";
        m_Namespace = "VeltoEngine";
      } else if (identifier == "Velto Editor Special") {
        m_AssemblyName = "VeltoEditor.dll";
        m_Namespace = "VeltoEditor";
      } else {
        m_AssemblyName = "Assembly - ";
        m_AssemblyName += identifier;
        m_AssemblyName += ".dll";
      }
    }
  }
}

GameScript* CreateGameScript(ScriptingClassPtr klass) {
  if (!klass) return nullptr;
  Object* object = CreateObjectFromClassID(kGameScriptClassID, 0, kMemBaseObject, kCreateObjectDefault);
  GameScript* script = static_cast<GameScript*>(object);
  script->ResetToDefaults();
  // The names must be set before OnLoadComplete, because resolving searches by them and not by
  // klass. Mode 4 lacks the bit of value 2, so the class resolves within this call.
  script->InitFromClass(klass);
  script->OnLoadComplete(4);
  return script;
}

GameScript* ToGameScript(Object* object) { return dynamic_object_cast<GameScript>(object); }

VELTO_INSTANTIATE_TRANSFER(GameScript)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GameScript)
