#pragma once
// The script behaviour (class 114): a behaviour whose serialized fields, after its own, are
// those of one managed instance of its script's class. The instance is the behaviour's cached
// managed object; its fields are written, read and described by the command lists of the
// script's class (Runtime/Scripting/Serialization).

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptTransferCacheRecord;

inline constexpr char kGameScriptPPtrTypeName[] = "PPtr<GameScript>";

class GameBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(GameBehaviour, Behaviour)

 public:
  GameBehaviour(MemoryLabel label, ObjectCreationMode mode);
  ~GameBehaviour() override;

  /// Layouts differ per script class, so copies compare type trees first.
  bool NeedsTypeTreeComparison(const Object& other) const override;
  void AddToManager() override {}
  void RemoveFromManager() override {}

  /// Gives the behaviour a new default-constructed instance of the class (none for null).
  void SetScriptClass(ScriptingClassPtr klass);
  /// Takes an existing instance (of a class derived from VeltoEngine.Object) as its own.
  void SetInstance(ScriptingObjectPtr instance);
  ScriptingObjectPtr GetInstance() const;
  ScriptingClassPtr GetScriptClass() const { return m_Class; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  PPtrByClassID<115, kGameScriptPPtrTypeName> m_Script;
  CoreString m_Name;

 private:
  ScriptingClassPtr m_Class = nullptr;
  ScriptTransferCacheRecord* m_TransferCache = nullptr;
};

/// Adds the class's implementation to the registry (before the registry is set up) and lets
/// type trees of script behaviours take the managed instance as their secondary block.
void RegisterScriptingClasses();
