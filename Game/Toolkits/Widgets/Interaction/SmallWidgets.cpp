/*
 * Reports whether a popup list is open: one must be current, with its drop-down present or closing
 * time ahead.
 */
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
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

}  // namespace Tarq
