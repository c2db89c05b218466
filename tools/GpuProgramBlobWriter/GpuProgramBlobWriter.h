#pragma once
// Writes compiled GPU-program blob entries and their container in exactly the layout the
// runtime reads (Runtime/ShaderValues/GpuProgramBlob.h), from a small description.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpu_program_blob {

struct Parameter {
  std::string name;
  int32_t type = 0;  // 0 float, 1 int, 2 bool, 3 half, 4 short
  int32_t rowCount = 1;
  int32_t componentCount = 4;
  bool matrix = false;
  int32_t index = 0;
};

/// Group 0 holds the parameters outside constant buffers; every later group is one buffer.
struct Group {
  std::string name;
  int32_t size = 0;
  std::vector<Parameter> parameters;
};

struct Resource {
  std::string name;
  int32_t kind = 0;  // 0 texture, 1 constant-buffer binding, 2 buffer
  int32_t index = 0;
  uint32_t extra = 0;
};
/// The extra word of a texture resource (sampler -1: none).
uint32_t TextureExtra(int32_t dimension, int32_t sampler);

struct Binding {
  int32_t source = 0;
  int32_t target = -1;
};

struct Entry {
  int32_t programType = 0;
  std::vector<std::string> keywords;
  std::string code;
  uint32_t sourceMask = 0;
  std::vector<Binding> bindings;
  std::vector<Group> groups;
  std::vector<Resource> resources;
};

/// One entry's bytes (a multiple of 4 long).
std::vector<uint8_t> WriteEntry(const Entry& entry);
/// A container of entries, each placed at a multiple of 4 after the table.
std::vector<uint8_t> WriteContainer(const std::vector<std::vector<uint8_t>>& entries);

/// Reads a text description of entries (see the command's usage) into entries; false with a
/// reason ("line N: ...") on a malformed line. `readFile` loads a file named by "code-file".
bool ParseDescription(std::string_view text, std::vector<Entry>& entries, std::string& error,
                      bool (*readFile)(const std::string& path, std::string& contents) = nullptr);

}  // namespace gpu_program_blob
