#pragma once
// What the GUI classes' bodies ask of the current event: its type (-1 outside an event) and the
// layout pass's code.
#include <cstdint>

#include "Managed/Engine/Event.h"

namespace VeltoEngine::gui_events {

constexpr int32_t kLayoutPass = int32_t(EventKind::LayoutPass);

inline int32_t CurrentEventType() {
  Event* event = Event::get_current();
  return event ? event->get_type() : -1;
}

}  // namespace VeltoEngine::gui_events
