#pragma once
// What the grid and the table share in listing their children: the children in order, the
// inactive ones left out when the component hides them, then sorted by its sorting (by name,
// across, down, or else the custom comparison, the component's own Sort without one).
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"

namespace Tarq {
template <class Owner, class Comparison>
System::Collections::Generic::List<VeltoEngine::Transform*>* SortedChildren(Owner* owner, bool sortable,
                                                                            Comparison* custom) {
  namespace VE = VeltoEngine;
  auto* list = RuntimeApi::New<System::Collections::Generic::List<VE::Transform*>>();
  VE::Transform* self = owner->get_transform();
  const int32_t count = self->get_childCount();
  for (int32_t i = 0; i < count; ++i) {
    VE::Transform* child = self->GetChild(i);
    if (owner->hideInactive && (!VE::Present(child) || !TarqTools::GetActive(child->get_gameObject()))) continue;
    list->Add(child);
  }
  using Sorting = typename Owner::Sorting;
  if (!sortable) return list;
  switch (owner->sorting) {
    case Sorting::None: break;
    case Sorting::Alphabetic: list->SortWith(&UIGrid::SortByName); break;
    case Sorting::Horizontal: list->SortWith(&UIGrid::SortHorizontal); break;
    case Sorting::Vertical: list->SortWith(&UIGrid::SortVertical); break;
    default:
      if (custom)
        list->Sort(custom);
      else
        owner->Sort(list);
      break;
  }
  return list;
}
}  // namespace Tarq
