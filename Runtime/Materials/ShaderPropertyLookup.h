#pragma once
// Turns a property id into a value while a draw is set up: first the material's sheet, then
// the global sheet, then the device's built-in values, with a location that says where the
// value was found.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"

class BuiltinShaderParamValues;
class ShaderPropertySheet;
struct GfxTextureBinding;
struct ShaderTextureRecord;

/// Where a looked-up value came from.
enum PropertySource : int32_t {
  kPropertySourceFirstSheet = 0,     // offset: byte offset in the first sheet's values
  kPropertySourceSecondSheet = 1,    // offset: byte offset in the second sheet's values
  kPropertySourceBuiltin = 2,        // offset: built-in index
  kPropertySourceUninitialized = 3,  // the id was -1
  kPropertySourceNotFound = 4,
};

struct PropertyLocation {
  int32_t offset = -1;
  int32_t source = kPropertySourceNotFound;
};

/// The lookups read the given built-in block, or the main device's when none is given (the
/// defaults when there is no device). Sheets may be null.
struct ShaderPropertyLookup {
  static float GetFloat(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
                        PropertyLocation& location, const BuiltinShaderParamValues* builtins = nullptr);
  /// Zero when not found.
  static const Vector4f& GetVector(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
                                   PropertyLocation& location, const BuiltinShaderParamValues* builtins = nullptr);
  /// Identity when not found.
  static const Matrix4x4f& GetMatrix(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
                                     PropertyLocation& location, const BuiltinShaderParamValues* builtins = nullptr);
  /// A bound texture of the wanted dimension (5: any); a sheet entry without a texture stands
  /// in with its default built-in texture. Not found: the default texture of that dimension.
  static const ShaderTextureRecord& GetTexture(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                               int32_t id, int32_t wantedDimension, PropertyLocation& location,
                                               const BuiltinShaderParamValues* builtins = nullptr);
  /// A non-zero buffer handle of a sheet; zero when not found. Built-in ids are not special.
  static const uint32_t& GetBuffer(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
                                   PropertyLocation& location);
};

/// A sheet texture value for a declared property: no texture, the declared dimension, and the
/// id of its default texture name ("white" gives 0xC0000000).
void MakeDefaultTextureValue(ShaderTextureRecord& out, int32_t dimension, const char* defaultTextureName);

/// The value of the default texture of a dimension (0-5; others count as 5): no texture
/// before the texture side installs its defaults.
const ShaderTextureRecord& GetDefaultTextureForDimension(int32_t dimension);

/// The device binding of a texture value on a unit and sampler; a value without a texture
/// binds the built-in texture its shader declared, or without one the default texture of its
/// dimension.
void FillTextureBinding(const ShaderTextureRecord& value, int32_t textureUnit, int32_t samplerIndex,
                        GfxTextureBinding& out);
