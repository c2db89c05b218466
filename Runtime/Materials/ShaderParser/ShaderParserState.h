#pragma once
// The process-wide state one parse of the shader description language works on, shared by
// the generated scanner, the generated grammar and the parse driver. Only one parse runs at
// a time (the caller holds the shader creation lock).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"

class ShaderErrors;

/// Token texts of one parse: blocks of 32768 bytes, released all at once when the parse ends.
class ShaderTempStringArena {
 public:
  ShaderTempStringArena() = default;
  ShaderTempStringArena(const ShaderTempStringArena&) = delete;
  ShaderTempStringArena& operator=(const ShaderTempStringArena&) = delete;
  ~ShaderTempStringArena();
  char* Copy(const char* begin, size_t length);
  static constexpr size_t kBlockSize = 32768;
  static constexpr const char* kName = "ALLOC_TEMP_STRINGS";

 private:
  std::vector<char*> m_Blocks;
  size_t m_Used = kBlockSize;
};

struct ShaderParseContext {
  ParsedShader* shader = nullptr;
  ShaderErrors* errors = nullptr;
  int32_t rendererKind = 0;
  int32_t line = 1;
  std::vector<ParsedState*> stateStack;  // bottom: the root state
  GpuProgramDescriptionList* programs[kShaderProgramSlotCount] = {};
  bool skipSubProgram = false;
  GpuProgramDescription* subProgram = nullptr;  // the sub-program being parsed, if kept
  ShaderTempStringArena* strings = nullptr;
};
ShaderParseContext& GetShaderParseContext();

inline int32_t& ShaderParseLine() { return GetShaderParseContext().line; }
inline ParsedState& CurrentParsedState() { return *GetShaderParseContext().stateStack.back(); }
void PushParsedState();
void PopParsedState();

/// "Parse error: %s" as an error at the current line.
void ReportParseError(const char* message);
/// The text of a #warning (as a warning) or an #error directive (as an error).
void ReportDirectiveMessage(const char* message, bool warning);
void AddParseWarning(const std::string& message);
void AddParseError(const std::string& message, int32_t line);

char* CopyTokenText(const char* begin, size_t length);

// Scanner entry points (the generated scanner).
void BeginShaderScan(const char* text, size_t length);
int ShaderLex();
void EndShaderScan();

// Scanner buffers, under the shader label; a failure ends the parse (ShaderScannerFailure).
void* ShaderScannerAllocate(size_t size);
void* ShaderScannerReallocate(void* p, size_t size);
void ShaderScannerFree(void* p);
[[noreturn]] void ShaderScannerFatal(const char* message);
struct ShaderScannerFailure {
  const char* message;
};

/// The grammar (generated): 0 when the text parsed.
int ShaderGrammar_parse();
int ShaderGrammar_lex();
