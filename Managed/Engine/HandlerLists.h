#pragma once
// The handler lists of the engine's static events (the canvases' will-render handlers, the
// fonts' rebuilt handlers, the rect transforms' reapply handlers): a list combined with, or
// reduced by, a delegate must still be of the list's delegate type.
#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"

/// The combination as the list's delegate type D; one of another type raises
/// System.InvalidCastException "Unable to cast object of type 'A' to type 'D'.", and the caller
/// keeps its list as it was.
template <class D>
D* HandlerListOf(ManagedObject* combined) {
  if (!combined || RuntimeApi::IsInstance(combined, ClassOf<D>())) return static_cast<D*>(combined);
  const std::string message = "Unable to cast object of type '" + RuntimeApi::GetClassFullName(combined->m_Class) +
                              "' to type '" + RuntimeApi::GetClassFullName(ClassOf<D>()) + "'.";
  RuntimeApi::RaiseInvalidCastException(message.c_str());
}
