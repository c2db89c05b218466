#pragma once
// The body of a managed coroutine written as a C++20 coroutine. A description's
// `coroutine Show(float seconds)` (without "block") declares `CoroutineBody ShowBody(float)`,
// written with co_yield of what the engine waits for:
//
//   CoroutineBody Banner::ShowBody(float seconds) {
//     ManagedString* text = MakeManagedString("ready");   // kept by the frame between steps
//     co_yield RuntimeApi::New<VeltoEngine::WaitForSeconds>(seconds);
//     co_yield nullptr;                                    // the next frame
//     co_yield Blink(3);                                   // a nested coroutine, waited for
//     label->set_text(text);
//   }
//
// The frame lives in scanned collector memory, so the managed objects its locals, parameters
// and `this` hold stay alive while the coroutine is suspended; it is reachable only from the
// managed iterator that the generated `Show` returns (`Banner::ShowIterator`). The iterator's
// MoveNext resumes the body up to its next co_yield (true, Current the yielded object, values
// boxed) or its end (false); Dispose and the iterator's finalizer destroy the frame, running
// the destructors of the locals it still holds; Reset raises System.NotSupportedException. An
// exception leaving the body leaves MoveNext, and the coroutine is over.

#include <coroutine>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/RuntimeApi.h"

/// A frame of `size` bytes in scanned collector memory (raises System.OutOfMemoryException).
void* AllocateCoroutineFrame(size_t size);

class CoroutineBody {
 public:
  struct promise_type {
    ManagedObject* m_Current = nullptr;
    bool m_Running = false;
    bool m_EndRequested = false;

    static void* operator new(size_t size) { return AllocateCoroutineFrame(size); }
    // The collector frees the frame once nothing points at it any more.
    static void operator delete(void*) noexcept {}

    CoroutineBody get_return_object() {
      return CoroutineBody(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    // Nothing of the body runs before the first MoveNext, as with a managed iterator.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    // The exception leaves MoveNext; the coroutine counts as ended.
    void unhandled_exception() { throw; }

    std::suspend_always yield_value(std::nullptr_t) noexcept {
      m_Current = nullptr;
      return {};
    }
    template <class T>
    requires std::is_base_of_v<ManagedObject, T> std::suspend_always yield_value(T* value)
    noexcept {
      m_Current = reinterpret_cast<ManagedObject*>(value);
      return {};
    }
    /// A value (a number, a managed struct) is yielded boxed.
    template <class T>
    requires(!std::is_pointer_v<std::remove_cvref_t<T>> &&
             !std::is_null_pointer_v<std::remove_cvref_t<T>>) std::suspend_always yield_value(T&& value) {
      std::remove_cvref_t<T> copy = value;
      m_Current = RuntimeApi::Box(ClassOf<std::remove_cvref_t<T>>(), &copy);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  CoroutineBody(CoroutineBody&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
  CoroutineBody(const CoroutineBody&) = delete;
  CoroutineBody& operator=(const CoroutineBody&) = delete;
  CoroutineBody& operator=(CoroutineBody&&) = delete;
  ~CoroutineBody() {
    if (m_Handle) m_Handle.destroy();
  }

  /// Hands the frame over to its iterator (which keeps it in a field the collector scans).
  void* Release() noexcept { return std::exchange(m_Handle, {}).address(); }

 private:
  explicit CoroutineBody(Handle handle) : m_Handle(handle) {}
  Handle m_Handle;
};

/// The iterator's MoveNext: resumes the frame up to its next co_yield. False once the body
/// has ended (or the frame was destroyed); a body that raises ends and the exception leaves;
/// a MoveNext from inside the running body raises System.InvalidOperationException.
bool StepCoroutineBody(void*& frame, ManagedObject*& current);
/// The iterator's Dispose and finalizer: destroys the frame (once), running the destructors of
/// what it holds. A body that disposes its own iterator while it runs is ended when it next
/// suspends.
void EndCoroutineBody(void*& frame);
