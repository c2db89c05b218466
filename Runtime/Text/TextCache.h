#pragma once
// The cache of laid-out text that the text module clears before scene loads, after font
// texture rebuilds and when the device is re-created, and whose entries expire each frame.
// Laid-out text meshes are not cached in this build yet: both operations find an empty cache.

namespace TextCache {
/// Drops every cached text.
void Clear();
}  // namespace TextCache

/// The player loop's text hook: expires cached texts not used for 5 frames.
void TextCacheExpireHook();
