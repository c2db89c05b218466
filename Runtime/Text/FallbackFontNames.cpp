/*
 * Holds a lazily filled list of family names behind one pointer; a non-empty list is itself the
 * sign that filling is done. Lookup creates the list when needed, so it also works after
 * destruction, but destruction invalidates every reference handed out earlier.
 */
#include "Runtime/Text/FallbackFontNames.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Text/SystemFonts.h"

namespace TextRenderingPrivate {
namespace {
FontNameList* s_FallbackNames = nullptr;
}  // namespace

void CreateFallbackFontNameList() {
  if (!s_FallbackNames) s_FallbackNames = NewWithLabel<FontNameList>(kMemFont);
}

void DestroyFallbackFontNameList() {
  if (s_FallbackNames) DeleteWithLabel(s_FallbackNames, kMemFont);
  s_FallbackNames = nullptr;
}

const FontNameList& GetFallbackFontNameList() {
  CreateFallbackFontNameList();
  FontNameList& list = *s_FallbackNames;
  if (!list.empty()) return list;
  for (const char* name : {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
                           "Malgun Gothic", "MS Gothic", "Nirmala UI"})
    list.emplace_back(name);
  // The platform's array ends with a null pointer; a null array adds nothing.
  if (const char** platform = GetSystemFontQueries().getFallbackFontNames())
    for (; *platform; ++platform) list.emplace_back(*platform);
  list.emplace_back("LastResort");
  return list;
}
}  // namespace TextRenderingPrivate
