#pragma once
// What the guided battles' step machines share: the overlay commands with their trace, the scene
// values a step points at, and the interpreter of the step tables (GuideStepTables.h) that
// SetState runs for the exit of the old step and the entry of the new one.
#include <cstdint>
#include <initializer_list>

#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideStepTable.h"
#include "Managed/Engine/Math/Vector.h"

struct ManagedObject;
class ManagedException;
struct ManagedString;
namespace VeltoEngine {
struct Transform;
struct GameObject;
}  // namespace VeltoEngine
namespace System {
struct Action;
}
namespace Game {
struct EventListener;
struct GameEvent;
struct GuideSequenceBase;
struct BattleController;
struct BattleParticipant;
}  // namespace Game

namespace guide_run {

/// The overlay commands of the guided battles, each written to the guide trace first.
using Traced = Game::guide_commands::Traced;

/// A bus event raised with the arguments (none for an empty list), written to the guide trace.
void Raise(int32_t eventId, std::initializer_list<ManagedObject*> arguments = {});
/// One line of the guide trace: the test observer's, and "guide-step <id> <step>" in the log
/// while battles are traced.
void TraceStep(Game::GuideId guideId, int32_t oldStep, int32_t newStep);

bool GameServerOpen();
/// The player's experience, 0 without player data.
int32_t PlayerExperience();
/// The scene's battle controller; a missing one raises the null-reference failure.
Game::BattleController* RequireController();
/// participant1 (1) or participant2 (2) of the controller.
Game::BattleParticipant* Participant(int32_t which);
/// The transform an operation's target names; a missing one raises the null-reference failure.
VeltoEngine::Transform* TargetTransform(int32_t target, int32_t index);
/// The world point moved by (dx, dy) pixels on the widget camera's screen (the battle camera's
/// offset; the point as it is without a battle camera).
VeltoEngine::Vector3 ScreenOffset(VeltoEngine::Vector3 world, float dx, float dy);
/// Where a marker row puts its arrow's tip: (dx, dy) pixels of the target's UI root beside the
/// middle of the target's edge the arrow points at (by its rotation), so that the arrow ends on its
/// target at every window size; outside a UI root, (dx, dy) of the widget camera's screen from the
/// target's position (ScreenOffset).
VeltoEngine::Vector3 MarkerPoint(VeltoEngine::Transform* target, float rotation, float dx, float dy);
/// The spot (or the second spot) at the point, in the shape of the target's widget grown by the
/// halo on every side (the spot's own size for a target without a widget).
void ShowSpot(bool second, VeltoEngine::Vector3 at, VeltoEngine::Transform* target, float halo);
/// One markers command with a placement per marker row, at the rows' targets.
void ShowMarkers(const guide_tables::GuideMarkerRow* rows, int32_t count);
/// The skip text of the action button.
ManagedString* SkipText();
ManagedString* HintText(const char* key);
/// The key's text with the name of the unit on the battle screen's card filled in ({0}); no
/// card, or one that shows no unit, raises the null-reference failure.
ManagedString* UnitHintText(const char* key, int32_t card);

void Listen(int32_t eventId, Game::EventListener* listener);
void Unlisten(int32_t eventId, Game::EventListener* listener);
void UnlistenAll(int32_t eventId);

/// Logs a managed failure of a step's action or a handler; the guide stays where it is.
void LogFailure(const ManagedException& failure);

/// A handler's body: a managed failure is logged and the step does not change.
template <class Body>
void Guarded(Body body) {
  try {
    body();
  } catch (const ManagedException& e) {
    LogFailure(e);
  }
}

/// The unit id a card or details event carries; none, or not an integer, raises the
/// null-reference or invalid-cast failure.
int32_t EventUnitId(Game::GameEvent* e);

/// A guided battle's CanStart on a player who has played online before: the guide is marked
/// done and does not start (true); otherwise false.
bool DoneForPlayedAccount(Game::GuideId guideId);

/// The step the table names as the step's next; a step it names none for stays where it is
/// (logged: the table and the code that moves the step on disagree).
int32_t NextStep(const guide_tables::GuideStepTable& table, int32_t step);

/// A guided battle's Skip: the last step, the battle finished, and the next guide asked for.
void SkipGuidedBattle(Game::GuideSequenceBase* s, int32_t lastStep);

/// A guided battle given up after a failed delayed call: no delayed call, every listener of its
/// own gone, the overlay cleared and its action button hidden, 1000002 raised.
template <class Sequence>
void GiveUp(Sequence* s);

// The interpreter: each operation of the list in order (see Game/Guide/GuideSteps.json).
template <class Sequence>
void RunOps(Sequence* s, const guide_tables::GuideStepOp* ops, int32_t count);

/// SetState's frame: the same step changes nothing; else everything hidden and taps off, OnTap
/// stops listening, the old step's exit, the new step, its entry. `beforeExit` runs between the
/// tap's removal and the exit (the battle guide cancels its delayed call there).
template <class Sequence, class BeforeExit>
void ChangeStep(Sequence* s, const guide_tables::GuideStepTable& table, int32_t newStep, BeforeExit beforeExit);

}  // namespace guide_run

#include "Game/Guide/GuideStepRunner.inl"
