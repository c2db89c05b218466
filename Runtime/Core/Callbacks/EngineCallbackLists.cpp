/*
 * Holds the single process-wide record of event lists and checks its layout at compile time, so
 * adding or removing a list breaks the build until the asserts agree.
 */
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"

#include <cstddef>

namespace {
// Constant-initialised: static initialisers of other files may register before main.
constinit EngineCallbackLists g_EngineCallbackLists;

// Every list is 64 function pointers and a count whatever its signature, so one size measures all
// offsets.
constexpr size_t kListSize = sizeof(CallbackList<void()>);
static_assert(sizeof(EngineCallbackLists) == 44 * kListSize, "44 lists of one size, nothing else");
static_assert(offsetof(EngineCallbackLists, playerPauseChanged) == 19 * kListSize);
static_assert(offsetof(EngineCallbackLists, prepareShadowJobs) == 26 * kListSize);
static_assert(offsetof(EngineCallbackLists, renderNodesOfType) == 27 * kListSize);
static_assert(offsetof(EngineCallbackLists, logMessage) == 38 * kListSize);
static_assert(offsetof(EngineCallbackLists, graphicsDeviceEvent) == 40 * kListSize);
static_assert(offsetof(EngineCallbackLists, standaloneRender) == 42 * kListSize);
}  // namespace

EngineCallbackLists& GetEngineCallbackLists() { return g_EngineCallbackLists; }
