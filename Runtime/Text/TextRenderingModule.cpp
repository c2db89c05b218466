#include "Runtime/Text/TextRenderingModule.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/FallbackFontNames.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIStyleText.h"
#include "Runtime/Text/TextCache.h"

namespace {

// The module object: every operation forwards to the text code.
class TextRenderingModuleImpl final : public ITextRendering {
 public:
  TextCacheHandle GetGenerator(const uint16_t* text, int32_t length, TextRenderingPrivate::Font* font, int32_t anchor,
                               int32_t alignment, bool richText, bool pixelCorrect, uint32_t color, int32_t fontSize,
                               float wrapWidth, float tabSize, float lineSpacing, float pixelSnapScale,
                               int32_t fontStyle) override {
    const ColorRGBA32 rgba(uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24));
    return TextCache::GetGenerator(text, length, font, anchor, alignment, richText, pixelCorrect, rgba, fontSize,
                                   wrapWidth, tabSize, lineSpacing, pixelSnapScale, fontStyle);
  }
  Vector2f GetCursorPosition(TextCacheHandle entry, const Rectf& rect, int32_t index) override {
    const TextCacheEntry* e = TextCache::Resolve(entry);
    return e ? e->GetCursorPosition(rect, index) : Vector2f(0.0f, 0.0f);
  }
  int32_t GetCursorIndex(TextCacheHandle entry, const Rectf& rect, Vector2f point) override {
    const TextCacheEntry* e = TextCache::Resolve(entry);
    return e ? e->GetCursorIndex(rect, point) : 0;
  }
  void ClearTextCache() override { TextCache::Clear(); }
  int32_t GetCharacterCountThatFits(TextRenderingPrivate::Font& font, const uint16_t* text, int32_t count, int32_t size,
                                    int32_t style, float width) override {
    return font.GetCharacterCountThatFits(text, count, size, style, width);
  }
};

TextRenderingModuleImpl* s_Module = nullptr;

void NoTextReservedWork() {}

template <class List, class Function>
void RegisterOnce(List& list, Function function) {
  if (!list.IsRegistered(function)) list.Register(function);
}
void ClearTextCacheBeforeSceneLoad() { TextCache::Clear(); }

// --- FreeType over the engine allocator ----------------------------------------------------------
FT_Library s_Library = nullptr;
FT_Memory s_Memory = nullptr;
bool s_FreeTypeInitialized = false;

void* FreeTypeAlloc(FT_Memory, long size) {
  return AllocateMemoryWithOptions(size_t(size), 16, kMemFont, 0, "", __LINE__);
}
void FreeTypeFree(FT_Memory, void* block) { FreeMemory(block, kMemFont); }
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block) {
  return ReallocateMemory(block, size_t(newSize), 16, kMemFont, 0, "", __LINE__);
}

FT_Error InitializeFreeType() {
  void* descriptor = AllocateMemoryWithOptions(sizeof(FT_MemoryRec_), 16, kMemFont, 1, "", __LINE__);
  if (!descriptor) {
    ErrorString("FT_Init_FreeType: cannot allocate memory manager");
    return FT_Err_Out_Of_Memory;
  }
  s_Memory = static_cast<FT_Memory>(descriptor);
  s_Memory->user = nullptr;
  s_Memory->alloc = &FreeTypeAlloc;
  s_Memory->free = &FreeTypeFree;
  s_Memory->realloc = &FreeTypeRealloc;
  const FT_Error error = FT_New_Library(s_Memory, &s_Library);
  if (error != 0) {
    FreeMemory(s_Memory, kMemFont);
    s_Memory = nullptr;
    s_Library = nullptr;
    return error;
  }
  FT_Add_Default_Modules(s_Library);
  return 0;
}

}  // namespace

namespace TextRenderingModule {
void Create() {
  if (s_Module) return;
  s_Module = NewWithLabel<TextRenderingModuleImpl>(kMemFont);
  SetTextRenderingInterface(s_Module);
  TextCache::Initialize();
  InstallGUIStyleTextHooks();
  GetPlayerLoopHooks().textCacheExpire = &TextCacheExpireHook;
  // Registered once per process: a later launch of the engine keeps the earlier entries.
  RegisterOnce(GetEngineCallbackLists().beforeSceneLoad, &ClearTextCacheBeforeSceneLoad);
  GfxDeviceCallbackLists& device = GetGfxDeviceCallbackLists();
  RegisterOnce(device.rebuildDeviceResources, &TextRenderingPrivate::RebuildAllDynamicFontTextures);
  RegisterOnce(device.dropDeviceCaches, &TextCache::Clear);
}

void Destroy() {
  // The text hook goes with the module: no frame runs the expiry of a destroyed module.
  GetPlayerLoopHooks().textCacheExpire = nullptr;
  RemoveGUIStyleTextHooks();
  if (s_Module) DeleteWithLabel(s_Module, kMemFont);
  s_Module = nullptr;
  SetTextRenderingInterface(nullptr);
  TextCache::Cleanup();
}
}  // namespace TextRenderingModule

void RegisterTerrainShaderPropertyNames();

void RegisterTextRenderingModule() {
  RegisterTerrainShaderPropertyNames();
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  RegisterOnce(lists.reserved, &NoTextReservedWork);
  RegisterOnce(lists.initialize, &TextRenderingModule::Create);
  RegisterOnce(lists.cleanup, &TextRenderingModule::Destroy);
}

namespace TextRenderingPrivate {
void InitializeFontClassResources() {
  CreateFallbackFontNameList();
  if (!s_FreeTypeInitialized) {
    if (InitializeFreeType() != 0) ErrorString("Could not initialize FreeType");
    s_FreeTypeInitialized = true;
  }
}

void CleanupFontClassResources() {
  CleanupFontFaceResources();
  if (s_FreeTypeInitialized) {
    if (s_Library) FT_Done_Library(s_Library);
    if (s_Memory) FreeMemory(s_Memory, kMemFont);
    s_Library = nullptr;
    s_Memory = nullptr;
    s_FreeTypeInitialized = false;
  }
  DestroyFallbackFontNameList();
}

FT_LibraryRec_* GetFreeTypeLibrary() { return s_Library; }
bool IsFreeTypeInitialized() { return s_FreeTypeInitialized; }
}  // namespace TextRenderingPrivate
