#pragma once
// One node of a playable graph: ordered inputs (weighted connections from other playables) and
// ordered outputs (connections to the playables or the player that consume it), a play state, and
// for playables made by scripts the managed object whose "PrepareFrame", "ProcessFrame",
// "OnSetTime" and "OnSetPlayState" it calls. Connection arrays live in pooled nodes of five size
// classes, each with a lock-free free stack. Connections, script calls and the method cache are
// main-thread work; the prepare walk of graphs without script methods also runs on the director's
// workers.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/TaggedPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class DirectorPlayer;
class LockFreeStack;
class Playable;
struct DirectorFrameState;

/// The output word that stands for a player: never dereferenced.
inline Playable* const kPlayablePlayerMarker = reinterpret_cast<Playable*>(uintptr_t(2));
/// Neither empty nor the player marker.
inline bool IsRealPlayable(const Playable* p) { return p != nullptr && p != kPlayablePlayerMarker; }

/// The play state that counts as playing (the initial one).
constexpr int32_t kPlayStatePlaying = 1;

struct PlayableConnection {
  float weight;
  Playable* playable;
};

/// The connection arrays of one playable; a node of class c holds 4 << c entries when made.
struct PlayableNode : LockFreeNode {
  dynamic_array<PlayableConnection> inputs;
  dynamic_array<PlayableConnection> outputs;
  int32_t sizeClass = 0;
  PlayableNode();
};

constexpr int32_t kPlayableNodeClasses = 5;

/// The pool of connection arrays: one free stack per size class, counters updated atomically,
/// nodes from any thread; refilled on the main thread at frame start.
namespace PlayableNodePool {
/// Makes the five free stacks (counters zero, growth ratio 1); nothing when they exist.
void Create();
/// Frees every pooled node and the stacks.
void Destroy();
bool Exists();
/// A node of the class with both arrays empty.
PlayableNode* Acquire(int32_t sizeClass);
void Release(PlayableNode* node);
/// A node with room for more connections: the next class's (the arrays copied, the old node
/// released) or, for the last class, the same node with both capacities doubled.
PlayableNode* Grow(PlayableNode* node);
/// For each class that ran dry since the last refill, as many new nodes as it made in all.
void Refill();
int32_t GetTotal(int32_t sizeClass);
int32_t GetInUse(int32_t sizeClass);
bool GetRefillNeeded();
}  // namespace PlayableNodePool

/// The 32-byte frame information the script methods receive by value.
struct PlayableFrameInfo {
  uint32_t updateId;
  uint32_t unused0;
  double time;
  double previousTime;
  float timeScale;
  uint32_t unused1;
};
static_assert(sizeof(PlayableFrameInfo) == 32);

class Playable {
 public:
  /// An engine playable (the animator's): no managed object, never in the director's live list.
  Playable();
  /// A playable for a script's managed object: kept by a strong handle, its class's script
  /// methods cached, queued as new with the director. Null behaves as the engine form.
  explicit Playable(ScriptingObjectPtr managed);
  /// A playable of a new managed object of the class (null: the engine form).
  explicit Playable(ScriptingClassPtr klass);
  virtual ~Playable();
  Playable(const Playable&) = delete;
  /// The engine playable of a managed one (label Director): its pointer is stored in the
  /// managed object's first field, where the director clears it on release.
  static Playable* CreateForManaged(ScriptingObjectPtr managed);
  Playable& operator=(const Playable&) = delete;

  /// True when no script method can be called, so a worker may visit the node.
  virtual bool CanRunInJob() const { return m_ScriptMethodIndex == -1; }
  virtual void PrepareFrame(const DirectorFrameState& state);
  virtual void SetTime(double time);
  virtual double GetTime() const { return 0.0; }
  virtual void SetPlayState(int32_t state);
  virtual int32_t GetPlayState() const { return m_PlayState; }
  /// Calls the same on every input that holds a playable.
  virtual void ForwardToInputs(void* first, void* second);
  virtual void ProcessFrame(int32_t port, const DirectorFrameState& state, DirectorPlayer* player, void* reserved);
  /// Frees the handle of the managed object, if any.
  virtual void ReleaseScriptingObject();
  virtual bool SetInputConnection(Playable* source, int32_t index);
  virtual bool SetOutputConnection(Playable* target, int32_t index);

  /// The target's input and the source's output; false when either half refuses (the input
  /// already set stays). A connection that would close a cycle is refused with an error.
  static bool Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
  static void DisconnectInput(Playable* playable, int32_t index);
  /// Disconnects every input and takes a fresh node (no inputs, no outputs); consumers that
  /// had the playable as an input lose it.
  static void ClearInputs(Playable* playable);
  static void SetInputWeight(Playable* playable, int32_t index, float weight);
  /// The weight, or -1 outside the inputs.
  static float GetInputWeight(const Playable* playable, int32_t index);

  int32_t GetInputCount() const { return int32_t(m_Node->inputs.size()); }
  int32_t GetOutputCount() const { return int32_t(m_Node->outputs.size()); }
  /// The playable word of a slot (0, the marker or a playable); null outside the array.
  Playable* GetInput(int32_t index) const;
  Playable* GetOutput(int32_t index) const;
  const PlayableNode& GetNode() const { return *m_Node; }
  ScriptingObjectPtr GetManagedObject() const { return m_Managed; }
  /// Forgets the managed object (the director does this before the release is applied).
  void ClearManagedObject() { m_Managed = nullptr; }
  int16_t GetScriptMethodIndex() const { return m_ScriptMethodIndex; }
  uint32_t GetGCHandle() const { return m_GCHandle; }
  /// Empties every slot of its neighbours that points at this playable (consumers' inputs,
  /// inputs' outputs); the destructor does this, so nothing points at a destroyed playable.
  void DetachFromNeighbours();

 private:
  void InitForManaged(ScriptingObjectPtr managed, ScriptingClassPtr klass);
  /// Whether `target` is this playable or reachable from its inputs.
  bool FeedsFrom(const Playable* target) const;

  ScriptingObjectPtr m_Managed = nullptr;
  PlayableNode* m_Node = nullptr;
  int32_t m_PlayState = kPlayStatePlaying;
  int16_t m_ScriptMethodIndex = -1;
  uint32_t m_GCHandle = 0;
};

/// The managed object of a playable word; null for 0, the marker, or none.
namespace PlayableHandle {
ScriptingObjectPtr GetPlayable(const Playable* playable);
/// Hands the playable to the director's release queue.
void Release(Playable* playable);
}  // namespace PlayableHandle

/// The walk's state: prepare mode visits playing inputs even at weight 0, process mode only
/// positive weights.
struct PlayableGraphVisitor {
  enum Mode : uint8_t { kPrepare, kProcess };
  Mode mode = kPrepare;
  bool nativeOnly = true;
  bool visitPlaying = true;
  /// Set by walks on worker threads: nodes that cannot run in a job get no callback.
  bool onWorker = false;
  uint64_t topologyHash = 0;
  /// Set when the walk hit its depth or visit limit (each logged once per walk).
  bool truncated = false;
  uint32_t visits = 0;
};

/// Deepest walk and most node visits per walk: a graph beyond them is cut short with an error.
constexpr int32_t kPlayableWalkDepthLimit = 256;
constexpr uint32_t kPlayableWalkVisitLimit = 1u << 20;

/// Walks from the root (weight 1): the topology hash over every visited input slot, the
/// native-only flag, and PrepareFrame or ProcessFrame on nodes reached with a weight above 0.
void VisitPlayableGraph(PlayableGraphVisitor& visitor, const DirectorFrameState& state, Playable* root,
                        DirectorPlayer* player, int32_t port);
