#pragma once
// The one platform request that waits for the system's answer (a permission dialog, say): a slot
// for its asynchronous operation and the request-answered flag. The answer arrives between
// frames and only sets a pending flag (EngineOnPlatformRequestAnswered, after the eight of the
// engine bridge's table); the player loop's event delivery then completes the request on the
// main thread (CompletePendingPlatformRequest).

class AsyncOperation;

/// Puts the operation in the slot (one more reference) and clears the answered flag; false, the
/// slot unchanged, when another request still waits there or the operation is null.
bool SetPendingPlatformRequest(AsyncOperation* operation);
bool HasPendingPlatformRequest();
bool IsPlatformRequestAnswered();
/// Sets the answered flag; when an operation waits in the slot, runs its completion, releases it
/// and empties the slot.
void CompletePendingPlatformRequest();
/// Shutdown: an operation still waiting is dropped (its clean-up runs, its callback does not) and
/// the flag cleared.
void ResetPendingPlatformRequest();
