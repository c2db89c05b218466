#pragma once
// Checks of managed exceptions raised through native code.
#include <string>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

/// Whether the body raised a managed exception of class E (or a subclass).
template <class E, class Body>
bool RaisesManaged(Body body) {
  try {
    body();
  } catch (const ManagedException& e) {
    return e.Is<E>();
  }
  return false;
}

/// The message of the managed exception of class E (or a subclass) that the body raised;
/// "<nothing raised>" or "<another class>" otherwise.
template <class E, class Body>
std::string RaisedManagedMessage(Body body) {
  try {
    body();
  } catch (const ManagedException& e) {
    if (!e.Is<E>()) return "<another class>";
    return RuntimeApi::StringToUTF8(System::GetExceptionMessage(e.GetObject()));
  }
  return "<nothing raised>";
}
