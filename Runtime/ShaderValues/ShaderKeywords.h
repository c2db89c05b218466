#pragma once
// Shader keywords: names that select program variants. Every keyword name becomes a small
// index once per process; the first 32 are fixed (BuiltinKeywords.txt) because other code sets
// them by number, and further keywords get the next index when first seen, up to 128 in all.
// Sets of keywords are 128-bit masks, so choosing a variant is a mask comparison. Stored data
// holds names (a non-built-in keyword's index can differ between runs).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

constexpr int kMaxShaderKeywords = 128;
constexpr int kBuiltinShaderKeywordCount = 32;

struct ShaderKeywords {
  /// Creates the table with the built-in keywords (when it does not exist yet).
  static void Initialize();
  static void Cleanup();
  /// The keyword's index, adding it when new. The 129th distinct keyword (and every later
  /// one) logs that it is ignored, once per text, and answers -1.
  static int32_t GetOrCreate(const char* name);
  /// The name of an index, "" when no keyword has it.
  static const char* GetName(int32_t index);
  /// The number of keywords known.
  static int32_t GetCount();
};

/// A set of keyword indices: index i is bit (i mod 64) of word (i div 64).
struct ShaderKeywordSet {
  uint64_t bits[2] = {0, 0};

  void Enable(int32_t index) {
    if (index >= 0 && index < kMaxShaderKeywords) bits[index >> 6] |= uint64_t(1) << (index & 63);
  }
  void Disable(int32_t index) {
    if (index >= 0 && index < kMaxShaderKeywords) bits[index >> 6] &= ~(uint64_t(1) << (index & 63));
  }
  bool IsEnabled(int32_t index) const {
    return index >= 0 && index < kMaxShaderKeywords && (bits[index >> 6] >> (index & 63)) & 1;
  }
  void Reset() { bits[0] = bits[1] = 0; }
  bool IsEmpty() const { return (bits[0] | bits[1]) == 0; }
  friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b) {
    return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1];
  }

  /// Clears `out`, then sets the keyword of every space-separated token (empty tokens
  /// skipped).
  static void FromString(const char* text, ShaderKeywordSet& out);
  /// The names of the set bits, sorted byte-wise.
  static void ToNames(const ShaderKeywordSet& set, dynamic_array<CoreString>& out);
  /// The sorted names joined by single spaces.
  static void ToString(const ShaderKeywordSet& set, CoreString& out);
};
