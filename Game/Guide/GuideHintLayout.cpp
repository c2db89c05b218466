// The guide overlay's hint layout: the hint's text wrapped to the room the view leaves beside its
// place, its tap prompt and plate laid about it, and the whole kept inside the view and clear of
// what the overlay points with (spots, pointer, frame, markers, the action button, the objects
// lifted above the mask), of what the battle screen shows beneath (its cards, nameplates,
// counters and the unit details) and of the unit cards and buttons a tap reaches beneath the
// overlay (under the mask too: the player reads them there).
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleController.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Guide/GuideRects.h"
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
// narrowest it wraps to, the step of the search for a clear place and how far it looks.
constexpr float kViewMargin = 8.0f;
constexpr float kClearGap = 6.0f;
constexpr float kNarrowestHint = 180.0f;
constexpr float kSearchStep = 4.0f;
constexpr int32_t kSearchSteps = 120;
// The plate's room about the hint's text and its tap prompt, and the prompt's gap under the text.
constexpr float kPlatePadX = 10.0f;
constexpr float kPlatePadY = 6.0f;
constexpr float kPromptGap = 2.0f;
// The game root's design view, the view outside a UI root.
constexpr float kDesignHalfWidth = 320.0f;
constexpr float kDesignHalfHeight = 240.0f;
// The room a nameplate's name takes above its bar (the text mesh is no widget).
constexpr float kNameplateNameRoom = 16.0f;
// A hint beside its target: the plate's gap from the target's edge, and the least of the
// target's span along that edge the plate keeps beside it when it slides to a clear place.
constexpr float kBesideGap = 8.0f;
constexpr float kBesideOverlap = 12.0f;
// The room a leader's figure takes about its place on the battlefield (the sprite is no widget).
constexpr float kLeaderHalfWidth = 26.0f;
constexpr float kLeaderHalfHeight = 38.0f;

using Box = GuideRect;
using guide_rects::RectIn;
using guide_rects::Shown;
using guide_rects::UnionOf;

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

// A tap target of the screens beneath and whether a tap at its middle reaches it, found out (a
// raycast) only once a place for the hint would overlap it.
struct TapTarget {
  VE::GameObject* object;
  Box box;
  int8_t reached;  // -1 not yet known
};

// What the screens beneath show for a tap (not the overlay's own): the unit cards with their
// names, and their buttons with their words, which the player reads under a dimmed mask as well.
// A hint over one that a tap reaches hides what the player may want to read or tap next.
void AddScreenTapTargets(VE::Transform* overlay, VE::Transform* space, std::vector<TapTarget>& targets) {
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return;
  auto add = [&](VE::Component* target, Box box) {
    if (!target->get_transform()->IsChildOf(overlay)) targets.push_back({target->get_gameObject(), box, -1});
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

// The sides of a target a hint can stand on.
enum class Side { Above, Below, Right, Left };

// The sides in the order a hint tries them: the one its pivot faces (a bottom pivot's text runs
// up from its place, so it stands above; a top one's below; a left one's right of the target; a
// right one's left; a centred one above), then the opposite one, then the two across.
std::array<Side, 4> SidesFor(VE::Vector2 pivot) {
  if (pivot.y == 1.0f) return {Side::Below, Side::Above, Side::Right, Side::Left};
  if (pivot.y == 0.5f && pivot.x == 0.0f) return {Side::Right, Side::Left, Side::Above, Side::Below};
  if (pivot.y == 0.5f && pivot.x == 1.0f) return {Side::Left, Side::Right, Side::Above, Side::Below};
  return {Side::Above, Side::Below, Side::Right, Side::Left};
}

// Whether the block stands beside the target: kBesideGap off one of its edges, with at least the
// span along it that a slide keeps.
bool StandsBeside(const Box& block, const Box& target) {
  constexpr float kSlack = 0.5f;
  auto near = [](float gap) { return std::fabs(gap - kBesideGap) <= kSlack; };
  auto shares = [](float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) - std::max(a0, b0) >= std::min(kBesideOverlap, (b1 - b0) / 2.0f) - kSlack;
  };
  const bool across = shares(block.x0, block.x1, target.x0, target.x1);
  const bool upright = shares(block.y0, block.y1, target.y0, target.y1);
  return (across && (near(block.y0 - target.y1) || near(target.y0 - block.y1))) ||
         (upright && (near(block.x0 - target.x1) || near(target.x0 - block.x1)));
}

// The move that brings the block beside the target, kBesideGap off the side's edge and centred
// along it, then slid along the edge: first into the view, then the nearest way to a clear place,
// never so far that less than kBesideOverlap of the target's span stays beside it. False when
// that side has no clear place.
bool BesideOn(Side side, const Box& target, const Box& block, const Box& view,
              const std::function<bool(const Box&)>& fits, float& dx, float& dy) {
  const bool upright = side == Side::Above || side == Side::Below;
  const float width = block.x1 - block.x0, height = block.y1 - block.y0;
  // Across: the block's near edge kBesideGap off the target's.
  float x0 = 0.0f, y0 = 0.0f;
  switch (side) {
    case Side::Above: y0 = target.y1 + kBesideGap; break;
    case Side::Below: y0 = target.y0 - kBesideGap - height; break;
    case Side::Right: x0 = target.x1 + kBesideGap; break;
    case Side::Left: x0 = target.x0 - kBesideGap - width; break;
  }
  // Along: centred on the target, then inside the view, within the slide the target allows.
  const float size = upright ? width : height;
  const float low = upright ? target.x0 : target.y0, high = upright ? target.x1 : target.y1;
  const float overlap = std::min(kBesideOverlap, (high - low) / 2.0f);
  const float least = low + overlap - size, most = high - overlap;
  float along = (low + high - size) / 2.0f;
  const float viewLow = upright ? view.x0 : view.y0, viewHigh = (upright ? view.x1 : view.y1) - size;
  along = std::clamp(std::clamp(along, viewLow, std::max(viewLow, viewHigh)), least, most);
  auto at = [&](float a) { return upright ? Box{a, y0, a + width, y0 + height} : Box{x0, a, x0 + width, a + height}; };
  for (int32_t k = 0; k <= kSearchSteps; ++k) {
    const float step = kSearchStep * float(k);
    for (const float a : {along + step, along - step}) {
      if (a < least || a > most) continue;
      if (const Box place = at(a); fits(place)) {
        dx = place.x0 - block.x0;
        dy = place.y0 - block.y0;
        return true;
      }
    }
    if (along + step > most && along - step < least) break;
  }
  return false;
}

}  // namespace

void GuideOverlay::LateUpdate() {
  if (!Shown(hintLabel)) return;
  WrapHint();
  DressHint();
  PlaceHint();
}

void GuideOverlay::DressHint() {
  if (!VE::Present(hintLabel)) return;
  VE::Transform* label = hintLabel->get_transform();
  const Box text = RectIn(hintLabel, label);
  ManagedString* promptText = VE::Present(tapPrompt) ? tapPrompt->GetText() : nullptr;
  if (VE::Present(tapPrompt) && tapPrompt->get_gameObject()->get_activeSelf() != tapAdvances) hintDressed = false;
  // Laid about this text box, tap state and prompt already: a new layout of the prompt would
  // rebuild what is drawn for nothing.
  if (hintDressed && dressedTap == tapAdvances && dressedTextBox.x == text.x0 && dressedTextBox.y == text.y0 &&
      dressedTextBox.z == text.x1 && dressedTextBox.w == text.y1 && ManagedStrings::Equals(dressedPrompt, promptText))
    return;
  hintDressed = true;
  dressedTap = tapAdvances;
  dressedTextBox = VE::Vector4{text.x0, text.y0, text.x1, text.y1};
  dressedPrompt = promptText;
  Box block = text;
  // The prompt, while a tap advances the guide, centred under the text.
  if (VE::Present(tapPrompt)) {
    VE::GameObject* prompt = tapPrompt->get_gameObject();
    if (prompt->get_activeSelf() != tapAdvances) prompt->SetActive(tapAdvances);
    if (tapAdvances) {
      tapPrompt->SetOverflow(Tarq::UILabel::Overflow::FitToText);
      tapPrompt->SetMaxFitWidth(0);
      tapPrompt->LayoutText(true);
      tapPrompt->get_transform()->set_localPosition(
          VE::Vector3{std::round((text.x0 + text.x1) / 2.0f), text.y0 - kPromptGap, 0.0f});
      block.Add(RectIn(tapPrompt, label));
    }
  }
  // The plate under both, with its room about them.
  if (VE::Present(hintPlate)) {
    hintPlate->get_transform()->set_localPosition(
        VE::Vector3{std::round((block.x0 + block.x1) / 2.0f), std::round((block.y0 + block.y1) / 2.0f), 0.0f});
    hintPlate->SetWidth(int32_t(std::ceil(block.x1 - block.x0 + 2.0f * kPlatePadX)));
    hintPlate->SetHeight(int32_t(std::ceil(block.y1 - block.y0 + 2.0f * kPlatePadY)));
  }
}

void GuideOverlay::WrapHint() {
  if (!VE::Present(hintLabel)) return;
  const float halfWidth = ViewHalfWidth(hintLabel->get_gameObject(), kDesignHalfWidth);
  if (halfWidth == hintWrappedFor) return;
  hintWrappedFor = halfWidth;
  // The room beside the place, by the pivot's side (its offset across, 0 left to 1 right): a
  // left pivot's text runs right, a right one's left, a centred one's both ways.
  const float x = hintPlace.x, left = -halfWidth + kViewMargin, right = halfWidth - kViewMargin;
  const float across = hintLabel->GetPivotOffset().x;
  float room = across == 0.0f ? right - x : across == 1.0f ? x - left : 2.0f * std::min(right - x, x - left);
  // Less the plate's room on either side of the text.
  room = std::clamp(room - 2.0f * kPlatePadX, kNarrowestHint, right - left - 2.0f * kPlatePadX);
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
  std::vector<TapTarget> targets;
  AddScreenTapTargets(get_transform(), space, targets);

  auto fits = [&](const Box& at) {
    if (!at.Inside(view)) return false;
    for (const Box& other : clear)
      if (at.Overlaps(other, kClearGap)) return false;
    for (TapTarget& target : targets) {
      if (!at.Overlaps(target.box, kClearGap)) continue;
      if (target.reached < 0) target.reached = ReachedBeneath(target.object, target.box, space, get_transform());
      if (target.reached) return false;
    }
    return true;
  };
  const VE::Vector3 now = label->get_localPosition();
  // The hint with its plate and prompt, as one block.
  Box here = RectIn(hintLabel, space);
  UnionOf(hintLabel->get_gameObject(), space, here);
  // Beside its target, wherever the screen shows the target now: the first side in the pivot's
  // order with a clear place (the hint keeps its place while that still is one).
  Box target{};
  if (VE::Present(hintTarget) && UnionOf(hintTarget->get_gameObject(), space, target)) {
    // Beside the target with its spot's halo (or its frame) where there is room, else at the
    // target's own edge over the halo; each time clear as `fits` is, but of what lies on what it
    // stands beside (the target lifted, its marks, the pointer on it).
    Box marked = target;
    for (Tarq::UIWidget* widget : {spot, secondSpot, frame})
      if (Shown(widget))
        if (const Box mark = RectIn(widget, space); mark.Overlaps(target, 0.0f)) marked.Add(mark);
    const VE::Vector2 pivot = hintLabel->GetPivotOffset();
    for (const Box& beside : {marked, target}) {
      std::vector<Box> others;
      for (const Box& other : clear)
        if (!other.Overlaps(beside, 0.0f)) others.push_back(other);
      auto fitsBeside = [&](const Box& at) {
        if (!at.Inside(view)) return false;
        for (const Box& other : others)
          if (at.Overlaps(other, kClearGap)) return false;
        for (TapTarget& tap : targets) {
          if (tap.box.Overlaps(beside, 0.0f) || !at.Overlaps(tap.box, kClearGap)) continue;
          if (tap.reached < 0) tap.reached = ReachedBeneath(tap.object, tap.box, space, get_transform());
          if (tap.reached) return false;
        }
        return true;
      };
      // Standing beside it already, clear: it stays (a pulsing pointer near it does not shake it).
      if (StandsBeside(here, beside) && fitsBeside(here)) return;
      for (const Side side : SidesFor(pivot)) {
        float dx = 0.0f, dy = 0.0f;
        if (!BesideOn(side, beside, here, view, fitsBeside, dx, dy)) continue;
        if (dx != 0.0f || dy != 0.0f) label->set_localPosition(VE::Vector3{now.x + dx, now.y + dy, now.z});
        return;
      }
    }
  }
  // The commanded place, moved inside the view.
  Box start = here.Moved(hintPlace.x - now.x, hintPlace.y - now.y);
  float dx0 = 0.0f, dy0 = 0.0f;
  if (start.x0 < view.x0) dx0 = view.x0 - start.x0;
  if (start.x1 > view.x1) dx0 = std::max(view.x0 - start.x0, view.x1 - start.x1);
  if (start.y0 < view.y0) dy0 = view.y0 - start.y0;
  if (start.y1 > view.y1) dy0 = std::max(view.y0 - start.y0, view.y1 - start.y1);
  start = start.Moved(dx0, dy0);
  // That place while it fits; else the place found before while it still fits (the hint moves
  // only when something came over it); else the nearest that fits.
  auto placeAt = [&](float dx, float dy) {
    const VE::Vector3 at{hintPlace.x + dx, hintPlace.y + dy, hintPlace.z};
    if (at.x != now.x || at.y != now.y) label->set_localPosition(at);
  };
  if (fits(start)) {
    placeAt(dx0, dy0);
    return;
  }
  if (fits(here) || hintStuck) return;
  // The nearest place that fits, by its distance from the commanded one (an upright move before
  // a sideways one as near): rings of growing reach until no nearer place can follow.
  float bestX = dx0, bestY = dy0, best = INFINITY;
  for (int32_t ring = 1; ring <= kSearchSteps && kSearchStep * float(ring) < best; ++ring) {
    const float d = kSearchStep * float(ring);
    for (int32_t k = -ring; k <= ring; ++k) {
      const float along = kSearchStep * float(k);
      for (const auto& [dx, dy] :
           {std::pair{along, d}, std::pair{along, -d}, std::pair{d, along}, std::pair{-d, along}}) {
        const float distance = std::hypot(dx, dy) + 0.001f * std::fabs(dx);
        if (distance < best && fits(start.Moved(dx, dy))) {
          bestX = dx0 + dx, bestY = dy0 + dy, best = distance;
        }
      }
    }
  }
  const bool found = best < INFINITY;
  // Nowhere clear: inside the view at least, and no search again until the next hint (or until
  // a place above fits again).
  hintStuck = !found;
  placeAt(bestX, bestY);
}

}  // namespace Game
