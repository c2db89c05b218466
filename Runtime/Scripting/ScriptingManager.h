#pragma once
// The scripting manager (AssemblyManager, class 116, manager slot 5): the game's assemblies,
// the set of its script assets, the managed class standing for each native class, and the
// shared per-class script caches. Loaded with the global managers; once read it opens the
// assemblies, hooks the unhandled-exception catcher and builds its class tables.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingLookup.h"

struct GameScriptCache;
class GameScript;

/// Pseudo class ids of managed types that appear in engine message signatures.
enum : int32_t {
  kScriptingInt32ClassID = 100000,
  kScriptingBooleanClassID = 100001,
  kScriptingSingleClassID = 100002,
  kScriptingCollisionClassID = 100004,
  kScriptingCollision2DClassID = 100007,
};

class AssemblyManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(AssemblyManager, GlobalGameManager)

 public:
  AssemblyManager(MemoryLabel label, ObjectCreationMode mode);
  ~AssemblyManager() override;

  /// Opens the assemblies, registers the unhandled-exception catcher, fills the common
  /// classes, rebuilds the class tables and installs the log stack-trace hook.
  void OnLoadComplete(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- assemblies --------------------------------------------------------------------------------
  /// Opens every named assembly; the image list stays parallel to the names (null for an
  /// empty name or one that failed to open). Also the class search's image list.
  void LoadAssemblies();
  void SetAssemblyNames(const std::vector<AlignedString>& names) { m_AssemblyNames = names; }
  const std::vector<AlignedString>& GetAssemblyNames() const { return m_AssemblyNames; }
  int32_t IndexOfAssemblyImage(ScriptingImagePtr image) const;
  ScriptingImagePtr GetAssemblyImage(int32_t index) const { return m_Images[size_t(index)]; }

  // --- classes -----------------------------------------------------------------------------------
  ScriptingClassPtr FindClass(const char* assemblyName, const char* nameSpace, const char* className) const;
  /// One managed class per native class id (nearest base's where a class has none).
  void RebuildManagedClassTable();
  ScriptingClassPtr GetClassForClassID(int32_t classID) const;
  /// The native class id a managed class stands for (pseudo ids for the message value
  /// types), or -1.
  int32_t ClassIDForClass(ScriptingClassPtr klass) const;
  ScriptingObjectPtr NewObjectOfClass(ScriptingClassPtr klass) const;
  const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
  /// Fills the common classes (done at load; run-time managers do it when made).
  void InitializeCommonClasses();
  /// Always false; nothing in this player asks.
  bool ReportsFalse() const { return false; }

  // --- script caches -----------------------------------------------------------------------------
  GameScriptCache* FindScriptCache(uint32_t hash) const;
  /// The map takes the cache under its hash unless a live entry is there already.
  void RegisterScriptCache(GameScriptCache* cache);
  /// Erases and releases the entry when only the map's reference is left.
  void ReleaseScriptCache(uint32_t hash);

  // --- scripts -----------------------------------------------------------------------------------
  void RegisterScript(const GameScript& script);
  /// The first script (ascending instance id) of the class; ids of destroyed scripts are
  /// dropped on the way.
  GameScript* FindScriptForClass(ScriptingClassPtr klass);
  GameScript* FindScriptByClassName(const char* className);
  const std::set<int32_t>& GetScriptIDs() const { return m_Scripts; }

 private:
  void AddClassIDPair(ScriptingClassPtr klass, int32_t classID);
  template <class Match>
  GameScript* FindScript(Match match);

  std::set<int32_t> m_Scripts;
  CommonScriptingClasses m_CommonClasses;
  std::vector<std::pair<ScriptingClassPtr, int32_t>> m_ClassPairs;
  std::map<uint32_t, GameScriptCache*> m_ScriptCaches;
  std::vector<AlignedString> m_AssemblyNames;
  std::vector<ScriptingImagePtr> m_Images;
  bool m_InstalledLogHook = false;
};

/// The one scripting manager; the rest of the engine names it by its role.
using ScriptingManager = AssemblyManager;

/// The manager in slot 5, or null.
AssemblyManager* FindAssemblyManager();
/// The manager in slot 5; while the slot is empty (tools and tests) a run-time manager with
/// no assemblies is made and put there.
ScriptingManager& GetScriptingManager();
inline AssemblyManager& GetAssemblyManager() { return GetScriptingManager(); }
