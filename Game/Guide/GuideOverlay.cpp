/*
 * Draws the aids a guide puts over the game: mask, spots, pointer, hint, frame and markers.
 * Callers reach the one registered overlay through static methods, and Show passes a command code
 * with boxed arguments to RunCommand, which checks their types before using them. Taps travel the
 * other way as events: the action button raises the skip event that GuideManager handles, and the
 * mask raises a tap event while tapAdvances is set. Awake has to run before the first command,
 * since it records the spots' own sizes and sets up the marker list.
 */
#include "Game/Guide/GuideOverlay.h"

#include <type_traits>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Math/Color.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
namespace events = game_content::events;

// A reference the overlay needs: a missing (or destroyed) one stops the command here.
template <class T>
T* Need(T* reference) {
  bool present = reference != nullptr;
  // An engine object can be destroyed while its pointer is still non-null, so these types are
  // tested with Present; other managed types, such as lists, only need the null test.
  if constexpr (std::is_base_of_v<VE::Object, T>) present = VE::Present(reference);
  if (!present) RuntimeApi::RaiseNullReferenceException("the guide overlay lacks a reference its command needs");
  return reference;
}

// Argument i of a command, of the managed type T (a value type, unboxed).
template <class T>
T ValueArgument(ManagedArrayOf<ManagedObject*>* arguments, int32_t i) {
  if (!arguments || i >= arguments->Length())
    RuntimeApi::RaiseArgumentException("arguments", "the guide command lacks an argument");
  ManagedObject* boxed = (*arguments)[size_t(i)];
  // The class must match exactly, with no conversion: a boxed int32 passed where a bool is
  // expected raises, and so does null.
  if (!boxed || boxed->GetClass() != ClassOf<T>())
    RuntimeApi::RaiseInvalidCastException("a guide command argument has another type");
  return *static_cast<T*>(RuntimeApi::Unbox(boxed));
}

// Argument i of a command, a reference of class T (none stays none).
template <class T>
T* ReferenceArgument(ManagedArrayOf<ManagedObject*>* arguments, int32_t i) {
  if (!arguments || i >= arguments->Length())
    RuntimeApi::RaiseArgumentException("arguments", "the guide command lacks an argument");
  ManagedObject* value = (*arguments)[size_t(i)];
  // Unlike a value argument, a reference may be null or of a derived class.
  if (value && !RuntimeApi::IsAssignableFrom(ClassOf<T>(), value->GetClass()))
    RuntimeApi::RaiseInvalidCastException("a guide command argument has another type");
  return static_cast<T*>(value);
}

void SetObjectActive(VE::Component* component, bool active) { Need(component)->get_gameObject()->SetActive(active); }

void PlaceAt(VE::Component* component, VE::Vector3 world) {
  SetObjectActive(component, true);
  component->get_transform()->set_position(world);
}

void RaiseBare(int32_t id) { GameEventBus::GetInstance()->Dispatch(id, nullptr); }
}  // namespace

GuideOverlay* GuideOverlay::GetInstance() { return VE::Present(s_Instance) ? s_Instance : nullptr; }

void GuideOverlay::Register(GuideOverlay* overlay) {
  // Registering null is allowed and leaves no overlay, after which Show, SetVisible and Reset do
  // nothing.
  s_Instance = overlay;
  if (!VE::Present(overlay)) return;
  // Activated and deactivated at once, so that its wake-up runs now.
  VE::GameObject* object = overlay->get_gameObject();
  object->SetActive(true);
  object->SetActive(false);
}

void GuideOverlay::Show(int32_t code, ManagedArrayOf<ManagedObject*>* arguments) {
  if (GuideOverlay* overlay = GetInstance()) overlay->RunCommand(code, arguments);
}

void GuideOverlay::SetVisible(bool visible) {
  if (GuideOverlay* overlay = GetInstance()) overlay->get_gameObject()->SetActive(visible);
}

void GuideOverlay::Reset() {
  GuideOverlay* overlay = GetInstance();
  if (!overlay) return;
  // Set directly rather than through the TapAdvances command, which would also lay out a hint that
  // is about to be hidden.
  overlay->tapAdvances = false;
  overlay->RunCommand(int32_t(GuideCommand::HideAll), nullptr);
  auto* clear = ManagedArrayOf<ManagedObject*>::New(1);
  bool dimmed = false;
  (*clear)[0] = RuntimeApi::Box(ClassOf<bool>(), &dimmed);
  // Has to follow HideAll, which switches the mask off; this command switches it on again in its
  // clear state.
  overlay->RunCommand(int32_t(GuideCommand::Mask), clear);
}

VE::Component* GuideOverlay::GetHighlightParent() {
  GuideOverlay* overlay = GetInstance();
  // Raises instead of returning null, so callers must make sure an overlay is registered.
  if (!overlay) RuntimeApi::RaiseNullReferenceException("no guide overlay is registered");
  return overlay->highlightParent;
}

// Converts a world position into the space of the hint label's parent, which is what the Hint
// command takes as its first argument. With an unrotated, unscaled parent at (100, 0, 0), world
// (130, 20, 0) becomes (30, 20, 0). Without a label or parent the position comes back unchanged.
VE::Vector3 GuideOverlay::HintPlaceAt(VE::Vector3 world) {
  GuideOverlay* overlay = GetInstance();
  if (!overlay || !VE::Present(overlay->hintLabel)) return world;
  VE::Transform* parent = overlay->hintLabel->get_transform()->get_parent();
  return VE::Present(parent) ? parent->InverseTransformPoint(world) : world;
}

VE::Vector3 GuideOverlay::GetHintPosition() {
  GuideOverlay* overlay = GetInstance();
  if (!overlay) return VE::Vector3{0.0f, 0.0f, 0.0f};
  // Where the hint's command placed it: the layout that keeps the label in view and clear of
  // what it points at moves what is drawn, not the place the steps lay things out from.
  VE::Transform* label = Need(overlay->hintLabel)->get_transform();
  VE::Transform* parent = label->get_parent();
  // The reverse of HintPlaceAt: with that same parent, a hintPlace of (30, 20, 0) gives world
  // (130, 20, 0).
  return VE::Present(parent) ? parent->TransformPoint(overlay->hintPlace) : label->get_position();
}

void GuideOverlay::Awake() {
  Tarq::AddClick(maskButton, [this] { OnMaskClicked(); });
  Tarq::AddClick(actionButton, [this] { OnActionButton(); });
  markers = RuntimeApi::New<System::Collections::Generic::List<Tarq::UIWidget*>>();
  // The template itself is marker 0; copies begin at index 1.
  markers->Add(markerTemplate);
  // Taken before any command resizes the spots, because PlaceSpot falls back to these sizes.
  if (VE::Present(spot)) spotSize = VE::Vector2{float(spot->GetWidth()), float(spot->GetHeight())};
  if (VE::Present(secondSpot))
    secondSpotSize = VE::Vector2{float(secondSpot->GetWidth()), float(secondSpot->GetHeight())};
  get_gameObject()->SetActive(false);
}

void GuideOverlay::PlaceSpot(Tarq::UIWidget* which, VE::Vector2 ownSize, ManagedArrayOf<ManagedObject*>* arguments) {
  PlaceAt(which, ValueArgument<VE::Vector3>(arguments, 0));
  // With a size the spot takes the shape of what it marks; without one, its own.
  const VE::Vector2 size = arguments->Length() > 1 ? ValueArgument<VE::Vector2>(arguments, 1) : ownSize;
  // Written as a negated test so that NaN fails it as well as zero and negative sizes; the spot is
  // then moved and shown but keeps its present size.
  if (!(size.x > 0.0f && size.y > 0.0f)) return;
  which->SetWidth(int32_t(size.x));
  which->SetHeight(int32_t(size.y));
}

void GuideOverlay::ReplayPointer() {
  for (int32_t i = 0; pointerTweens && i < pointerTweens->Length(); ++i) {
    Tarq::UITweenBase* tween = Need((*pointerTweens)[size_t(i)]);
    // Rewound first, so that a tween that is halfway or finished plays again from its start.
    tween->Rewind();
    tween->PlayForward();
  }
}

void GuideOverlay::OnMaskClicked() {
  // A tap either advances the guide or, when the step waits for something else, replays the
  // visible pointer to draw the eye back to it.
  if (tapAdvances) {
    RaiseBare(events::kGuideTap);
    return;
  }
  if (VE::Present(pointer) && pointer->get_gameObject()->get_activeSelf()) ReplayPointer();
}

void GuideOverlay::OnActionButton() { RaiseBare(events::kGuideSkip); }

Tarq::UIWidget* GuideOverlay::GetMarker(int32_t index) {
  if (index < 0) return nullptr;
  if (!markers) {
    markers = RuntimeApi::New<System::Collections::Generic::List<Tarq::UIWidget*>>();
    markers->Add(markerTemplate);
  }
  // Grows the list just far enough: with only the template in it, index 3 adds three copies.
  // Copies stay in the list and are reused by later commands, so their number follows the highest
  // index asked for.
  while (markers->get_Count() <= index) {
    Tarq::UIWidget* source = Need(markerTemplate);
    Tarq::UIRoot* root = source->GetRoot();
    VE::Transform* parent = VE::Present(root) ? root->get_transform() : source->get_transform()->get_parent();
    markers->Add(GameHelpers::InstantiatePrefabUnder<Tarq::UIWidget*>(source->get_gameObject(), parent,
                                                                      VE::Vector3{0.0f, 0.0f, 0.0f}));
  }
  return markers->get_Item(index);
}

void GuideOverlay::RunCommand(int32_t code, ManagedArrayOf<ManagedObject*>* arguments) {
  switch (GuideCommand(code)) {
    case GuideCommand::HideAll:
      // Each hide demands its reference, so a missing piece raises and the ones after it are not
      // reached. The action button is not part of this command and has to be hidden separately.
      SetObjectActive(spot, false);
      SetObjectActive(pointer, false);
      SetObjectActive(hintLabel, false);
      SetObjectActive(mask, false);
      SetObjectActive(frame, false);
      SetObjectActive(secondSpot, false);
      for (int32_t i = 0; markers && i < markers->get_Count(); ++i) SetObjectActive(markers->get_Item(i), false);
      break;
    case GuideCommand::TapAdvances:
      tapAdvances = ValueArgument<bool>(arguments, 0);
      // The shown hint says so (or no longer) under its text.
      if (VE::Present(hintLabel) && hintLabel->get_gameObject()->get_activeSelf()) {
        DressHint();
        PlaceHint();
      }
      break;
    case GuideCommand::ActionButton: {
      const bool visible = ValueArgument<bool>(arguments, 0);
      SetObjectActive(actionButton, visible);
      // Without a second argument the button keeps the text it had.
      if (arguments && arguments->Length() > 1)
        Need(actionLabel)->SetText(ReferenceArgument<ManagedString>(arguments, 1));
      break;
    }
    case GuideCommand::Mask: {
      const bool dimmed = ValueArgument<bool>(arguments, 0);
      SetObjectActive(mask, true);
      const VE::Color colour{0.0f, 0.0f, 0.0f, dimmed ? 0.26f : 0.01f};
      // Every state gets the same colour, so the mask never changes colour when touched.
      Tarq::UIButton* button = Need(maskButton);
      button->SetNormalColor(colour);
      button->hover = colour;
      button->pressed = colour;
      button->disabledColor = colour;
      // The mask draws that colour from now on, whatever the button tints: a step that turns a
      // dimmed mask clear shows the page in that frame.
      Need(mask)->SetColor(colour);
      break;
    }
    case GuideCommand::Spot: PlaceSpot(spot, spotSize, arguments); break;
    case GuideCommand::Pointer: {
      const VE::Vector3 world = ValueArgument<VE::Vector3>(arguments, 0);
      SetObjectActive(pointer, true);
      ReplayPointer();
      // The place is set after the replay, so it wins over any position the rewound tweens may
      // apply at once.
      pointer->get_transform()->set_position(world);
      break;
    }
    case GuideCommand::Hint: {
      // The three required arguments are read before anything changes, so a wrong one raises while
      // the previous hint is still intact. The position is local to the label's parent, unlike the
      // world positions of the spots, pointer and frame.
      const VE::Vector3 local = ValueArgument<VE::Vector3>(arguments, 0);
      const int32_t pivot = ValueArgument<int32_t>(arguments, 1);
      ManagedString* text = ReferenceArgument<ManagedString>(arguments, 2);
      SetObjectActive(hintLabel, true);
      hintLabel->SetText(text);
      hintLabel->pivot = Tarq::UIWidget::Pivot(pivot);
      hintLabel->MarkAsChanged();
      hintLabel->get_transform()->set_localPosition(local);
      hintPlace = local;
      // The target it stands beside, when the command names one.
      VE::Component* target = arguments->Length() > 3 ? ReferenceArgument<VE::Component>(arguments, 3) : nullptr;
      hintTarget = VE::Present(target) ? target->get_transform() : nullptr;
      // The layout state left by the previous hint is cleared before the new text is wrapped,
      // dressed and placed.
      hintWrappedFor = 0.0f;
      hintStuck = false;
      WrapHint();
      DressHint();
      PlaceHint();
      break;
    }
    case GuideCommand::Frame: {
      const VE::Vector3 world = ValueArgument<VE::Vector3>(arguments, 0);
      // The size is required here, and is read before the frame is shown.
      const VE::Vector2 size = ValueArgument<VE::Vector2>(arguments, 1);
      PlaceAt(frame, world);
      // Truncated toward zero to whole pixels.
      frame->SetWidth(int32_t(size.x));
      frame->SetHeight(int32_t(size.y));
      break;
    }
    case GuideCommand::Markers: {
      auto* placements = ReferenceArgument<System::Collections::Generic::List<GuideMarkerPlacement*>>(arguments, 0);
      // A null list raises, while an empty one does nothing. Placement i uses marker i, and
      // markers beyond the list are left as they are: two placements after four leave markers 2
      // and 3 showing until HideMarkers or HideAll.
      for (int32_t i = 0; Need(placements) && i < placements->get_Count(); ++i) {
        GuideMarkerPlacement* placement = Need(placements->get_Item(i));
        Tarq::UIWidget* marker = Need(GetMarker(i));
        marker->get_gameObject()->SetActive(true);
        marker->SetWidth(int32_t(placement->width));
        marker->SetHeight(int32_t(placement->height));
        VE::Transform* transform = marker->get_transform();
        transform->set_position(VE::Vector3{placement->x, placement->y, placement->z});
        transform->set_localEulerAngles(VE::Vector3{0.0f, 0.0f, placement->rotation});
        // The tween is optional; a reused marker that has one starts its animation over.
        if (Tarq::UITweenBase* tween = marker->get_gameObject()->GetComponentGeneric<Tarq::UITweenBase>();
            VE::Present(tween)) {
          tween->Rewind();
          tween->PlayForward();
        }
      }
      break;
    }
    case GuideCommand::SecondSpot: PlaceSpot(secondSpot, secondSpotSize, arguments); break;
    case GuideCommand::HideMask: SetObjectActive(mask, false); break;
    case GuideCommand::HideSpot: SetObjectActive(spot, false); break;
    case GuideCommand::HidePointer: SetObjectActive(pointer, false); break;
    case GuideCommand::HideHint: SetObjectActive(hintLabel, false); break;
    case GuideCommand::HideFrame: SetObjectActive(frame, false); break;
    case GuideCommand::HideMarkers:
      for (int32_t i = 0; markers && i < markers->get_Count(); ++i) SetObjectActive(markers->get_Item(i), false);
      break;
    case GuideCommand::HideSecondSpot: SetObjectActive(secondSpot, false); break;
    // Unknown codes are ignored without an error.
    default: break;
  }
}

}  // namespace Game
