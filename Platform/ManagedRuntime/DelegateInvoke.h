// A delegate's call written in line at the caller, for code that runs many single delegates in a
// row (the widget toolkit's event-delegate lists run one per entry): the same checks, managed
// frame and exception behaviour as InvokeDelegate (Corlib/System.h), without its two calls.
#pragma once

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace managed_detail {
/// Puts the thread's frame slot back when the call ends or unwinds. The previous frame is kept
/// here rather than read back from the frame: the frame's address went to the thread's slot, so
/// a read from it after the call waits for the stores before it, on every call.
struct FrameSlotRestore {
  ManagedFrame* m_Previous;
  ~FrameSlotRestore() { CurrentManagedFrame() = m_Previous; }
};
}  // namespace managed_detail

/// Calls `body`, the direct-call form of the instance method `m` of a reference type, on `self`
/// (not null) inside a managed frame of `m`: what a single delegate's call does once its checks
/// have passed, for callers that made those checks once and kept their result.
template <class R, class... A>
[[gnu::always_inline]] inline R InvokeMethodPointerInLine(const ManagedMethod* m, void (*body)(), void* self,
                                                          A... arguments) {
  ManagedFrame* previous = CurrentManagedFrame();
  asm("" : "+r"(previous));
  ManagedFrame frame{m, previous};
  CurrentManagedFrame() = &frame;
  const managed_detail::FrameSlotRestore restore{previous};
  return reinterpret_cast<R (*)(void*, A...)>(body)(self, arguments...);
}

/// Invokes `d` as InvokeDelegate<R, A...> does: a null delegate raises
/// System.NullReferenceException, a combined delegate runs its whole list, a single one calls
/// its method inside a managed frame of it (an instance method on a null target raises
/// System.NullReferenceException, a value type's runs on the boxed value).
template <class R, class... A>
[[gnu::always_inline]] inline R InvokeDelegateInLine(ManagedDelegate* d, A... arguments) {
  if (!d) RuntimeApi::RaiseNullReferenceException();
  if (d->m_InvocationList) [[unlikely]]
    return InvokeDelegate<R, A...>(d, arguments...);
  const ManagedMethod* m = d->m_Method;
  ManagedFrame* previous = CurrentManagedFrame();
  asm("" : "+r"(previous));
  ManagedFrame frame{m, previous};
  CurrentManagedFrame() = &frame;
  const managed_detail::FrameSlotRestore restore{previous};
  if (m->IsStatic()) [[unlikely]]
    return reinterpret_cast<R (*)(A...)>(d->m_MethodPointer)(arguments...);
  void* self = d->m_Target;
  if (!self) [[unlikely]]
    RuntimeApi::RaiseNullReferenceException();
  // Set for every method when its class is laid out: an instance method of a value type.
  if (m->m_ThisIsValue) [[unlikely]]
    self = RuntimeApi::Unbox(d->m_Target);
  return reinterpret_cast<R (*)(void*, A...)>(d->m_MethodPointer)(self, arguments...);
}
