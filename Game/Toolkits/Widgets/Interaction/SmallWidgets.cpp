#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Input.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;

bool UIPopupList::IsOpen() {
  UIPopupList* list = current;
  if (!VE::Present(list)) return false;
  if (VE::Present(dropDown)) return true;
  return closingEndTime > VE::Time::get_unscaledTime();
}

float UIProgressBar::GetValue() {
  if (numberOfSteps < 2) return rawValue;
  const float last = float(numberOfSteps - 1);
  // Halves go to the even stop (the default rounding mode).
  return std::nearbyint(rawValue * last) / last;
}

void UIScrollView::UpdateScrollBarsBody(bool recalculateBounds) {
  if (!VE::Present(panel)) return;
  const bool bars = VE::Present(horizontalScrollBar) || VE::Present(verticalScrollBar);
  if (recalculateBounds) boundsValid = false;
  if (!bars) return;
  // Writing the bars' values from the content waits for the bars' coupling.
}

void UIScrollView::UpdatePosition() {
  if (ignoreCallbacks || (!VE::Present(horizontalScrollBar) && !VE::Present(verticalScrollBar))) return;
  ignoreCallbacks = true;
  boundsValid = false;
  UpdateScrollBars(true);
  ignoreCallbacks = false;
}

}  // namespace Tarq
