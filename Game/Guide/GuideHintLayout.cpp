// The guide overlay's hint layout: the hint's text wrapped to the room the view leaves beside its
// place, and the label kept inside the view and clear of what the overlay points with (spots,
// pointer, frame, markers, the action button, the objects lifted above the mask), of what the
// battle screen shows beneath (its cards, nameplates, counters and the unit details) and of the
// buttons and unit cards a tap reaches beneath the overlay.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleController.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {

// Design pixels: the hint's distance from the view's edges and from what it keeps clear of, the
// narrowest it wraps to, the step of the search for a clear place and how far it looks (up and
// down, then around).
constexpr float kViewMargin = 8.0f;
constexpr float kClearGap = 6.0f;
constexpr float kNarrowestHint = 180.0f;
constexpr float kSearchStep = 4.0f;
constexpr int32_t kSearchSteps = 120;
constexpr int32_t kSideSearchSteps = 40;
// The game root's design view, the view outside a UI root.
constexpr float kDesignHalfWidth = 320.0f;
constexpr float kDesignHalfHeight = 240.0f;
// The room a nameplate's name takes above its bar (the text mesh is no widget).
constexpr float kNameplateNameRoom = 16.0f;
// The room a leader's figure takes about its place on the battlefield (the sprite is no widget).
constexpr float kLeaderHalfWidth = 26.0f;
constexpr float kLeaderHalfHeight = 38.0f;

struct Box {
  float x0, y0, x1, y1;
  bool Overlaps(const Box& o, float gap) const {
    return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
  }
  bool Inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
  Box Moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  void Add(const Box& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
  }
};

bool Shown(VE::Component* component) {
  return VE::Present(component) && component->get_gameObject()->get_activeInHierarchy();
}

// The widget's rectangle in the local space of `space`.
Box RectIn(Tarq::UIWidget* widget, VE::Transform* space) {
  ManagedArrayOf<VE::Vector3>* corners = widget->GetWorldCorners();
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int32_t i = 0; i < corners->Length(); ++i) {
    const VE::Vector3 p = space->InverseTransformPoint((*corners)[size_t(i)]);
    box.Add({p.x, p.y, p.x, p.y});
  }
  return box;
}

// The union of the shown widgets of an object and its children; false when it shows none.
bool UnionOf(VE::GameObject* object, VE::Transform* space, Box& out) {
  if (!VE::Present(object) || !object->get_activeInHierarchy()) return false;
  ManagedArrayOf<Tarq::UIWidget*>* widgets = object->GetComponentsInChildrenGeneric<Tarq::UIWidget>(false);
  bool any = false;
  for (int32_t i = 0; widgets && i < widgets->Length(); ++i) {
    Tarq::UIWidget* widget = (*widgets)[size_t(i)];
    if (!Shown(widget) || widget->GetWidth() <= 0 || widget->GetHeight() <= 0) continue;
    const Box box = RectIn(widget, space);
    if (any) {
      out.Add(box);
    } else {
      out = box;
      any = true;
    }
  }
  return any;
}

void AddShown(Tarq::UIWidget* widget, VE::Transform* space, std::vector<Box>& boxes) {
  if (Shown(widget)) boxes.push_back(RectIn(widget, space));
}

// What the battle screen shows that a hint must not hide: its cards, nameplates (with their
// names), counters and the unit details while they show.
void AddBattleScreen(VE::Transform* space, std::vector<Box>& boxes) {
  BattleScreen* screen = BattleScreen::GetInstance();
  if (!VE::Present(screen) || !screen->get_gameObject()->get_activeInHierarchy()) return;
  for (int32_t i = 0; screen->unitCards && i < screen->unitCards->Length(); ++i)
    if (BattleCard* card = (*screen->unitCards)[size_t(i)]; Shown(card))
      AddShown(card->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>(), space, boxes);
  for (int32_t i = 0; screen->nameplates && i < screen->nameplates->Length(); ++i) {
    ParticipantPanel* plate = (*screen->nameplates)[size_t(i)];
    Box box{};
    if (VE::Present(plate) && UnionOf(plate->get_gameObject(), space, box)) {
      box.y1 += kNameplateNameRoom;
      boxes.push_back(box);
    }
  }
  for (int32_t i = 0; screen->counterLabels && i < screen->counterLabels->Length(); ++i)
    AddShown((*screen->counterLabels)[size_t(i)], space, boxes);
  // The leaders on the battlefield: a hint names them, it does not cover them.
  if (BattleController* controller = BattleController::FindBattleController();
      VE::Present(controller) && controller->participants)
    for (int32_t i = 0; i < controller->participants->Length(); ++i) {
      VE::Vector3 at{};
      if (!guide_steps::LeaderOnOverlay((*controller->participants)[size_t(i)], at)) continue;
      const VE::Vector3 p = space->InverseTransformPoint(at);
      boxes.push_back(
          {p.x - kLeaderHalfWidth, p.y - kLeaderHalfHeight, p.x + kLeaderHalfWidth, p.y + kLeaderHalfHeight});
    }
  UnitInfoPopup* details = screen->unitInfoPopup;
  Box box{};
  if (VE::Present(details) && details->GetAlpha() > 0.01f && UnionOf(details->get_gameObject(), space, box))
    boxes.push_back(box);
}

// Whether a tap at the box's middle (in `space`) would reach the object, the overlay's own layers
// passed over: a button or card behind another screen (the home page's buttons behind the unit
// collection) is not what the player sees there.
bool ReachedBeneath(VE::GameObject* object, const Box& box, VE::Transform* space, VE::Transform* overlay) {
  Tarq::UICamera* eventCamera = Tarq::UICamera::FindEventCameraForLayer(object->get_layer());
  VE::Camera* camera = VE::Present(eventCamera) ? eventCamera->GetCachedCamera() : nullptr;
  if (!VE::Present(camera)) return true;
  const VE::Vector3 middle =
      space->TransformPoint(VE::Vector3{(box.x0 + box.x1) / 2.0f, (box.y0 + box.y1) / 2.0f, 0.0f});
  VE::GameObject* reached = Tarq::UICamera::ObjectAtBeneath(camera->WorldToScreenPoint(middle), overlay);
  return VE::Present(reached) && reached->get_transform()->IsChildOf(object->get_transform());
}

// What the screens beneath show for a tap (not the overlay's own): their buttons and the unit
// cards with their names. A hint over one hides what the player may want to read or tap next.
void AddScreenTapTargets(VE::Transform* overlay, VE::Transform* space, std::vector<Box>& boxes) {
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return;
  auto add = [&](VE::Component* target, Box box) {
    if (!target->get_transform()->IsChildOf(overlay) && ReachedBeneath(target->get_gameObject(), box, space, overlay))
      boxes.push_back(box);
  };
  ManagedArrayOf<Tarq::UIButton*>* buttons =
      root->get_gameObject()->GetComponentsInChildrenGeneric<Tarq::UIButton>(false);
  for (int32_t i = 0; buttons && i < buttons->Length(); ++i) {
    Tarq::UIButton* button = (*buttons)[size_t(i)];
    if (!Shown(button)) continue;
    if (auto* widget = button->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>(); Shown(widget))
      add(button, RectIn(widget, space));
  }
  ManagedArrayOf<UnitCard*>* cards = root->get_gameObject()->GetComponentsInChildrenGeneric<UnitCard>(false);
  for (int32_t i = 0; cards && i < cards->Length(); ++i) {
    Box box{};
    if (UnitCard* card = (*cards)[size_t(i)]; Shown(card) && UnionOf(card->get_gameObject(), space, box))
      add(card, box);
  }
}

}  // namespace

void GuideOverlay::LateUpdate() {
  if (!Shown(hintLabel)) return;
  WrapHint();
  PlaceHint();
}

void GuideOverlay::WrapHint() {
  if (!VE::Present(hintLabel)) return;
  const float halfWidth = ViewHalfWidth(hintLabel->get_gameObject(), kDesignHalfWidth);
  if (halfWidth == hintWrappedFor) return;
  hintWrappedFor = halfWidth;
  // The room beside the place, by the pivot's column: a left pivot's text runs right, a right
  // one's left, a centred one's both ways.
  const float x = hintPlace.x, left = -halfWidth + kViewMargin, right = halfWidth - kViewMargin;
  const int32_t column = int32_t(hintLabel->GetPivot()) % 3;
  float room = column == 0 ? right - x : column == 2 ? x - left : 2.0f * std::min(right - x, x - left);
  room = std::clamp(room, kNarrowestHint, right - left);
  hintLabel->SetOverflow(Tarq::UILabel::Overflow::FitToText);
  // One line when it fits the room; else as few lines as the room allows, each about as long
  // as the others (the narrowest width that keeps that count), not a full line and a word.
  hintLabel->SetMaxFitWidth(0);
  hintLabel->LayoutText(true);
  const int32_t natural = hintLabel->GetWidth(), lineHeight = std::max(1, hintLabel->GetHeight());
  if (float(natural) <= room) return;
  hintLabel->SetMaxFitWidth(int32_t(room));
  hintLabel->LayoutText(true);
  const int32_t height = hintLabel->GetHeight();
  const int32_t lines = std::max(1, (height + lineHeight / 2) / lineHeight);
  for (int32_t width = std::max(int32_t(kNarrowestHint), natural / lines); width < int32_t(room); width += 8) {
    hintLabel->SetMaxFitWidth(width);
    hintLabel->LayoutText(true);
    if (hintLabel->GetHeight() <= height) return;
  }
  hintLabel->SetMaxFitWidth(int32_t(room));
  hintLabel->LayoutText(true);
}

void GuideOverlay::PlaceHint() {
  VE::Transform* label = hintLabel->get_transform();
  VE::Transform* space = label->get_parent();
  if (!VE::Present(space)) return;
  // The view in the hint's space, less its margin (outside a UI root: the design's view around
  // the hint's parent).
  Tarq::UIRoot* root = hintLabel->GetRoot();
  const float halfWidth = ViewHalfWidth(hintLabel->get_gameObject(), kDesignHalfWidth);
  const float halfHeight = VE::Present(root) ? float(root->get_virtualHeight()) / 2.0f : kDesignHalfHeight;
  VE::Vector3 low{-halfWidth + kViewMargin, -halfHeight + kViewMargin, 0.0f};
  VE::Vector3 high{halfWidth - kViewMargin, halfHeight - kViewMargin, 0.0f};
  if (VE::Present(root)) {
    VE::Transform* rootTransform = root->get_transform();
    low = space->InverseTransformPoint(rootTransform->TransformPoint(low));
    high = space->InverseTransformPoint(rootTransform->TransformPoint(high));
  }
  const Box view{low.x, low.y, high.x, high.y};

  std::vector<Box> clear;
  for (Tarq::UIWidget* widget : {spot, secondSpot, pointer, frame}) AddShown(widget, space, clear);
  for (int32_t i = 0; markers && i < markers->get_Count(); ++i) AddShown(markers->get_Item(i), space, clear);
  Box box{};
  if (VE::Present(actionButton) && UnionOf(actionButton->get_gameObject(), space, box)) clear.push_back(box);
  if (VE::Present(highlightParent)) {
    VE::Transform* lifted = highlightParent->get_transform();
    for (int32_t i = 0; i < lifted->get_childCount(); ++i)
      if (UnionOf(lifted->GetChild(i)->get_gameObject(), space, box)) clear.push_back(box);
  }
  AddBattleScreen(space, clear);
  AddScreenTapTargets(get_transform(), space, clear);

  auto fits = [&](const Box& at) {
    if (!at.Inside(view)) return false;
    for (const Box& other : clear)
      if (at.Overlaps(other, kClearGap)) return false;
    return true;
  };
  const VE::Vector3 now = label->get_localPosition();
  const Box here = RectIn(hintLabel, space);
  // The commanded place, moved inside the view.
  Box start = here.Moved(hintPlace.x - now.x, hintPlace.y - now.y);
  float dx0 = 0.0f, dy0 = 0.0f;
  if (start.x0 < view.x0) dx0 = view.x0 - start.x0;
  if (start.x1 > view.x1) dx0 = std::max(view.x0 - start.x0, view.x1 - start.x1);
  if (start.y0 < view.y0) dy0 = view.y0 - start.y0;
  if (start.y1 > view.y1) dy0 = std::max(view.y0 - start.y0, view.y1 - start.y1);
  start = start.Moved(dx0, dy0);
  // That place while it fits; else the place found before while it still fits (the hint moves
  // only when something came over it); else the nearest that fits, up or down before sideways.
  auto placeAt = [&](float dx, float dy) {
    const VE::Vector3 at{hintPlace.x + dx, hintPlace.y + dy, hintPlace.z};
    if (at.x != now.x || at.y != now.y) label->set_localPosition(at);
  };
  if (fits(start)) {
    placeAt(dx0, dy0);
    return;
  }
  if (fits(here) || hintStuck) return;
  float bestX = dx0, bestY = dy0;
  bool found = false;
  for (int32_t step = 1; !found && step <= kSearchSteps; ++step) {
    const float d = kSearchStep * float(step);
    for (const float dy : {d, -d})
      if (!found && fits(start.Moved(0.0f, dy))) {
        bestX = dx0, bestY = dy0 + dy, found = true;
      }
  }
  for (int32_t ring = 1; !found && ring <= kSideSearchSteps; ++ring) {
    const float d = kSearchStep * float(ring);
    for (int32_t k = -ring; !found && k <= ring; ++k) {
      const float along = kSearchStep * float(k);
      for (const auto& [dx, dy] :
           {std::pair{d, along}, std::pair{-d, along}, std::pair{along, d}, std::pair{along, -d}})
        if (!found && fits(start.Moved(dx, dy))) {
          bestX = dx0 + dx, bestY = dy0 + dy, found = true;
        }
    }
  }
  // Nowhere clear: inside the view at least, and no search again until the next hint (or until
  // a place above fits again).
  hintStuck = !found;
  placeAt(bestX, bestY);
}

}  // namespace Game
