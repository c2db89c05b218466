#pragma once
// Checks of managed exceptions raised through native code.
#include "Platform/ManagedRuntime/ManagedException.h"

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
