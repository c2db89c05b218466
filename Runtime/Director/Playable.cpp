/*
 * Builds, edits and walks graphs of playables, whose connections live in nodes taken from a pool
 * of size classes. Connect checks for cycles, then stores a connection as two halves, a weighted
 * input on the consumer and an output on the source. VisitPlayableGraph descends from a root
 * through the inputs, multiplying weights and calling PrepareFrame or ProcessFrame, which reach
 * scripts through method records cached by the director. Destruction takes a playable out of its
 * neighbours' slots, and out of all other playables once one-sided connections have occurred.
 */
#include "Runtime/Director/Playable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

// --- node pool -----------------------------------------------------------------------------------

PlayableNode::PlayableNode() : inputs(kMemDirector), outputs(kMemDirector) {}

namespace {

// Each size class has its own free list and counters: total counts the nodes that exist, inUse
// those handed out. refillNeeded carries a miss in Acquire over to the next Refill. A non-null
// free[0] is what marks the pool as existing.
struct NodePool {
  float growthRatio = 1.0f;
  std::atomic<int32_t> refillNeeded{0};
  std::atomic<int32_t> total[kPlayableNodeClasses] = {};
  std::atomic<int32_t> inUse[kPlayableNodeClasses] = {};
  LockFreeStack* free[kPlayableNodeClasses] = {};
};
NodePool g_Pool;

// Reserves 4 << sizeClass slots on each side, so class 0 gets room for 4 connections and class 2
// for 16. The node is built in raw memory and must go back through FreeNode, which runs the
// destructor by hand.
PlayableNode* CreateNode(int32_t sizeClass) {
  auto* node = new (AllocateMemory(sizeof(PlayableNode), kMemDirector, 16, "", 0)) PlayableNode();
  node->inputs.reserve(size_t(4) << sizeClass);
  node->outputs.reserve(size_t(4) << sizeClass);
  node->sizeClass = sizeClass;
  g_Pool.total[sizeClass].fetch_add(1, std::memory_order_acq_rel);
  return node;
}

void FreeNode(PlayableNode* node) {
  node->~PlayableNode();
  FreeMemory(node, kMemDirector);
}

}  // namespace

void PlayableNodePool::Create() {
  if (Exists()) return;
  for (int32_t c = 0; c < kPlayableNodeClasses; ++c) {
    g_Pool.free[c] = LockFreeStack::Create();
    g_Pool.total[c].store(0);
    g_Pool.inUse[c].store(0);
  }
  g_Pool.growthRatio = 1.0f;
  g_Pool.refillNeeded.store(0);
}

// Frees only the nodes lying on the free lists. Nodes still held by playables survive, and Release
// frees them singly later because Exists is false by then.
void PlayableNodePool::Destroy() {
  if (!Exists()) return;
  for (int32_t c = 0; c < kPlayableNodeClasses; ++c) {
    LockFreeNode* chain = g_Pool.free[c]->PopAll();
    while (chain) {
      // The link is stored in the node itself, so it has to be read before the node is freed.
      LockFreeNode* next = chain->GetNext();
      FreeNode(static_cast<PlayableNode*>(chain));
      chain = next;
    }
    LockFreeStack::Destroy(g_Pool.free[c]);
    g_Pool.free[c] = nullptr;
  }
}

bool PlayableNodePool::Exists() { return g_Pool.free[0] != nullptr; }

PlayableNode* PlayableNodePool::Acquire(int32_t sizeClass) {
  // Without a director (engine playables made before start-up, tests) nodes come and go singly.
  PlayableNode* node = Exists() ? static_cast<PlayableNode*>(g_Pool.free[sizeClass]->Pop()) : nullptr;
  if (!node) {
    node = CreateNode(sizeClass);
    // A miss with a pool present asks for a refill. The loop ends with the flag at 1 whatever it
    // held before, since a failed exchange reloads expected.
    if (Exists()) {
      int32_t expected = g_Pool.refillNeeded.load();
      while (!g_Pool.refillNeeded.compare_exchange_weak(expected, 1)) {
      }
    }
  }
  g_Pool.inUse[sizeClass].fetch_add(1, std::memory_order_acq_rel);
  // Release pushes nodes back with their old connections still listed, so both lists are emptied
  // here before reuse.
  node->inputs.resize_uninitialized(0);
  node->outputs.resize_uninitialized(0);
  return node;
}

void PlayableNodePool::Release(PlayableNode* node) {
  if (!node) return;
  g_Pool.inUse[node->sizeClass].fetch_sub(1, std::memory_order_acq_rel);
  if (!Exists()) {
    g_Pool.total[node->sizeClass].fetch_sub(1, std::memory_order_acq_rel);
    FreeNode(node);
    return;
  }
  g_Pool.free[node->sizeClass]->Push(node);
}

// Returns the node to use from now on, and the caller must store it in place of the old one. Below
// the top class the connections move to a node of the next class, for example from room for 4 to
// room for 8; the top class doubles its capacity in place.
PlayableNode* PlayableNodePool::Grow(PlayableNode* node) {
  if (node->sizeClass >= kPlayableNodeClasses - 1) {
    node->inputs.reserve(node->inputs.capacity() * 2);
    node->outputs.reserve(node->outputs.capacity() * 2);
    return node;
  }
  PlayableNode* bigger = Acquire(node->sizeClass + 1);
  bigger->inputs.assign(node->inputs.begin(), node->inputs.end());
  bigger->outputs.assign(node->outputs.begin(), node->outputs.end());
  // Released only after both lists are copied, because another thread may take the node as soon as
  // it is on the free list.
  Release(node);
  return bigger;
}

// Adds nodes only to classes that have been used and whose free list is empty. With growthRatio
// 1.0 a class of 6 nodes gains 6 more and then totals 12.
void PlayableNodePool::Refill() {
  if (!Exists() || !g_Pool.refillNeeded.load()) return;
  for (int32_t c = 0; c < kPlayableNodeClasses; ++c) {
    const int32_t total = g_Pool.total[c].load();
    if (total < 1 || !g_Pool.free[c]->IsEmpty()) continue;
    const int32_t count = int32_t(float(total) * g_Pool.growthRatio);
    for (int32_t i = 0; i < count; ++i) g_Pool.free[c]->Push(CreateNode(c));
  }
  g_Pool.refillNeeded.store(0);
}

int32_t PlayableNodePool::GetTotal(int32_t sizeClass) { return g_Pool.total[sizeClass].load(); }
int32_t PlayableNodePool::GetInUse(int32_t sizeClass) { return g_Pool.inUse[sizeClass].load(); }
bool PlayableNodePool::GetRefillNeeded() { return g_Pool.refillNeeded.load() != 0; }

// --- the playable --------------------------------------------------------------------------------

namespace {
// Every playable, so that a destroyed one can be removed from slots that are not its neighbours':
// an input replaced by index leaves the old source's output pointing at the consumer, and a
// connection whose output half is refused leaves the consumer's input without a matching output.
// Once either happened, each destruction sweeps every playable.
std::unordered_set<Playable*>& AllPlayables() {
  static std::unordered_set<Playable*> all;
  return all;
}
bool g_OneSidedConnections = false;
// Set while Connect stores the input half, whose output half it then sets itself.
thread_local bool t_Connecting = false;
}  // namespace

// A new playable has no inputs and a single unconnected output port, which is the port 0 that
// SetOutputConnection uses by default.
Playable::Playable() {
  AllPlayables().insert(this);
  m_Node = PlayableNodePool::Acquire(0);
  m_Node->outputs.push_back({0.0f, nullptr});
}

Playable::Playable(ScriptingObjectPtr managed) : Playable() { InitForManaged(managed, nullptr); }

Playable::Playable(ScriptingClassPtr klass) : Playable() {
  if (klass) InitForManaged(ScriptingObject::New(klass), klass);
}

Playable* Playable::CreateForManaged(ScriptingObjectPtr managed) {
  auto* playable = new (AllocateMemory(sizeof(Playable), kMemDirector, 16, "", 0)) Playable(managed);
  // The native pointer goes into the first bytes after the managed object's header, so the script
  // class must keep its pointer field there.
  if (managed) *reinterpret_cast<Playable**>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize) = playable;
  return playable;
}

// The script class may be null, in which case it is read from the object. With no director yet,
// the method lookup and the queueing are both skipped, and ProcessFrame makes up for the lookup
// while the index is 0.
void Playable::InitForManaged(ScriptingObjectPtr managed, ScriptingClassPtr klass) {
  if (!managed) return;
  m_Managed = managed;
  m_GCHandle = CreateScriptingGCHandle(managed);
  DirectorManager* director = GetDirectorManager();
  if (!director) return;
  m_ScriptMethodIndex = director->CacheScriptMethods(klass ? klass : ScriptingObject::GetClass(managed));
  director->QueueNewPlayable(*this);
}

// The order matters: neighbours are detached while the node still exists, and this playable leaves
// the set before the sweep so that it does not visit itself. The node goes back to the pool last.
// The GC handle is not touched here, as that is the job of ReleaseScriptingObject.
Playable::~Playable() {
  DetachFromNeighbours();
  AllPlayables().erase(this);
  if (g_OneSidedConnections)
    for (Playable* other : AllPlayables()) {
      for (PlayableConnection& c : other->m_Node->inputs)
        if (c.playable == this) c.playable = nullptr;
      for (PlayableConnection& c : other->m_Node->outputs)
        if (c.playable == this) c.playable = nullptr;
    }
  PlayableNodePool::Release(m_Node);
  m_Node = nullptr;
}

// An index out of range gives null. A stored slot can also hold the player marker, which is no
// real object, so test the result with IsRealPlayable before using it.
Playable* Playable::GetInput(int32_t index) const {
  return index >= 0 && index < GetInputCount() ? m_Node->inputs[size_t(index)].playable : nullptr;
}
Playable* Playable::GetOutput(int32_t index) const {
  return index >= 0 && index < GetOutputCount() ? m_Node->outputs[size_t(index)].playable : nullptr;
}

namespace {

// The script method of the playable's record, or null.
ScriptingMethodPtr ScriptMethod(int16_t index, int which) {
  DirectorManager* director = GetDirectorManager();
  // Record indices start at 1, so both 0 (not looked up yet) and -1 (a class with none of the
  // methods) yield a null method.
  const ScriptingMethodPtr* methods = director && index >= 1 ? director->GetScriptMethods(index) : nullptr;
  return methods ? methods[which] : ScriptingMethodPtr{};
}

// The values index the director's method record, so their order must match the order in which the
// director fills it.
enum ScriptMethodSlot { kPrepareFrame = 0, kProcessFrame = 1, kOnSetTime = 2, kOnSetPlayState = 3 };

PlayableFrameInfo FrameInfo(const DirectorFrameState& state) {
  PlayableFrameInfo info{};
  info.updateId = state.updateId;
  info.time = state.time;
  info.previousTime = state.previousTime;
  info.timeScale = state.timeScale;
  return info;
}

// Calls a frame method with the frame's record, and the user data for the process method.
void InvokeFrameMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, const DirectorFrameState& state,
                       bool withUserData) {
  if (!method || !target) return;
  PlayableFrameInfo info = FrameInfo(state);
  ScriptingInvocation invocation(method);
  invocation.targetObject = target;
  invocation.arguments.AddValuePointer(&info);
  if (withUserData) invocation.arguments.AddObject(state.userData);
  invocation.InvokeDiscardException();
}

}  // namespace

void Playable::PrepareFrame(const DirectorFrameState& state) {
  InvokeFrameMethod(ScriptMethod(m_ScriptMethodIndex, kPrepareFrame), m_Managed, state, false);
}

void Playable::ProcessFrame(int32_t, const DirectorFrameState& state, DirectorPlayer*, void*) {
  // Index 0 means the class has not been looked up, as when the playable was made before the
  // director. A class without methods gets -1, so the lookup is not repeated every frame.
  if (m_ScriptMethodIndex == 0 && m_Managed)
    if (DirectorManager* director = GetDirectorManager())
      m_ScriptMethodIndex = director->CacheScriptMethods(ScriptingObject::GetClass(m_Managed));
  InvokeFrameMethod(ScriptMethod(m_ScriptMethodIndex, kProcessFrame), m_Managed, state, true);
}

// Calls the script first and then the inputs. A playable with no method record simply passes the
// time on, while one that has a record but no OnSetTime ends the descent here. The script receives
// the time narrowed to float.
void Playable::SetTime(double time) {
  if (m_ScriptMethodIndex >= 1) {
    ScriptingMethodPtr method = ScriptMethod(m_ScriptMethodIndex, kOnSetTime);
    if (!method) return;
    if (m_Managed) {
      ScriptingInvocation invocation(method);
      invocation.targetObject = m_Managed;
      invocation.arguments.AddFloat(float(time));
      invocation.InvokeDiscardException();
    }
  }
  // The node and its size are read again on each pass, so the loop copes with a call that makes
  // this playable switch to a bigger node.
  for (size_t i = 0; i < m_Node->inputs.size(); ++i)
    if (Playable* input = m_Node->inputs[i].playable; IsRealPlayable(input)) input->SetTime(time);
}

void Playable::SetPlayState(int32_t state) {
  // Stored before any script runs or any early return, because the prepare walk reads this state
  // to decide which inputs to enter.
  m_PlayState = state;
  if (m_ScriptMethodIndex >= 1) {
    ScriptingMethodPtr method = ScriptMethod(m_ScriptMethodIndex, kOnSetPlayState);
    if (!method) return;
    if (m_Managed) {
      ScriptingInvocation invocation(method);
      invocation.targetObject = m_Managed;
      invocation.arguments.AddEnum(state);
      invocation.InvokeDiscardException();
    }
  }
  for (size_t i = 0; i < m_Node->inputs.size(); ++i)
    if (Playable* input = m_Node->inputs[i].playable; IsRealPlayable(input)) input->SetPlayState(state);
}

void Playable::ForwardToInputs(void* first, void* second) {
  for (size_t i = 0; i < m_Node->inputs.size(); ++i)
    if (Playable* input = m_Node->inputs[i].playable; IsRealPlayable(input)) input->ForwardToInputs(first, second);
}

void Playable::ReleaseScriptingObject() {
  if (m_GCHandle) FreeScriptingGCHandle(m_GCHandle);
  m_GCHandle = 0;
}

// Index -1 appends an input with weight 1; any other index replaces the source in an existing slot
// and keeps its weight. A slot holding the player marker cannot be replaced.
bool Playable::SetInputConnection(Playable* source, int32_t index) {
  dynamic_array<PlayableConnection>& inputs = m_Node->inputs;
  // Set on its own, the input half may name a source whose output points elsewhere.
  const bool oneSided = !t_Connecting && IsRealPlayable(source) &&
                        std::none_of(source->m_Node->outputs.begin(), source->m_Node->outputs.end(),
                                     [this](const PlayableConnection& c) { return c.playable == this; });
  if (index == -1) {
    // Grows one slot early: with capacity 4, the fourth input already triggers it. Grow may hand
    // the old node back to the pool, so the push below goes through m_Node and not through the
    // inputs reference.
    if (inputs.size() + 1 >= inputs.capacity()) m_Node = PlayableNodePool::Grow(m_Node);
    m_Node->inputs.push_back({1.0f, source});
    if (oneSided) g_OneSidedConnections = true;
    return true;
  }
  if (index < 0 || index >= int32_t(inputs.size())) return false;
  Playable*& slot = inputs[size_t(index)].playable;
  if (slot == kPlayablePlayerMarker) return false;
  // The replaced source still has an output naming this playable, so later destructions need the
  // full sweep.
  if ((IsRealPlayable(slot) && slot != source) || oneSided) g_OneSidedConnections = true;
  slot = source;
  return true;
}

bool Playable::SetOutputConnection(Playable* target, int32_t index) {
  // Index -1 means port 0. Ports are not created here, and a port that already feeds a real
  // playable is refused even for the same target, whereas an empty port or one holding the player
  // marker may be overwritten.
  const int32_t p = index == -1 ? 0 : index;
  if (p < 0 || p >= GetOutputCount()) {
    ErrorString("attempting to explicitely set an output connection to a non-existing port");
    return false;
  }
  Playable*& slot = m_Node->outputs[size_t(p)].playable;
  if (slot == nullptr || slot == kPlayablePlayerMarker) {
    slot = target;
    return true;
  }
  ErrorString(
      FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                   "Disconnect it first",
                   p));
  return false;
}

bool Playable::FeedsFrom(const Playable* target) const {
  // Depth-first over the inputs, each playable once, so shared inputs cost no more than once.
  std::vector<const Playable*> pending{this};
  // The search starts at this playable itself, so it counts as feeding from itself and Connect
  // refuses to join a playable to itself.
  std::unordered_set<const Playable*> seen{this};
  while (!pending.empty()) {
    const Playable* p = pending.back();
    pending.pop_back();
    if (p == target) return true;
    for (const PlayableConnection& c : p->m_Node->inputs)
      if (IsRealPlayable(c.playable) && seen.insert(c.playable).second) pending.push_back(c.playable);
  }
  return false;
}

// A target that is null or the player marker has no input list, so only the output half is set. A
// null source sets only the input half, which empties an existing slot.
bool Playable::Connect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort) {
  // A source that already feeds from the target would close a loop the walk never leaves.
  if (IsRealPlayable(source) && IsRealPlayable(target) && source->FeedsFrom(target)) {
    ErrorString("Cannot connect the playables: the connection would make a cycle in the graph");
    return false;
  }
  if (IsRealPlayable(target)) {
    // Tells SetInputConnection that the matching output is about to follow, so that an ordinary
    // connection does not switch on the costly sweep.
    t_Connecting = true;
    const bool stored = target->SetInputConnection(source, targetPort);
    t_Connecting = false;
    if (!stored) return false;
  }
  if (source && !source->SetOutputConnection(target, sourcePort)) {
    // The input half stays stored although the result is false. If source already feeds A and is
    // connected to B, B lists source as an input while source still points at A.
    if (IsRealPlayable(target)) g_OneSidedConnections = true;
    return false;
  }
  return true;
}

void Playable::DisconnectInput(Playable* playable, int32_t index) {
  if (!playable) return;
  if (index < 0 || index >= playable->GetInputCount()) {
    ErrorString(FormatString("Attempt to disconnect invalid input (%d)", index));
    return;
  }
  PlayableConnection& slot = playable->m_Node->inputs[size_t(index)];
  if (IsRealPlayable(slot.playable) && slot.playable->GetOutputCount() > 0)
    slot.playable->m_Node->outputs[0].playable = nullptr;
  // The slot is emptied but stays in the list with its weight, so the indices of the other inputs
  // do not shift.
  slot.playable = nullptr;
}

// Slots do not record the port at the other end, so each neighbour's list is searched for this
// playable. Matches are set to null and not erased, which keeps the neighbours' port numbers
// stable. Player markers are left alone.
void Playable::DetachFromNeighbours() {
  for (PlayableConnection& out : m_Node->outputs) {
    if (!IsRealPlayable(out.playable)) continue;
    for (PlayableConnection& in : out.playable->m_Node->inputs)
      if (in.playable == this) in.playable = nullptr;
    out.playable = nullptr;
  }
  for (PlayableConnection& in : m_Node->inputs) {
    if (!IsRealPlayable(in.playable)) continue;
    for (PlayableConnection& out : in.playable->m_Node->outputs)
      if (out.playable == this) out.playable = nullptr;
    in.playable = nullptr;
  }
}

void Playable::ClearInputs(Playable* playable) {
  if (!playable) return;
  for (int32_t i = 0; i < playable->GetInputCount(); ++i) DisconnectInput(playable, i);
  // The fresh node has no output port: consumers must not keep pointing at the playable.
  for (PlayableConnection& out : playable->m_Node->outputs) {
    if (!IsRealPlayable(out.playable)) continue;
    for (PlayableConnection& in : out.playable->m_Node->inputs)
      if (in.playable == playable) in.playable = nullptr;
  }
  // Swapping the node drops all input slots at once and returns any grown node to its size class.
  PlayableNodePool::Release(playable->m_Node);
  playable->m_Node = PlayableNodePool::Acquire(0);
}

void Playable::SetInputWeight(Playable* playable, int32_t index, float weight) {
  // Bad indices and negative weights are ignored without a message; zero is accepted and silences
  // the input.
  if (!playable || weight < 0.0f || index < 0 || index >= playable->GetInputCount()) return;
  playable->m_Node->inputs[size_t(index)].weight = weight;
}

float Playable::GetInputWeight(const Playable* playable, int32_t index) {
  // Since SetInputWeight rejects negative values, -1 is distinct from any weight set through it.
  if (!playable || index < 0 || index >= playable->GetInputCount()) return -1.0f;
  return playable->m_Node->inputs[size_t(index)].weight;
}

ScriptingObjectPtr PlayableHandle::GetPlayable(const Playable* playable) {
  return IsRealPlayable(playable) ? playable->GetManagedObject() : nullptr;
}

void PlayableHandle::Release(Playable* playable) {
  // Nothing is destroyed here: the playable is queued, and the director works through the queue at
  // the start of a phase hook, outside any graph walk.
  if (DirectorManager* director = GetDirectorManager()) director->QueueHandleRelease(playable);
}

// --- the walk ------------------------------------------------------------------------------------

namespace {

// The multiplier is odd, so different pointers give different products modulo 2^64.
constexpr uint64_t kTopologyMultiplier = 0x106689d45497fdb5ull;

// Handles a node before its inputs. weight is the product of the weights along the path, so an
// input of 0.5 below another of 0.5 arrives with 0.25. A null playable ends the branch, and a null
// root leaves the visitor's hash and nativeOnly as they were.
void Visit(PlayableGraphVisitor& v, const DirectorFrameState& state, Playable* p, DirectorPlayer* player, int32_t port,
           float weight, int32_t depth, bool atRoot) {
  if (!p) return;
  // A playable reachable by several paths is visited once per path, so the visit count needs a
  // bound as well as the depth. The truncated flag keeps the error to one message per walk.
  if (depth > kPlayableWalkDepthLimit || v.visits >= kPlayableWalkVisitLimit) {
    if (!v.truncated) ErrorString("The playable graph is too deep or too wide to walk; the rest of it is skipped");
    v.truncated = true;
    return;
  }
  ++v.visits;
  // The root starts the hash and nativeOnly afresh. Below it, nativeOnly can only turn from true
  // to false, so one node that needs the main thread decides for the whole graph.
  if (atRoot) {
    v.topologyHash = 0;
    v.nativeOnly = p->CanRunInJob();
  } else if (v.nativeOnly) {
    v.nativeOnly = p->CanRunInJob();
  }
  // On a worker a node that may call scripts is only looked at, never prepared.
  if (weight > 0.0f && !(v.onWorker && !p->CanRunInJob())) {
    if (v.mode == PlayableGraphVisitor::kPrepare)
      p->PrepareFrame(state);
    else
      p->ProcessFrame(port, state, player, nullptr);
  }
  // Taken after the callback, so that inputs connected by it are seen and a node it replaced is
  // not used.
  const PlayableNode& node = p->GetNode();
  for (size_t i = 0; i < node.inputs.size(); ++i) {
    Playable* x = node.inputs[i].playable;
    const float w = node.inputs[i].weight;
    // Rotating by the slot makes order count: input 0 turns by 1 bit and input 1 by 2, so swapping
    // two sources changes the hash in general. The turn repeats after 64 inputs. Weights do not
    // enter, so changing them does not count as a topology change.
    v.topologyHash ^= std::rotl(uint64_t(uintptr_t(x)) * kTopologyMultiplier, int((i + 1) % 64));
    // In a prepare walk a playing input is entered even at weight 0. It is not prepared then, but
    // its connections still count towards the hash and nativeOnly.
    if (IsRealPlayable(x) && x->GetPlayState() == kPlayStatePlaying && v.visitPlaying)
      Visit(v, state, x, player, port, w * weight, depth + 1, false);
    else if (std::bit_cast<int32_t>(w) >= 1)
      Visit(v, state, IsRealPlayable(x) ? x : nullptr, player, port, w * weight, depth + 1, false);
  }
}

}  // namespace

void VisitPlayableGraph(PlayableGraphVisitor& visitor, const DirectorFrameState& state, Playable* root,
                        DirectorPlayer* player, int32_t port) {
  visitor.visits = 0;
  visitor.truncated = false;
  // Derived from the mode on each walk, so a value set by the caller has no effect. A process walk
  // follows weighted inputs only.
  visitor.visitPlaying = visitor.mode == PlayableGraphVisitor::kPrepare;
  // The root gets weight 1 and its play state is not checked, so it is called on every walk unless
  // a worker has to leave it to the main thread.
  Visit(visitor, state, IsRealPlayable(root) ? root : nullptr, player, port, 1.0f, 0, true);
}
