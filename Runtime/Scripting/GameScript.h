#pragma once
// The asset naming one managed script class (class 115): class name, namespace, assembly and
// execution order. On load it resolves its class and holds the class's shared script cache;
// behaviours refer to it, and the scripting manager keeps the set of all scripts.

#include <cstdint>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Objects/TextAsset.h"

struct GameScriptCache;

class GameScript : public TextAsset {
  VELTO_DECLARE_OBJECT_CLASS(GameScript, TextAsset)

 public:
  GameScript(MemoryLabel label, ObjectCreationMode mode);
  ~GameScript() override;

  void OnBeforeDestroy() override;
  /// The text part, then the class resolves unless the mode has bit 1 (value 2).
  void OnLoadComplete(int32_t mode) override;
  void CompleteLoadedData() override;
  bool SkipInUnusedAssetScan() const override { return true; }
  const char* GetScriptClassName() const override { return m_ClassName.c_str(); }

  const char* GetClassName() const { return m_ClassName.c_str(); }
  const CoreString& GetNamespace() const { return m_Namespace; }
  const CoreString& GetAssemblyName() const { return m_AssemblyName; }
  /// "Namespace.Class", or the class name alone for an empty namespace.
  CoreString GetScriptFullClassName() const;
  int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
  void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }

  ScriptingClassPtr GetManagedClass() const;
  /// The cache's script kind; -1 without cache.
  int32_t GetScriptTypeStatus() const;
  GameScriptCache* GetScriptCache() const { return m_ScriptCache; }

  /// Finds the class by assembly, namespace and name and takes its cache.
  void ResolveClass();
  /// Releases the held cache and retains the class's.
  void RebuildCache(ScriptingClassPtr klass);
  /// Sets the text and names and enters the scripting manager's set.
  void Init(const CoreString& text, const char* className, const char* nameSpace, const char* assemblyName,
            bool isEditorScript);
  /// Init from a managed class: its name, namespace and "image.dll".
  void InitFromClass(ScriptingClassPtr klass);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  int32_t m_ExecutionOrder = 0;
  Hash128 m_PropertiesHash;
  GameScriptCache* m_ScriptCache = nullptr;
  CoreString m_ClassName;
  CoreString m_Namespace;
  CoreString m_AssemblyName;
  bool m_IsEditorScript = false;
};

/// A new script object for the class, resolved (null for a null class).
GameScript* CreateGameScript(ScriptingClassPtr klass);
/// The object when it is a script (class 115 or derived), else null.
GameScript* ToGameScript(Object* object);
