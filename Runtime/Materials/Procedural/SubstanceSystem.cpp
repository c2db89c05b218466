// Sections: queues; the frame step; commands; memory budget.

#include "Runtime/Materials/Procedural/SubstanceSystem.h"

#include <cstring>
#include <new>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/ImageView.h"

namespace {
// The first system constructed claims this pointer and gives it back in its destructor. A second
// one created meanwhile leaves it alone.
std::atomic<SubstanceSystem*> s_System{nullptr};
constexpr uint64_t kMiB = 1024ull * 1024ull;
}  // namespace

ISubstanceMaterial::~ISubstanceMaterial() = default;
ISubstanceMaterialHost::~ISubstanceMaterialHost() = default;

SubstanceSystem* SubstanceSystem::Get() { return s_System.load(std::memory_order_acquire); }

// The kit receives this object as the user pointer of its callbacks, so the system must stay at
// one address until the destructor releases the context.
SubstanceSystem::SubstanceSystem(ISubstanceMaterialHost& host) : m_Host(host) {
  SubstanceContextCallbacks callbacks;
  callbacks.allocate = OnMalloc;
  callbacks.release = OnFree;
  callbacks.outputCompleted = OnOutputCompleted;
  callbacks.user = this;
  substanceContextInit(&m_KitContext, callbacks);
  SubstanceSystem* expected = nullptr;
  s_System.compare_exchange_strong(expected, this);
}

// Shutdown order matters. Queued work is drained first, then the quit flag is raised before the
// signal, because the worker tests the flag right after waking. Once the thread has exited, the
// containers can be walked without a lock.
SubstanceSystem::~SubstanceSystem() {
  if (m_Worker.IsRunning()) {
    WaitForCompletion();
    m_Quit.store(true);
    m_WorkerSemaphore.Signal();
    m_Worker.WaitForExit();
  }
  if (GetSubstanceSystem() == this) SetSubstanceSystem(nullptr);
  // What never reached its receiver is released here.
  for (std::vector<SubstanceCommand>* queue : {&m_WorkerQueue, &m_WorkerBatch, &m_MainQueue})
    for (SubstanceCommand& c : *queue) {
      // ProcessCommands nulls the snapshot of each command it has run, so a pointer still set here
      // belongs to a command that was not carried out.
      if (c.snapshot) DestroySnapshot(c.snapshot);
      if (c.kind == 12) OnFree(c.image.buffer);
    }
  for (ProceduralMaterialData* s : m_PackList) DestroySnapshot(s);
  for (auto& entry : m_Integration)
    for (auto& item : entry.second) OnFree(item.second.buffer);
  SubstanceSystem* self = this;
  s_System.compare_exchange_strong(self, nullptr);
  if (m_KitContext) substanceContextRelease(m_KitContext);
}

// Command 5 is only queued here and reaches the worker through a later Update. Until the worker
// has run it, GenerateMaterial discards the snapshots it is given.
void SubstanceSystem::Start() {
  m_Worker.SetName("SubstanceWorker");
  m_Worker.Run(WorkerEntry, this);
  SubstanceCommand ready;
  ready.kind = 5;
  PostToWorker(ready);
  SetSubstanceSystem(this);
}

// One signal covers one whole batch. The busy flag is cleared only after the batch has run, since
// Update must not swap m_WorkerBatch while it is being read.
void* SubstanceSystem::WorkerEntry(void* self) {
  auto* system = static_cast<SubstanceSystem*>(self);
  for (;;) {
    system->m_WorkerSemaphore.WaitForSignal();
    if (system->m_Quit.load()) break;
    system->ProcessCommands(system->m_WorkerBatch);
    system->m_WorkerBusy.store(0);
  }
  return nullptr;
}

// The worker gets its own copy, so the main thread can go on changing the material. The object is
// built in place in labelled memory and must be freed with DestroySnapshot, not with a plain
// delete.
ProceduralMaterialData* SubstanceSystem::CreateSnapshot(const ProceduralMaterialData& source) {
  void* block = VELTO_MALLOC(kMemSubstance, sizeof(ProceduralMaterialData));
  return new (block) ProceduralMaterialData(source);
}

void SubstanceSystem::DestroySnapshot(ProceduralMaterialData* snapshot) {
  if (!snapshot) return;
  snapshot->~ProceduralMaterialData();
  VELTO_FREE(kMemSubstance, snapshot);
}

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment) {
  // Alignments below 16 are raised to 16: 4 becomes 16, while 64 stays 64. Running out of memory
  // comes back as null, which is logged and passed on to the kit.
  void* memory = AllocateMemoryWithOptions(size, alignment < 16 ? 16 : alignment, kMemSubstance,
                                           kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
  if (!memory)
    ErrorString(FormatString("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", static_cast<int>(size)));
  return memory;
}

// Null is accepted, so callers can pass the buffer of an empty image slot without testing it.
void SubstanceSystem::OnFree(void* memory) {
  if (memory) VELTO_FREE(kMemSubstance, memory);
}

// The finished buffer becomes the system's to free. An output that was not requested is freed at
// once; a requested one is filed under the texture id found through its linkedUID.
void SubstanceSystem::OnOutputCompleted(SubstanceHandle*, uint32_t linkedUID, const SubstanceTexture& image,
                                        void* user) {
  auto* system = static_cast<SubstanceSystem*>(user);
  auto it = system->m_RequestedOutputs.find(linkedUID);
  if (it == system->m_RequestedOutputs.end()) {
    OnFree(image.buffer);
    return;
  }
  SubstanceOutputImage out;
  out.buffer = image.buffer;
  out.width = image.width;
  out.height = image.height;
  out.pixelFormat = image.pixelFormat;
  out.channelOrder = image.channelOrder;
  out.mipCount = image.mipCount;
  SubstanceOutputImage& slot = system->m_GenerationOutputs[it->second.textureId];
  // A second result for the same texture replaces the first, whose buffer would leak if it were
  // not freed before the overwrite.
  OnFree(slot.buffer);
  slot = out;
}

// --- queues --------------------------------------------------------------------------------------
void SubstanceSystem::PostToWorker(const SubstanceCommand& command) {
  // The count rises before the command is queued and falls after it has run, so a command is never
  // pending without being counted. The queue has no lock: the main thread fills it, and Update
  // hands it over.
  m_CommandsInFlight.fetch_add(1);
  m_WorkerQueue.push_back(command);
}

// The worker sleeps here while Update holds the queue. Raising the waiter flag asks Update for one
// signal; a release that came before the flag sends none, so sleeping without a second try could
// last forever.
void SubstanceSystem::LockMainQueue() {
  for (;;) {
    int32_t expected = 0;
    if (m_MainQueueLock.compare_exchange_strong(expected, 1)) return;
    m_MainQueueWaiter.store(1);
    // The main thread may have released the lock between the try and the flag.
    expected = 0;
    if (m_MainQueueLock.compare_exchange_strong(expected, 1)) {
      int32_t one = 1;
      // The lock was won without sleeping, so the flag is withdrawn. If it is already 0, Update
      // has claimed it and its signal is coming. That signal must be consumed here, or it would
      // end a later wait, such as the one in RequestTextureRead, too early.
      if (!m_MainQueueWaiter.compare_exchange_strong(one, 0)) m_WaiterSemaphore.WaitForSignal();
      return;
    }
    m_WaiterSemaphore.WaitForSignal();
  }
}

// No signal is needed on this side, because Update only tries the lock and never sleeps on it.
void SubstanceSystem::UnlockMainQueue() {
  int32_t one = 1;
  m_MainQueueLock.compare_exchange_strong(one, 0);
}

void SubstanceSystem::PostToMainThread(const SubstanceCommand& command) {
  LockMainQueue();
  m_CommandsInFlight.fetch_add(1);
  m_MainQueue.push_back(command);
  UnlockMainQueue();
}

// Work counts as unfinished through three stages: a command not yet run, an image not yet
// uploaded, and a fence the worker has not yet waited for.
bool SubstanceSystem::IsBusy() {
  return m_CommandsInFlight.load() != 0 || m_OutputsWaiting.load() != 0 || m_FencesInFlight.load() != 0;
}

// Only commands not yet handed over are searched. One already in the worker's batch does not
// count, so a later request gets a command with fresh data. When a linked pointer is given, it
// replaces the material id as the key.
bool SubstanceSystem::WorkerQueueHolds(int32_t kind, uint32_t materialId, const SubstanceLinkedData* linked) const {
  for (const SubstanceCommand& c : m_WorkerQueue) {
    if (c.kind != kind || !c.snapshot) continue;
    if (linked ? c.snapshot->linkedData == linked : c.snapshot->materialId == materialId) return true;
  }
  return false;
}

// A linked material goes straight to the worker, as command 6 to generate or command 1 to apply
// the inactive budget. An unlinked one is linked first and can come back here through
// ReturnSnapshot. When an equal generation is already queued, the pending count is lowered,
// because one result answers both requests.
void SubstanceSystem::QueueSubstance(ISubstanceMaterial& material, bool trimAfter) {
  ProceduralMaterialData& data = material.GetData();
  if (data.HasFlag(kProceduralFlagBroken)) return;
  material.CheckNotFrozen("QueueSubstance");
  if (data.linkedData && data.linkedData->handle) {
    SubstanceCommand command;
    if (trimAfter) {
      ReleaseHandleImages(data.linkedData->handle);
      if (WorkerQueueHolds(1, 0, data.linkedData)) return;
      command.kind = 1;
    } else {
      if (WorkerQueueHolds(6, data.materialId, nullptr)) {
        --material.PendingGenerations();
        return;
      }
      command.kind = 6;
    }
    command.snapshot = CreateSnapshot(data);
    PostToWorker(command);
    return;
  }
  bool play = m_Host.IsPlayModeActive();
  // The flag must be set before QueueForPacking takes its snapshot. PackQueued reads it there and
  // then chooses command 9, which generates, instead of 11, which does not.
  if (play && !data.GeneratesAtLoad()) data.flags |= kProceduralFlagForceGenerate;
  if (QueueForPacking(material) && !(play && data.loadingBehavior == 3)) --material.PendingGenerations();
}

// False does not mean a command was posted: broken and already linked materials return it too.
bool SubstanceSystem::QueueForPacking(ISubstanceMaterial& material) {
  ProceduralMaterialData& data = material.GetData();
  if (data.HasFlag(kProceduralFlagBroken) || data.linkedData) return false;
  if (WorkerQueueHolds(8, data.materialId, nullptr)) return true;
  SubstanceCommand command;
  command.kind = 8;
  command.snapshot = CreateSnapshot(data);
  PostToWorker(command);
  m_PackRequests.fetch_add(1);
  return false;
}

void SubstanceSystem::AddAnimatedMaterial(ISubstanceMaterial& material) {
  const ProceduralMaterialData& data = material.GetData();
  if (!data.HasFlag(kProceduralFlagAnimated)) return;
  for (uint32_t id : m_AnimatedMaterials)
    if (id == data.materialId) return;
  m_AnimatedMaterials.push_back(data.materialId);
}

void SubstanceSystem::RemoveAnimatedMaterial(uint32_t materialId) {
  for (size_t i = 0; i < m_AnimatedMaterials.size(); ++i)
    if (m_AnimatedMaterials[i] == materialId) {
      m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// The handle's entry stays in the registry even when its set becomes empty; OnLinkedDataDestroyed
// removes it.
void SubstanceSystem::UnregisterHandleMaterial(SubstanceHandle* handle, uint32_t materialId) {
  auto it = m_HandleRegistry.find(handle);
  if (it != m_HandleRegistry.end()) it->second.erase(materialId);
}

void SubstanceSystem::ReleaseHandleImages(SubstanceHandle* handle) {
  auto it = m_HandleRegistry.find(handle);
  if (it == m_HandleRegistry.end()) return;
  // Materials that are no longer in memory are skipped rather than loaded just to release their
  // inputs.
  for (uint32_t id : it->second)
    if (ISubstanceMaterial* material = m_Host.FindMaterial(id, false)) material->GetData().ReleaseImageInputs();
}

// The exchange clears the active pointer only if it still names this data. ActivateHandle
// therefore does not trim through a destroyed object, and a newer active one is kept.
void SubstanceSystem::OnLinkedDataDestroyed(SubstanceLinkedData* data) {
  if (CurrentThreadIsMainThread() && data->handle) m_HandleRegistry.erase(data->handle);
  SubstanceLinkedData* expected = data;
  m_ActiveLinkedData.compare_exchange_strong(expected, nullptr);
}

// A busy worker may be using the handle, so the main thread queues the release as command 10
// instead of doing it on the spot.
void SubstanceSystem::ReleaseSubstanceHandle(SubstanceHandle* handle) {
  if (!handle) return;
  if (CurrentThreadIsMainThread() && m_WorkerBusy.load() > 0) {
    SubstanceCommand command;
    command.kind = 10;
    command.handle = handle;
    PostToWorker(command);
    return;
  }
  substanceHandleRelease(handle);
}

// --- the frame step ------------------------------------------------------------------------------
void SubstanceSystem::Update(bool skipAnimation) {
  // Command 3 follows the command 8s it concerns, so their snapshots are in m_PackList before
  // linking starts. Three materials queued since the last step give 8, 8, 8, 3 and a single link
  // pass.
  if (m_PackRequests.exchange(0) > 0) {
    SubstanceCommand pack;
    pack.kind = 3;
    PostToWorker(pack);
  }
  int32_t free = 0;
  // The main thread only tries the lock. If the worker is posting, the commands wait for a later
  // step instead of stalling the frame. Work queued for the worker by these commands can still
  // join the hand-over below.
  if (m_MainQueueLock.compare_exchange_strong(free, 1)) {
    ProcessCommands(m_MainQueue);
    m_MainQueueLock.store(0);
    int32_t waiting = 1;
    if (m_MainQueueWaiter.compare_exchange_strong(waiting, 0)) m_WaiterSemaphore.Signal();
  }
  int32_t idle = 0;
  // Setting the busy flag gives the worker ownership of m_WorkerBatch. While it is still running,
  // new commands stay in m_WorkerQueue for a later step.
  if (!m_WorkerQueue.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1)) {
    m_WorkerQueue.swap(m_WorkerBatch);
    m_WorkerSemaphore.Signal();
  }
  // This runs even while the worker is busy, because a worker blocked in RequestTextureRead cannot
  // finish its batch without an answer.
  ServiceTextureRead();
  // Animation pauses during WaitForCompletion, where newly queued generations could keep the wait
  // from ending.
  if (!m_Waiting && !skipAnimation && m_Host.IsPlayModeActive()) {
    float t = static_cast<float>(m_Host.GetCurrentTime());
    for (size_t i = 0; i < m_AnimatedMaterials.size();) {
      if (ISubstanceMaterial* material = m_Host.FindMaterial(m_AnimatedMaterials[i], false)) {
        material->UpdateAnimation(t);
        ++i;
      } else {
        // Erasing moves the next id into this position, so the index does not advance.
        m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  IntegrateOutputs();
}

// An entry is one material with all its images, and the cap counts entries. With 100 waiting and
// none arriving, three steps handle 40, 40 and 20; only the third leaves no output waiting and
// inserts a fence.
void SubstanceSystem::IntegrateOutputs() {
  int handled = 0;
  while (handled < kIntegrationsPerStep && !m_Integration.empty()) {
    auto entry = m_Integration.begin();
    ISubstanceMaterial* material = m_Host.FindMaterial(entry->first, false);
    if (material) {
      for (auto& item : entry->second) {
        m_Host.UploadGeneratedImage(item.first, item.second);
        m_OutputsWaiting.fetch_sub(1);
      }
      ProceduralMaterialData& data = material->GetData();
      if (data.HasFlag(kProceduralFlagLinkedInLastPack)) {
        // Clearing the flag keeps later integrations from lowering the linked data's count again
        // for the same link.
        data.flags &= ~kProceduralFlagLinkedInLastPack;
        if (data.linkedData) data.linkedData->pendingMaterials.fetch_sub(1);
      }
      --material->PendingGenerations();
    } else {
      // Images of a material no longer in memory are not uploaded, but they must still leave the
      // count, or IsBusy would stay true.
      m_OutputsWaiting.fetch_sub(static_cast<int32_t>(entry->second.size()));
    }
    for (auto& item : entry->second) OnFree(item.second.buffer);
    m_Integration.erase(entry);
    ++handled;
  }
  if (handled > 0 && m_OutputsWaiting.load() == 0) {
    m_FencesInFlight.fetch_add(1);
    SubstanceCommand fence;
    fence.kind = 13;
    fence.fence = m_Host.InsertCpuFence();
    PostToWorker(fence);
  }
}

// On the main thread the loop drives Update itself, since commands change hands only there. On
// another thread it just sleeps and depends on the main thread to keep stepping.
void SubstanceSystem::WaitForCompletion(Progress* progress) {
  // Without a worker nothing queued would ever complete: waiting would never end.
  if (!m_Worker.IsRunning()) return;
  m_Waiting = true;
  size_t count = m_PackList.size();
  if (progress) progress->total += static_cast<float>(count);
  while (IsBusy()) {
    if (CurrentThreadIsMainThread()) {
      Update(false);
      if (progress) {
        size_t now = m_PackList.size();
        progress->done =
            std::min(progress->done + static_cast<float>(count) - static_cast<float>(now), progress->total);
        *progress->output = progress->total == 0.0f ? 1.0f : progress->done * progress->weight / progress->total;
        count = now;
      }
    }
    ThreadSleep(0.001);
  }
  m_Waiting = false;
}

// A request is claimed by turning pending from 1 to 0. The worker stays blocked until the signal,
// so every path that claims one must finish writing the destination and then signal.
void SubstanceSystem::ServiceTextureRead() {
  int32_t pending = 1;
  if (!m_TextureRead.pending.compare_exchange_strong(pending, 0)) return;
  ImageView& destination = *m_TextureRead.destination;
  bool exists = false, hasCpuPixels = false;
  if (m_Host.CopyTextureInto(m_TextureRead.textureId, destination, exists, hasCpuPixels)) {
    ImageView::FlipY(destination);
    m_WaiterSemaphore.Signal();
    return;
  }
  if (exists) {
    ISubstanceMaterial* material = m_Host.FindMaterial(m_TextureRead.materialId, false);
    const char* name = material ? material->GetMaterialName() : "";
    ErrorStringObject(
        hasCpuPixels
            ? FormatString("ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should "
                           "switch it to RAW, then reimport the material",
                           name)
            : FormatString("ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                           name),
        static_cast<int32_t>(m_TextureRead.textureId));
  }
  // A failed copy still produces an image, filled with opaque red, so the generation can continue.
  // A texture that does not exist ends here without a logged error.
  ImageView::Clear(destination, ColorRGBA32(255, 0, 0, 255), 0xF);
  m_WaiterSemaphore.Signal();
}

// The fields are filled before pending is set, since the main thread may read them as soon as it
// sees 1. There is one request slot, and the main thread must not call this: it would sleep
// waiting for its own Update.
void SubstanceSystem::RequestTextureRead(uint32_t materialId, uint32_t textureId, ImageView& destination) {
  m_TextureRead.materialId = materialId;
  m_TextureRead.textureId = textureId;
  m_TextureRead.destination = &destination;
  m_TextureRead.pending.store(1);
  m_WaiterSemaphore.WaitForSignal();
}

// --- commands ------------------------------------------------------------------------------------
void SubstanceSystem::ProcessCommands(std::vector<SubstanceCommand>& batch) {
  // Both threads run this switch, each on its own queue. The worker is sent 1, 3, 5, 6, 8, 10 and
  // 13; the main thread is sent 2, 7, 9, 11, 12 and 14.
  for (SubstanceCommand& c : batch) {
    switch (c.kind) {
      case 0: m_HandleRegistry[c.handle].insert(c.materialId); break;
      case 1:
        if (c.snapshot->linkedData) SetMemoryBudget(c.snapshot->linkedData, false);
        DestroySnapshot(c.snapshot);
        break;
      case 2: {
        ISubstanceMaterial* material = m_Host.FindMaterial(c.materialId, false);
        ErrorStringObject(FormatString("%s Material(%s) Error Code (%u)", c.message,
                                       material ? material->GetMaterialName() : "INVALID", c.code),
                          material ? material->GetInstanceID() : 0);
        break;
      }
      case 3: PackQueued(); break;
      case 5: m_GenerationEnabled.store(1); break;
      case 6: GenerateMaterial(c.snapshot); break;
      case 7:
        if (ISubstanceMaterial* material = m_Host.FindMaterial(c.materialId, false)) QueueSubstance(*material, true);
        break;
      case 8: m_PackList.push_back(c.snapshot); break;
      case 9: ReturnSnapshot(c.snapshot, true); break;
      case 10: substanceHandleRelease(c.handle); break;
      case 11: ReturnSnapshot(c.snapshot, false); break;
      case 12:
        // The buffer now belongs to m_Integration until IntegrateOutputs frees it.
        m_Integration[c.materialId].push_back({c.textureId, c.image});
        m_OutputsWaiting.fetch_add(1);
        break;
      case 13:
        m_Host.WaitOnCpuFence(c.fence);
        m_FencesInFlight.fetch_sub(1);
        break;
      case 14:
        if (ISubstanceMaterial* material = m_Host.FindMaterial(c.materialId, false)) --material->PendingGenerations();
        break;
      default: break;
    }
    c.snapshot = nullptr;
    // Lowered last, when any follow-up command from the handler is already counted, so the total
    // does not touch zero between the two.
    m_CommandsInFlight.fetch_sub(1);
  }
  // A large batch gives its storage back, while a small one keeps it for reuse: 33 commands free
  // the array, 32 only empty it.
  if (batch.size() > 32) {
    std::vector<SubstanceCommand>().swap(batch);
  } else {
    batch.clear();
  }
}

void SubstanceSystem::PackQueued() {
  if (m_PackList.empty()) return;
  PackSubstances(m_PackList);
  m_PackCount.fetch_add(1);
  bool play = m_Host.IsPlayModeActive();
  bool trim = false;
  for (ProceduralMaterialData* s : m_PackList) {
    SubstanceCommand command;
    command.snapshot = s;
    // Command 11 only returns the snapshot, while 9 also queues a generation. In play mode, a
    // material that neither generates at load nor carries the force flag gets 11. Outside play
    // mode every unbroken one gets 9.
    if (s->HasFlag(kProceduralFlagBroken) ||
        (!s->HasFlag(kProceduralFlagForceGenerate) && play && !s->GeneratesAtLoad())) {
      command.kind = 11;
    } else {
      command.kind = 9;
      trim = trim || s->GeneratesAtLoad();
    }
    PostToMainThread(command);
  }
  // Posted after the snapshots, so the main thread handles their generation requests before it
  // asks for the lower budget.
  if (trim) {
    SubstanceCommand command;
    command.kind = 7;
    command.materialId = m_PackList.back()->materialId;
    PostToMainThread(command);
  }
  // The posted commands own the snapshots now; only the pointers are dropped.
  m_PackList.clear();
}

// Snapshot and images are posted under one hold of the lock, so they arrive together and the
// snapshot is copied back before the images are filed. A failure sends command 14, which lowers
// the pending count in place of an upload.
void SubstanceSystem::GenerateMaterial(ProceduralMaterialData* snapshot) {
  if (m_GenerationEnabled.load() < 1) {
    DestroySnapshot(snapshot);
    return;
  }
  m_CurrentSnapshot = snapshot;
  m_GenerationOutputs.clear();
  bool ok = snapshot->Generate(m_GenerationOutputs);
  uint32_t materialId = snapshot->materialId;
  LockMainQueue();
  SubstanceCommand back;
  back.kind = 11;
  back.snapshot = snapshot;
  m_CommandsInFlight.fetch_add(1);
  m_MainQueue.push_back(back);
  if (ok) {
    for (auto& output : m_GenerationOutputs) {
      SubstanceCommand image;
      image.kind = 12;
      image.materialId = materialId;
      image.textureId = output.first;
      image.image = output.second;
      m_CommandsInFlight.fetch_add(1);
      m_MainQueue.push_back(image);
    }
  } else {
    for (auto& output : m_GenerationOutputs) OnFree(output.second.buffer);
    SubstanceCommand none;
    none.kind = 14;
    none.materialId = materialId;
    m_CommandsInFlight.fetch_add(1);
    m_MainQueue.push_back(none);
  }
  m_GenerationOutputs.clear();
  UnlockMainQueue();
  m_CurrentSnapshot = nullptr;
}

// The requeue comes last, so QueueSubstance takes its new snapshot from the data just copied back.
// If the material cannot be found, the result is dropped.
void SubstanceSystem::ReturnSnapshot(ProceduralMaterialData* snapshot, bool requeue) {
  ISubstanceMaterial* material = m_Host.FindMaterial(snapshot->materialId, true);
  if (material) material->CopyFromSnapshot(*snapshot);
  DestroySnapshot(snapshot);
  if (requeue && material) QueueSubstance(*material, false);
}

// Old buffers are freed unless the new set holds the same buffer under the same texture id. Going
// from {5: A, 6: B} to {5: A, 6: C} keeps A and frees B.
void SubstanceSystem::SetGeneratedOutputs(const std::map<uint32_t, SubstanceOutputImage>& outputs) {
  for (auto& entry : m_GenerationOutputs)
    if (!outputs.count(entry.first) || outputs.at(entry.first).buffer != entry.second.buffer)
      OnFree(entry.second.buffer);
  m_GenerationOutputs = outputs;
}

// Only the message pointer is stored, so the text must stay alive until the main thread has run
// command 2.
void SubstanceSystem::ReportError(const char* message, uint32_t materialId, uint32_t code) {
  SubstanceCommand command;
  command.kind = 2;
  command.message = message;
  command.materialId = materialId;
  command.code = code;
  PostToMainThread(command);
}

// --- memory budget -------------------------------------------------------------------------------
uint64_t SubstanceSystem::BudgetForLevel(int32_t level) {
  switch (level) {
    case 0: return 64 * kMiB;
    case 1: return 128 * kMiB;
    case 2: return 256 * kMiB;
    case 3: return 0;
    default: return 1;
  }
}

void SubstanceSystem::BuildHardwareRecord(SubstanceHardwareResources& record, int processorCount, int usage,
                                          uint64_t budget) {
  std::memset(record.bytes, 0, sizeof record.bytes);
  // The half is rounded down but is at least 1. With usage 2, 8 processors leave entries 0 to 3 at
  // 9 and set the rest to 1; 3 processors leave only entry 0 at 9.
  int half = processorCount > 0 ? processorCount / 2 : 0;
  if (half < 1) half = 1;
  for (int i = 0; i < 32; ++i) {
    bool skip = (usage == 2 && i >= half) || (usage == 1 && i > 0);
    record.bytes[4 + i] = skip ? 1 : 9;
  }
  std::memcpy(record.bytes + 72, &budget, sizeof budget);
}

void SubstanceSystem::SetMemoryBudget(SubstanceLinkedData* data, bool working) {
  if (!data || !data->handle) return;
  uint64_t budget = working ? BudgetForLevel(data->workingLevel) : BudgetForLevel(data->inactiveLevel);
  // BudgetForLevel answers 1 for a level outside 0 to 3. A working handle then gets 64 MiB, while
  // an inactive one keeps the 1.
  if (working && budget == 1) budget = 64 * kMiB;
  SubstanceHardwareResources record;
  BuildHardwareRecord(record, GetProcessorCount(), m_ProcessorUsage, budget);
  // The new record is applied first and the handle started afterwards. A nonzero result is only
  // logged, and the start is attempted even when the switch failed.
  if (substanceHandleSwitchHard(data->handle, 0, &record, nullptr, 0) != 0)
    ErrorString("Failed to set substance memory budget");
  if (substanceHandleStart(data->handle, 0) != 0) ErrorString("Failed to update substance memory budget");
}

// The previous handle drops to its inactive budget before the new one gets its working budget.
// Data sharing the same handle is not trimmed, as both calls would act on that one handle.
void SubstanceSystem::ActivateHandle(SubstanceLinkedData* data) {
  SubstanceLinkedData* previous = m_ActiveLinkedData.exchange(nullptr);
  if (previous && previous != data && previous->handle != data->handle) SetMemoryBudget(previous, false);
  SetMemoryBudget(data, true);
  m_ActiveLinkedData.store(data);
}
