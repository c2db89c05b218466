// The foundation (allocator and error routing), tasks, transforms and the default filter shader.

#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>
#include <cstring>

#include "Platform/PhysX/Internal.h"

namespace physx {
namespace {

// Holds the one foundation through which the kit and Bullet get their memory and errors are
// reported, and adds small task, transform and contact helpers. Creating it sets the global
// pointer and then hands Bullet the kit's allocation hooks; releasing it undoes both. While the
// pointer is null, kit memory comes from the C heap and errors are dropped. Tasks count
// references, and one whose count falls to zero is submitted to its manager.
class Foundation final : public PxFoundation {
 public:
  Foundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(allocator), m_Errors(errors) {}
  void setErrorLevel(uint32_t mask) override { m_ErrorLevel.store(mask, std::memory_order_relaxed); }
  uint32_t getErrorLevel() const override { return m_ErrorLevel.load(std::memory_order_relaxed); }
  PxErrorCallback& getErrorCallback() override { return m_Errors; }
  PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }
  void release() override;

 private:
  PxAllocatorCallback& m_Allocator;
  PxErrorCallback& m_Errors;
  std::atomic<uint32_t> m_ErrorLevel{0xFFFFFFFFu};
};

Foundation* s_Foundation = nullptr;

void* BulletAllocate(size_t size, int) { return detail::KitAllocate(size); }
void BulletFree(void* p) { detail::KitFree(p); }

// The shelved pools must go while KitFree() still reaches the foundation's allocator, and Bullet
// returns to its default allocator before the object dies. The allocator reference is copied out
// because the destructor ends the member that holds it.
void Foundation::release() {
  detail::FreeShelvedContactPools();
  btAlignedAllocSetCustomAligned(nullptr, nullptr);
  PxAllocatorCallback& allocator = m_Allocator;
  this->~Foundation();
  allocator.deallocate(this);
  s_Foundation = nullptr;
}

}  // namespace

// The C heap size is rounded up to a multiple of 16, the alignment asked for: 20 becomes 32.
void* detail::KitAllocate(size_t size) {
  // Before a foundation exists (and after it is gone) the kit falls back to the C heap.
  if (!s_Foundation) return std::aligned_alloc(16, (size + 15) & ~size_t(15));
  return s_Foundation->getAllocatorCallback().allocate(size == 0 ? 16 : size, "kit", __FILE__, __LINE__);
}

// Picks the heap by whether a foundation exists now, so a block must be freed in the same state it
// was allocated in.
void detail::KitFree(void* p) {
  if (!p) return;
  if (!s_Foundation) {
    std::free(p);
    return;
  }
  s_Foundation->getAllocatorCallback().deallocate(p);
}

PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors) {
  if (version != PX_PHYSICS_VERSION || s_Foundation) return nullptr;
  void* memory = allocator.allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
  if (!memory) return nullptr;
  s_Foundation = new (memory) Foundation(allocator, errors);
  btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
  return s_Foundation;
}

PxFoundation* PxGetFoundation() { return s_Foundation; }

void PxReportError(int32_t code, const char* message, const char* file, int line) {
  if (!s_Foundation) return;
  if ((s_Foundation->getErrorLevel() & uint32_t(code)) == 0) return;
  s_Foundation->getErrorCallback().reportError(code, message, file, line);
}

// --- tasks ---------------------------------------------------------------------------------------

void PxTaskManager::submit(PxBaseTask& task) {
  task.mTm = this;
  if (mDispatcher) {
    mDispatcher->submitTask(task);
  } else {
    // Without a dispatcher the task runs on the caller's thread, before submit() returns.
    task.run();
    task.release();
  }
}

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation) {
  mTm = &tm;
  mCont = continuation;
  mRefCount.store(1, std::memory_order_release);
  // The continuation waits for the tasks that lead to it: set up with a count of 1 and named by
  // two tasks it holds 3, and is submitted once both are released and its own first reference is
  // dropped.
  if (auto* light = dynamic_cast<PxLightCpuTask*>(continuation)) light->addReference();
}

void PxLightCpuTask::removeReference() {
  if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && mTm) mTm->submit(*this);
}

void PxLightCpuTask::release() {
  PxBaseTask* continuation = mCont;
  // Cleared before the reference is dropped, so a second release takes no second reference from
  // the continuation.
  mCont = nullptr;
  if (auto* light = dynamic_cast<PxLightCpuTask*>(continuation)) light->removeReference();
}

// --- transforms ----------------------------------------------------------------------------------

PxTransform PxTransform::transform(const PxTransform& other) const {
  // The other transform is applied first, then this one.
  return detail::ToPx(detail::ToBt(*this) * detail::ToBt(other));
}
PxVec3 PxTransform::transform(const PxVec3& point) const {
  return detail::ToPx(detail::ToBt(*this) * detail::ToBt(point));
}
PxVec3 PxTransform::rotate(const PxVec3& direction) const {
  return detail::ToPx(quatRotate(detail::ToBt(q), detail::ToBt(direction)));
}

uint32_t PxContactPair::extractContacts(PxContactPairPoint* out, uint32_t capacity) const {
  const uint32_t n = contactCount < capacity ? contactCount : capacity;
  if (n && points) std::memcpy(out, points, n * sizeof(PxContactPairPoint));
  return points ? n : 0;
}

uint16_t PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                         PxFilterObjectAttributes attributes1, PxFilterData, uint16_t& pairFlags,
                                         const void*, uint32_t) {
  // One trigger in the pair is enough: touches are then notified and no contact is solved.
  if ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) {
    pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
  } else {
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
  }
  return PxFilterFlag::eDEFAULT;
}

void PxRegisterArticulations(PxPhysics&) {}
void PxRegisterHeightFields(PxPhysics&) {}
void PxRegisterCloth(PxPhysics&) {}
void PxRegisterParticles(PxPhysics&) {}
bool PxInitExtensions(PxPhysics&) { return true; }
void PxCloseExtensions() {}
bool PxInitVehicleSDK(PxPhysics&) { return true; }
void PxCloseVehicleSDK() {}

}  // namespace physx
