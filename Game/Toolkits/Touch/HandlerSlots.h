#pragma once
// The static handler lists of the touch kit's events: one delegate slot per event, each holding
// handlers of that event's own delegate type.

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace TouchKit {

/// The slot's delegate with the handler combined in (add) or removed; a combination that is not
/// of the event's delegate type raises the invalid cast, and the slot keeps what it held.
inline ManagedDelegate* JoinHandlerSlot(ManagedDelegate* current, ManagedDelegate* handler, const ManagedClass* type,
                                        bool add) {
  ManagedDelegate* combined =
      add ? RuntimeApi::DelegateCombine(current, handler) : RuntimeApi::DelegateRemove(current, handler);
  if (combined && !RuntimeApi::IsInstance(combined, type)) {
    const std::string message = "Unable to cast object of type '" + RuntimeApi::GetClassFullName(combined->m_Class) +
                                "' to type '" + RuntimeApi::GetClassFullName(type) + "'.";
    RuntimeApi::RaiseInvalidCastException(message.c_str());
  }
  return combined;
}

}  // namespace TouchKit
