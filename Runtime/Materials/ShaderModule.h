#pragma once
// The shader module's life cycle. The start-up table runs InitializeShaderModule (the tag registry
// with its first twelve entries; the built-in keywords are the shader-values side's own table
// entry) and, at shutdown, CleanupShaderModule (the parser's current name, then the tag
// registry). The globals (the global maximum LOD) are set once, from the Shader constructor and
// graphics start-up, and may be set again after Shader::CleanupModule.
void InitializeShaderModule();
void CleanupShaderModule();
void InitializeShaderModuleGlobals();
void CleanupShaderModuleGlobals();
