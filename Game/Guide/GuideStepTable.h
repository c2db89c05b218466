#pragma once
// The shape of the guided battles' step tables: each guide's exit and entry actions as lists of
// operations, written from Game/Guide/GuideSteps.json into the build's GuideStepTables.h and
// run by the step machines' SetState.
#include <cstdint>

#include "Game/Flow/GuideId.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"

namespace guide_tables {

enum class GuideOp : uint8_t {
  kHint,
  kHintUnit,
  kHintByWinner,
  kTap,
  kTapWith,
  kMask,
  kHalt,
  kRun,
  kCameraMode,
  kCameraOn,
  kStartBattle,
  kSkipButton,
  kListen,
  kUnlisten,
  kUnlistenAll,
  kDelay,
  kMarkers,
  kPointerSpot,
  kLift,
  kRestoreLifted,
  kReactivate,
  kWeakenOpponent,
  kHideDetails,
  kSecondSpot,
  kFrameUnderHint,
  kSpotLocal,
  kWaitTimer,
  kFinish,
};

// What an operation points at; the index picks the card, nameplate or counter label.
enum GuideTarget : int32_t {
  kTargetPlayButton = 0,
  kTargetCard = 1,
  kTargetNameplate = 2,
  kTargetClockGauge = 3,
  kTargetCounterLabel = 4,
};

// One arrow marker of a markers operation: target and index, screen offset, rotation, size.
struct GuideMarkerRow {
  int32_t target;
  int32_t index;
  float dx, dy;
  float rotation;
  float width, height;
};

// One operation. target: a GuideTarget, a handler or a delayed call of the guide, or the card
// whose unit a hint names (-1 none); index: the target's index, an event id, a pivot (a
// Tarq::UIWidget::Pivot's number), a mode or a switch; values: positions, sizes and seconds;
// text: a localisation key; alternate: a second key (the loss's of a hint by the winner).
struct GuideStepOp {
  GuideOp op;
  int32_t target;
  int32_t index;
  float values[4];
  const char* text;
  const char* alternate;
  const GuideMarkerRow* markers;
  int32_t markerCount;
};

// The next step of a step that nothing moves on.
inline constexpr int32_t kNoStep = INT32_MIN;

struct GuideStepRow {
  int32_t step;
  const GuideStepOp* entry;
  int32_t entryCount;
  const GuideStepOp* exit;
  int32_t exitCount;
  // Where a tap, the Next call or the step's own code moves the guide on to (kNoStep: nowhere).
  int32_t next;
  // The unit whose card click or details the step waits for (-1: none).
  int32_t awaitedUnit;
};

// A hint the guide's code shows: local position, pivot and localisation key (none: no hint).
struct GuideHint {
  float x, y;
  Tarq::UIWidget::Pivot pivot;
  const char* key;
};

// A round in which the first guide steers the opponent's unit and marks the units that answer
// it; the battle halts there until the player has one of them chosen.
struct GuideChoiceRound {
  int32_t step;
  int32_t opponentUnit;
  int32_t marked[4];
  int32_t markedCount;
  GuideHint hint;
};

struct GuideStepTable {
  Game::GuideId guideId;
  const GuideStepRow* rows;
  int32_t rowCount;
  // Steps whose exit (entry) actions are looked up; others have none.
  int32_t firstExit, lastExit;
  int32_t firstEntry, lastEntry;

  const GuideStepRow* Find(int32_t step) const {
    for (int32_t i = 0; i < rowCount; ++i)
      if (rows[i].step == step) return &rows[i];
    return nullptr;
  }
  // The step's next; kNoStep for a step that is not moved on, or is none of the table's.
  int32_t Next(int32_t step) const {
    const GuideStepRow* row = Find(step);
    return row ? row->next : kNoStep;
  }
  // The unit the step waits for; -1 for a step that waits for none, or is none of the table's.
  int32_t AwaitedUnit(int32_t step) const {
    const GuideStepRow* row = Find(step);
    return row ? row->awaitedUnit : -1;
  }
};

}  // namespace guide_tables
