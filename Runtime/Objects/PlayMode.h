#pragma once
// The process-wide play-mode flag: whether game code runs. A player always plays; only a
// host that edits scenes without running them clears it, and operations that would leak
// objects while editing warn when it is clear.

/// Set at start; the player never clears it.
bool IsPlayModeActive();
void SetPlayModeActive(bool active);
