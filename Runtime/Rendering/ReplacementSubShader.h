#pragma once
// Which subshader of a replacement shader draws an object whose material uses `shader`: the
// first one whose value for the replacement tag matches the material shader's value.

#include <cstdint>

class Shader;

/// Without a replacement shader the material shader's active subshader; a negative tag id
/// gives 0; a negative `cachedTagValue` is looked up on the active subshader (-1 when it has
/// no such tag); else the first matching subshader of the replacement, -1 when none.
int32_t ChooseReplacementSubShader(const Shader& shader, const Shader* replacement, int32_t tagId,
                                   int32_t cachedTagValue);
