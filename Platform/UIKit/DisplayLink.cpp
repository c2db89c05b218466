/*
 * Counts display ticks and fires on multiples of the interval: with interval 2, ticks 2, 4 and 6
 * fire, and paused ticks still advance the count.
 */
#include "Platform/UIKit/DisplayLink.h"

#include "Platform/UIKit/RunLoop.h"

DisplayLink::~DisplayLink() { Invalidate(); }

void DisplayLink::AddToMainRunLoop() {
  RunLoop::Main().AddDisplayLink(this);
  m_Added = true;
}

void DisplayLink::Invalidate() {
  if (m_Added) RunLoop::Main().RemoveDisplayLink(this);
  m_Added = false;
}

void DisplayLink::Tick() {
  ++m_Ticks;
  if (m_Paused || m_Ticks % m_FrameInterval != 0) return;
  ++m_Fired;
  if (m_Target) m_Target();
}
