#pragma once
// The text rendering module, one of the optional engine modules: its interface object
// (published through the text-rendering slot of ModuleInterfaces.h, null while absent), its
// registration with the module lists and life cycle, the hooks it installs (the player loop's
// text hook, the clear before each scene load, the device's re-creation lists), and the
// process-wide FreeType library that the font class sets up over the engine allocator.
// Main thread only.

struct FT_LibraryRec_;

/// Adds the module's three callbacks to the module lists (from the engine's module registration).
void RegisterTextRenderingModule();

namespace TextRenderingModule {
void Create();
void Destroy();
}  // namespace TextRenderingModule

namespace TextRenderingPrivate {
/// The font class's initialiser and clean-up: the fallback name list and FreeType.
void InitializeFontClassResources();
void CleanupFontClassResources();
/// The FreeType library, null before the font class initialiser or when it failed.
FT_LibraryRec_* GetFreeTypeLibrary();
bool IsFreeTypeInitialized();
}  // namespace TextRenderingPrivate
