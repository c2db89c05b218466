/*
 * Holds a borrowed pointer to the installed clock and falls back to a static settable one, so
 * GetFrameTimeSource has a source to return before any is installed.
 */
#include "Runtime/Objects/FrameTimeSource.h"

namespace {
SettableFrameTimeSource g_SettableSource;
FrameTimeSource* g_InstalledSource = nullptr;
}  // namespace

FrameTimeSource::~FrameTimeSource() = default;

FrameTimeSource& GetFrameTimeSource() { return g_InstalledSource ? *g_InstalledSource : g_SettableSource; }
void SetFrameTimeSource(FrameTimeSource* source) { g_InstalledSource = source; }
SettableFrameTimeSource& GetSettableFrameTimeSource() { return g_SettableSource; }
