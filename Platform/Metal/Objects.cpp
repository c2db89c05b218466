// Reference counting, autorelease pools, the descriptor classes and their bundle, and the frame
// log of the Metal stand-in.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "Platform/Metal/Metal.h"

// --- The frame log -------------------------------------------------------------------------------

namespace {

struct FrameLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::map<std::string, uint32_t> nextNumber;  // per kind, for the log's names
  uint32_t epoch = 1;                          // bumped by ResetObjectNumbers
};
// Built on the first call, so code that runs during static initialisation can use the log too.
FrameLog& Log() {
  static FrameLog log;
  return log;
}
// Read and written relaxed: the flag orders nothing else, since the lines have the mutex. Append
// does not look at it, so a line appended while recording is off is stored all the same.
std::atomic<bool> s_Recording{false};

// Per object: the epoch its number belongs to, so a reset renumbers objects on their next use.
struct NumberSlot {
  // Starts at 0 while the log's epoch starts at 1, so a fresh slot counts as out of date and
  // logName gives it a number.
  uint32_t epoch = 0;
  uint32_t number = 0;
};

}  // namespace

namespace MetalRecording {
void SetEnabled(bool enabled) { s_Recording.store(enabled, std::memory_order_relaxed); }
bool IsEnabled() { return s_Recording.load(std::memory_order_relaxed); }
void Append(std::string line) {
  FrameLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.lines.push_back(std::move(line));
}
std::vector<std::string> Take() {
  FrameLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<std::string> lines;
  // Swapping under the lock empties the log and hands the lines over without copying them, so no
  // line is returned by two calls.
  lines.swap(log.lines);
  return lines;
}
void ResetObjectNumbers() {
  FrameLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.nextNumber.clear();
  // Clearing the counters alone would let an old object keep number 1 while a new one of its kind
  // is also given 1; the new epoch makes the old slots stale.
  ++log.epoch;
}
}  // namespace MetalRecording

// --- Objects -------------------------------------------------------------------------------------

namespace {
// Per thread, so pools on different threads do not see each other.
thread_local MTLAutoreleasePool* t_InnermostPool = nullptr;
// Object numbers live beside the objects, keyed by address, so MTLObject stays small and the
// numbering costs nothing while recording is off.
std::map<const MTLObject*, NumberSlot>& Numbers() {
  static std::map<const MTLObject*, NumberSlot> numbers;
  return numbers;
}
}  // namespace

MTLObject::MTLObject() = default;

MTLObject::~MTLObject() {
  // An object that was never numbered has no slot and skips the lock. For the others the slot must
  // go, because a later object at the same address would inherit the number.
  if (!m_Numbered) return;
  FrameLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  Numbers().erase(this);
}

MTLObject* MTLObject::retain() {
  m_RefCount.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void MTLObject::release() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // Acquire and release ordering makes other threads' earlier writes to the object visible before
  // it is deleted.
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

MTLObject* MTLObject::autorelease() {
  // The count is not touched here: the pool takes over one reference and gives it up in drain.
  // With no pool on the thread nothing is queued.
  if (t_InnermostPool) t_InnermostPool->m_Objects.push_back(this);
  return this;
}

std::string MTLObject::logName() const {
  if (!m_Label.empty()) return m_Label;
  FrameLog& log = Log();
  std::lock_guard<std::mutex> lock(log.mutex);
  NumberSlot& slot = Numbers()[this];
  m_Numbered = true;
  // With the epoch at 1, the first two unlabelled objects of a kind to be logged get 1 and 2.
  // After a reset the epoch is 2, both slots differ from it, and whichever is logged first becomes
  // 1.
  if (slot.epoch != log.epoch) {
    slot.epoch = log.epoch;
    slot.number = ++log.nextNumber[kindName()];
  }
  return std::string(kindName()) + std::to_string(slot.number);
}

MTLAutoreleasePool::MTLAutoreleasePool() : m_Outer(t_InnermostPool) { t_InnermostPool = this; }

MTLAutoreleasePool::~MTLAutoreleasePool() {
  // Drained before the outer pool is put back, so objects autoreleased by destructors running here
  // land in this pool and drain's loop picks them up. Restoring m_Outer relies on pools ending in
  // the reverse order of their creation.
  drain();
  t_InnermostPool = m_Outer;
}

void MTLAutoreleasePool::drain() {
  // Releasing may autorelease more objects into this pool (a destructor's own calls).
  while (!m_Objects.empty()) {
    // The batch is moved out first, since a push into m_Objects during the loop could invalidate
    // its iterators.
    std::vector<MTLObject*> objects;
    objects.swap(m_Objects);
    for (MTLObject* object : objects) object->release();
  }
}

// --- Descriptors ---------------------------------------------------------------------------------

#define VELTO_MTL_ALLOC(Name) \
  Name* Name::alloc() { return new Name(); }
VELTO_MTL_ALLOC(MTLTextureDescriptor)
VELTO_MTL_ALLOC(MTLRenderPassAttachmentDescriptor)
VELTO_MTL_ALLOC(MTLRenderPassColorAttachmentDescriptor)
VELTO_MTL_ALLOC(MTLRenderPassDepthAttachmentDescriptor)
VELTO_MTL_ALLOC(MTLRenderPassStencilAttachmentDescriptor)
VELTO_MTL_ALLOC(MTLRenderPassDescriptor)
VELTO_MTL_ALLOC(MTLRenderPipelineColorAttachmentDescriptor)
VELTO_MTL_ALLOC(MTLVertexAttributeDescriptor)
VELTO_MTL_ALLOC(MTLVertexBufferLayoutDescriptor)
VELTO_MTL_ALLOC(MTLVertexDescriptor)
VELTO_MTL_ALLOC(MTLRenderPipelineDescriptor)
VELTO_MTL_ALLOC(MTLStencilDescriptor)
VELTO_MTL_ALLOC(MTLDepthStencilDescriptor)
VELTO_MTL_ALLOC(MTLSamplerDescriptor)
#undef VELTO_MTL_ALLOC

MTLRenderPassAttachmentDescriptor::~MTLRenderPassAttachmentDescriptor() {
  MTLRelease(m_Texture);
  MTLRelease(m_ResolveTexture);
}
void MTLRenderPassAttachmentDescriptor::setTexture(MTLTexture* texture) { MTLAssign(m_Texture, texture); }
void MTLRenderPassAttachmentDescriptor::setResolveTexture(MTLTexture* texture) { MTLAssign(m_ResolveTexture, texture); }

MTLRenderPassDescriptor::~MTLRenderPassDescriptor() {
  for (auto* attachment : m_Color) MTLRelease(attachment);
  MTLRelease(m_Depth);
  MTLRelease(m_Stencil);
}
void MTLRenderPassDescriptor::setColorAttachment(int index, MTLRenderPassColorAttachmentDescriptor* attachment) {
  // An index out of range is ignored, and the attachment passed with it is not taken.
  if (index >= 0 && index < kMTLMaxColorAttachments) MTLAssign(m_Color[index], attachment);
}
void MTLRenderPassDescriptor::setDepthAttachment(MTLRenderPassDepthAttachmentDescriptor* attachment) {
  MTLAssign(m_Depth, attachment);
}
void MTLRenderPassDescriptor::setStencilAttachment(MTLRenderPassStencilAttachmentDescriptor* attachment) {
  MTLAssign(m_Stencil, attachment);
}

MTLVertexDescriptor::~MTLVertexDescriptor() {
  for (auto* attribute : m_Attributes) MTLRelease(attribute);
  for (auto* layout : m_Layouts) MTLRelease(layout);
}
void MTLVertexDescriptor::setAttribute(int index, MTLVertexAttributeDescriptor* attribute) {
  if (index >= 0 && index < kMTLMaxVertexAttributes) MTLAssign(m_Attributes[index], attribute);
}
void MTLVertexDescriptor::setLayout(int index, MTLVertexBufferLayoutDescriptor* layout) {
  if (index >= 0 && index < kMTLMaxBufferLayouts) MTLAssign(m_Layouts[index], layout);
}

MTLRenderPipelineDescriptor::~MTLRenderPipelineDescriptor() {
  for (auto* attachment : m_Color) MTLRelease(attachment);
  MTLRelease(m_VertexFunction);
  MTLRelease(m_FragmentFunction);
  MTLRelease(m_VertexDescriptor);
}
void MTLRenderPipelineDescriptor::setColorAttachment(int index,
                                                     MTLRenderPipelineColorAttachmentDescriptor* attachment) {
  if (index >= 0 && index < kMTLMaxColorAttachments) MTLAssign(m_Color[index], attachment);
}
void MTLRenderPipelineDescriptor::setVertexFunction(MTLFunction* function) { MTLAssign(m_VertexFunction, function); }
void MTLRenderPipelineDescriptor::setFragmentFunction(MTLFunction* function) {
  MTLAssign(m_FragmentFunction, function);
}
void MTLRenderPipelineDescriptor::setVertexDescriptor(MTLVertexDescriptor* descriptor) {
  MTLAssign(m_VertexDescriptor, descriptor);
}

MTLDepthStencilDescriptor::~MTLDepthStencilDescriptor() {
  MTLRelease(m_Front);
  MTLRelease(m_Back);
}
void MTLDepthStencilDescriptor::setFrontFaceStencil(MTLStencilDescriptor* stencil) { MTLAssign(m_Front, stencil); }
void MTLDepthStencilDescriptor::setBackFaceStencil(MTLStencilDescriptor* stencil) { MTLAssign(m_Back, stencil); }

// --- The bundle ----------------------------------------------------------------------------------

namespace {
// Gives the classes' alloc functions one common signature, so that the table can hold them as
// plain function pointers.
template <class T>
MTLObject* AllocObject() {
  return T::alloc();
}
#define VELTO_MTL_ENTRY(Name) MTLClass(#Name, &AllocObject<Name>)
// The stringised class name is the lookup key, so a descriptor left out here cannot be found by
// name even if it has an alloc.
const MTLClass kClasses[] = {
    VELTO_MTL_ENTRY(MTLDepthStencilDescriptor),
    VELTO_MTL_ENTRY(MTLStencilDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPipelineDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPipelineColorAttachmentDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPassDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPassAttachmentDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPassColorAttachmentDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPassDepthAttachmentDescriptor),
    VELTO_MTL_ENTRY(MTLRenderPassStencilAttachmentDescriptor),
    VELTO_MTL_ENTRY(MTLSamplerDescriptor),
    VELTO_MTL_ENTRY(MTLVertexDescriptor),
    VELTO_MTL_ENTRY(MTLVertexAttributeDescriptor),
    VELTO_MTL_ENTRY(MTLVertexBufferLayoutDescriptor),
    VELTO_MTL_ENTRY(MTLTextureDescriptor),
};
#undef VELTO_MTL_ENTRY
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
}  // namespace

// Compares whole names, case included. The result points into the static table, so it stays valid
// and is not the caller's to free; null means no name or an unknown one.
const MTLClass* MTLBundle::classNamed(const char* name) const {
  if (!name) return nullptr;
  for (const MTLClass& entry : kClasses)
    if (std::strcmp(entry.name(), name) == 0) return &entry;
  return nullptr;
}

const char* const* MTLBundle::classNames(size_t* count) {
  // Static, so the returned array outlives the call. It holds the names in table order without a
  // terminating null, so the count marks its end.
  static const char* names[kClassCount];
  for (size_t i = 0; i < kClassCount; ++i) names[i] = kClasses[i].name();
  if (count) *count = kClassCount;
  return names;
}

const MTLBundle& MTLGetBundle() {
  static const MTLBundle bundle;
  return bundle;
}
