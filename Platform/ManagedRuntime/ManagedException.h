#pragma once
// The one C++ exception type that carries managed exceptions through native code. It holds
// the managed exception object through a strong GC handle (C++ exception objects live
// outside the collector's view), so the object survives unwinding.
//
// Catching by managed class:
//   try { ... } catch (const ManagedException& e) {
//     if (auto* argument = e.As<System::ArgumentException>()) { ... } else throw;
//   }
// or CatchManaged<System::ArgumentException>(body, handler).

#include <cstdint>
#include <exception>
#include <string>

class ManagedClass;
struct ManagedObject;

template <class T>
ManagedClass* ClassOf();

namespace RuntimeApi {
bool IsSubclassOf(const ManagedClass* klass, const ManagedClass* base, bool checkInterfaces);
}

class ManagedException : public std::exception {
 public:
  /// Use RuntimeApi::RaiseException to throw: it records the stack trace first.
  explicit ManagedException(ManagedObject* exception);
  ManagedException(const ManagedException& other);
  ManagedException& operator=(const ManagedException& other);
  ~ManagedException() override;

  ManagedObject* GetObject() const;
  ManagedClass* GetClass() const;
  /// Whether the exception's class is `klass` or derives from it.
  bool IsOfClass(const ManagedClass* klass) const;
  template <class T>
  bool Is() const {
    return IsOfClass(ClassOf<T>());
  }
  template <class T>
  T* As() const {
    return Is<T>() ? reinterpret_cast<T*>(GetObject()) : nullptr;
  }
  /// "Namespace.Class: message".
  const char* what() const noexcept override;

 private:
  uint32_t m_Handle = 0;
  mutable std::string m_What;
};

/// Runs `body`; a managed exception of class E (or a subclass) goes to `handler` with the
/// exception as E*, any other propagates.
template <class E, class Body, class Handler>
void CatchManaged(Body&& body, Handler&& handler) {
  try {
    body();
  } catch (const ManagedException& e) {
    if (E* typed = e.As<E>()) {
      handler(typed);
    } else {
      throw;
    }
  }
}
