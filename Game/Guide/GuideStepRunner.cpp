/*
 * Turns step-table rows and event data into overlay commands, bus events and scene lookups for the
 * guided battles. A target number and index become a transform in TargetTransform; MarkerPoint and
 * ShowSpot derive a point or a size from it before a Traced command is sent. Scene objects a step
 * cannot do without raise a managed failure when missing, so one Guarded block around a handler
 * can catch it and hand it to LogFailure. Raised events, step changes and ShowTraced commands
 * write to the same optional observer, so their lines appear in call order.
 */
#include "Game/Guide/GuideStepRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideMarkerPlacement.h"
#include "Game/Guide/GuideRects.h"
#include "Game/Guide/GuideSequence.h"
#include "Game/Guide/GuideSequenceBase.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"

namespace guide_run {
namespace {
namespace VE = VeltoEngine;
namespace gc = game_content;

// The trace's text of one command argument.
std::string GuideArgumentText(ManagedObject* argument) {
  // Boxed values are matched by exact class, the marker list and components through ManagedCast. A
  // boxed Vector3 of 1, 2, 0 reads (1.0,2.0,0.0); an argument that no test below recognises reads
  // as a question mark.
  if (!argument) return "null";
  ManagedClass* klass = argument->GetClass();
  char buffer[96];
  if (klass == ClassOf<bool>()) return *static_cast<bool*>(RuntimeApi::Unbox(argument)) ? "true" : "false";
  if (klass == ClassOf<int32_t>()) return std::to_string(*static_cast<int32_t*>(RuntimeApi::Unbox(argument)));
  if (klass == ClassOf<VE::Vector3>()) {
    const VE::Vector3 v = *static_cast<VE::Vector3*>(RuntimeApi::Unbox(argument));
    std::snprintf(buffer, sizeof(buffer), "(%.1f,%.1f,%.1f)", v.x, v.y, v.z);
    return buffer;
  }
  if (klass == ClassOf<VE::Vector2>()) {
    const VE::Vector2 v = *static_cast<VE::Vector2*>(RuntimeApi::Unbox(argument));
    std::snprintf(buffer, sizeof(buffer), "(%.1f,%.1f)", v.x, v.y);
    return buffer;
  }
  // The quotes keep a string argument with the text null apart from a missing argument, which is
  // written as a bare null.
  if (klass == ClassOf<ManagedString>())
    return "\"" + RuntimeApi::StringToUTF8(reinterpret_cast<ManagedString*>(argument)) + "\"";
  if (auto* list = ManagedCast<System::Collections::Generic::List<Game::GuideMarkerPlacement*>>(argument)) {
    // Two markers read like [(1.0,2.0,90,40x60) (3.0,4.0,0,40x60)]: x, y, rotation and size, with
    // the depth z left out. The separator is put before every entry but the first.
    std::string text = "[";
    for (int32_t i = 0; i < list->get_Count(); ++i) {
      Game::GuideMarkerPlacement* m = list->get_Item(i);
      std::snprintf(buffer, sizeof(buffer), "%s(%.1f,%.1f,%.0f,%.0fx%.0f)", i ? " " : "", m->x, m->y, m->rotation,
                    m->width, m->height);
      text += buffer;
    }
    return text + "]";
  }
  // A hint's target: the object it stands beside, by name.
  if (auto* component = ManagedCast<VE::Component>(argument))
    return "<" + RuntimeApi::StringToUTF8(component->get_gameObject()->get_name()) + ">";
  return "?";
}

// Without an observer nothing is written and no managed string is made.
void GuideTrace(const std::string& line) {
  if (Game::GuideStepTrace::observer) Game::GuideStepTrace::observer->Invoke(MakeManagedString(line.c_str()));
}

}  // namespace

// The trace line is written before the dispatch, so it precedes whatever the listeners trace in
// response. An empty argument list reaches the bus as null, not as an array of length zero.
void Raise(int32_t eventId, std::initializer_list<ManagedObject*> arguments) {
  GuideTrace("raise " + std::to_string(eventId));
  Game::GameEventBus::GetInstance()->Dispatch(eventId,
                                              arguments.size() ? Game::guide_commands::Arguments(arguments) : nullptr);
}

void TraceStep(Game::GuideId guideId, int32_t oldStep, int32_t newStep) {
  GuideTrace("step " + std::to_string(oldStep) + " -> " + std::to_string(newStep));
  // The observer gets both step numbers even when battles are not traced; the log lines depend on
  // traceBattles and name only the new step.
  if (Game::BattleController::traceBattles) {
    const std::string line = "guide-step " + std::to_string(guideId) + " " + std::to_string(newStep);
    LogString(line.c_str());
    // The frame it changed in, for a run that looks at each step's frames.
    LogString(("guide-step-frame " + std::to_string(VE::Time::get_frameCount())).c_str());
  }
}

bool GameServerOpen() { return Game::guide_steps::ServerOpen(); }

int32_t PlayerExperience() {
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  return player ? player->experience : 0;
}

Game::BattleController* RequireController() {
  Game::BattleController* controller = Game::BattleController::FindBattleController();
  if (!VE::Present(controller)) RuntimeApi::RaiseNullReferenceException();
  return controller;
}

Game::BattleParticipant* Participant(int32_t which) {
  Game::BattleController* controller = RequireController();
  // Any value other than 1 selects participant2, so passing 0 does not fail.
  Game::BattleParticipant* p = which == 1 ? controller->participant1 : controller->participant2;
  if (!p) RuntimeApi::RaiseNullReferenceException();
  return p;
}

VE::Transform* TargetTransform(int32_t target, int32_t index) {
  VE::Component* component = nullptr;
  // The play button is looked up on the home screen and every other target on the battle screen,
  // so an operation's target also decides which screen must exist.
  if (target == guide_tables::kTargetPlayButton) {
    Game::HomeScreen* home = Game::HomeScreen::GetInstance();
    if (home) component = home->playButton;
  } else {
    Game::BattleScreen* screen = Game::BattleScreen::GetInstance();
    if (!screen) RuntimeApi::RaiseNullReferenceException();
    // A missing array or an index outside it gives null instead of reading past the end. With 5
    // cards, index 5 and index -1 both end in the failure raised after the switch.
    auto pick = [index](auto* array) -> VE::Component* {
      return array && index >= 0 && index < array->Length() ? (*array)[size_t(index)] : nullptr;
    };
    switch (target) {
      case guide_tables::kTargetCard: component = pick(screen->unitCards); break;
      case guide_tables::kTargetNameplate: component = pick(screen->nameplates); break;
      case guide_tables::kTargetClockGauge: component = screen->clockFill; break;
      case guide_tables::kTargetCounterLabel: component = pick(screen->counterLabels); break;
      default: break;
    }
  }
  // All the ways to miss a target meet here: no home screen, a bad index, an unknown target number
  // or an empty slot. The dereference below relies on the raise not returning.
  if (!VE::Present(component)) RuntimeApi::RaiseNullReferenceException();
  return component->get_transform();
}

VE::Vector3 ScreenOffset(VE::Vector3 world, float dx, float dy) {
  Game::BattleCamera* camera = Game::BattleCamera::Current();
  if (!VE::Present(camera)) return world;
  return camera->OffsetInScreenSpace(world, VE::Vector3{dx, dy, 0.0f});
}

VE::Vector3 MarkerPoint(VE::Transform* target, float rotation, float dx, float dy) {
  auto* root = target->get_gameObject()->GetComponentInParentGeneric<Tarq::UIRoot>();
  // The rectangle is measured in the UI root's own space, so the offsets added to it below are in
  // the same units. Without a root, or when UnionOf yields no rectangle, the target's position is
  // used instead.
  Game::GuideRect rect{};
  if (!VE::Present(root) || !Game::guide_rects::UnionOf(target->get_gameObject(), root->get_transform(), rect))
    return ScreenOffset(target->get_position(), dx, dy);
  // The middle of the edge the arrow points at (a down arrow at the top edge, an up arrow at the
  // bottom, a left arrow at the right, a right arrow at the left), in the UI root's pixels.
  const float cx = (rect.x0 + rect.x1) / 2.0f, cy = (rect.y0 + rect.y1) / 2.0f;
  float x = cx, y = cy;
  // The rotation is rounded to whole degrees and brought into 0 to 359, because the remainder of a
  // negative number is negative: -90 becomes 270 and picks the right edge, 450 becomes 90 and
  // picks the left. An angle off the four cases, such as 45, keeps the middle of the rectangle.
  switch ((int32_t(std::lround(rotation)) % 360 + 360) % 360) {
    case 0: y = rect.y1; break;
    case 90: x = rect.x0; break;
    case 180: y = rect.y0; break;
    case 270: x = rect.x1; break;
    default: break;
  }
  VE::Transform* space = root->get_transform();
  // The rectangle has no depth, so z comes from the target's own position in root space. For a
  // target spanning 0 to 200 by 0 to 80, rotation 180 with offset (0, -10) gives (100, -10) before
  // the conversion back to world space.
  const float z = space->InverseTransformPoint(target->get_position()).z;
  return space->TransformPoint(VE::Vector3{x + dx, y + dy, z});
}

void ShowSpot(bool second, VE::Vector3 at, VE::Transform* target, float halo) {
  VE::Vector2 size{};
  // When no widget gives a size, the command is sent without one rather than with the zero size
  // still held here.
  if (!Game::guide_steps::SpotSizeOver(target, halo, size)) {
    second ? Traced::SecondSpot(at) : Traced::Spot(at);
    return;
  }
  second ? Traced::SecondSpot(at, size) : Traced::Spot(at, size);
}

void ShowMarkers(const guide_tables::GuideMarkerRow* rows, int32_t count) {
  // The cards the markers point at are brought inside the view first (the bar opens at its first
  // card, and a long deck runs past the view's edge), before any marker takes its place.
  if (Game::BattleScreen* screen = Game::BattleScreen::GetInstance())
    for (int32_t i = 0; i < count; ++i)
      if (rows[i].target == guide_tables::kTargetCard) screen->BringCardIntoView(rows[i].index);
  // The list is filled completely before the command goes out. If one row's target is missing,
  // TargetTransform raises in the loop and no marker of the set is shown, though cards may already
  // have been scrolled.
  auto* list = RuntimeApi::New<System::Collections::Generic::List<Game::GuideMarkerPlacement*>>();
  for (int32_t i = 0; i < count; ++i) {
    const guide_tables::GuideMarkerRow& row = rows[i];
    const VE::Vector3 p = MarkerPoint(TargetTransform(row.target, row.index), row.rotation, row.dx, row.dy);
    list->Add(RuntimeApi::New<Game::GuideMarkerPlacement>(p.x, p.y, p.z, row.rotation, row.width, row.height));
  }
  Traced::Markers(list);
}

ManagedString* SkipText() { return Tarq::Localization::Get(MakeManagedString(gc::localisation::kGuideSkip)); }

ManagedString* HintText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

ManagedString* UnitHintText(const char* key, int32_t card) {
  auto* battleCard =
      TargetTransform(guide_tables::kTargetCard, card)->get_gameObject()->GetComponentGeneric<Game::BattleCard>();
  // A target without a BattleCard component and a card with a negative unit id both end in the
  // failure below; unit id 0 counts as a real unit.
  const int32_t unit = VE::Present(battleCard) ? battleCard->GetUnitId() : -1;
  if (unit < 0) RuntimeApi::RaiseNullReferenceException("the card a guide hint names shows no unit");
  return Game::guide_steps::UnitText(key, unit);
}

void Listen(int32_t eventId, Game::EventListener* listener) {
  Game::GameEventBus::GetInstance()->AddListener(eventId, listener);
}

void Unlisten(int32_t eventId, Game::EventListener* listener) {
  Game::GameEventBus::GetInstance()->RemoveListener(eventId, listener);
}

// No listener is named, so the removal cannot be confined to those the guide itself added.
void UnlistenAll(int32_t eventId) { Game::GameEventBus::GetInstance()->RemoveAllListeners(eventId); }

void LogFailure(const ManagedException& e) {
  // Only a failure that carries a System::Exception produces a log entry.
  if (auto* managed = e.As<System::Exception>()) VE::Debug::LogException(managed);
}

int32_t EventUnitId(Game::GameEvent* e) {
  ManagedObject* argument = e ? e->GetArg(0) : nullptr;
  if (!argument) RuntimeApi::RaiseNullReferenceException();
  // The class is checked before unboxing because the raw pointer is then read as an int32_t;
  // another boxed type would be misread.
  if (argument->GetClass() != ClassOf<int32_t>()) RuntimeApi::RaiseInvalidCastException();
  return *static_cast<int32_t*>(RuntimeApi::Unbox(argument));
}

bool DoneForPlayedAccount(Game::GuideId guideId) {
  // Both conditions must hold before the guide is marked. With the server closed or no player
  // data, the experience test cannot prove earlier play, so nothing is marked and the guide may
  // start.
  if (!GameServerOpen() || PlayerExperience() <= 0) return false;
  Game::GuideManager::MarkGuideStepDone(guideId);
  return true;
}

int32_t NextStep(const guide_tables::GuideStepTable& table, int32_t step) {
  // The table returns kNoStep both for a row without a successor and for a step it has no row for.
  // Both are logged, and the unchanged step is returned so that kNoStep never reaches the caller
  // as a state.
  const int32_t next = table.Next(step);
  if (next != guide_tables::kNoStep) return next;
  const std::string line =
      "guide " + std::to_string(table.guideId) + ": step " + std::to_string(step) + " has no next step";
  ErrorString(line.c_str());
  return step;
}

void SkipGuidedBattle(Game::GuideSequenceBase* s, int32_t lastStep) {
  // The guide enters its last step before the battle is finished, so whatever finishing sets off
  // already finds it there. A missing controller skips only the finish; the request for the next
  // guide is still raised.
  s->SetState(lastStep);
  if (Game::BattleController* controller = Game::BattleController::FindBattleController()) controller->FinishBattle();
  Raise(game_content::events::kGuideRequest);
}

}  // namespace guide_run

namespace Game::guide_commands {
void ShowTraced(GuideCommand command, ManagedArrayOf<ManagedObject*>* arguments) {
  // The observer is tested here so that the arguments are not formatted for nobody. The line
  // precedes Show, so a command that fails while being shown is still in the trace.
  if (GuideStepTrace::observer) {
    std::string line = "cmd " + std::to_string(int32_t(command));
    for (int32_t i = 0; i < arguments->Length(); ++i)
      line += " " + guide_run::GuideArgumentText((*arguments)[size_t(i)]);
    guide_run::GuideTrace(line);
  }
  GuideOverlay::Show(int32_t(command), arguments);
}
}  // namespace Game::guide_commands
