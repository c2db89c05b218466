#include "Runtime/Text/TextCache.h"

namespace TextCache {
void Clear() {}
}  // namespace TextCache

void TextCacheExpireHook() {}
