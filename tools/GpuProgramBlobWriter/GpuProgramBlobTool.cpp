// velto_gpuprogram_blob <description> <output>: writes a compiled GPU-program blob (the
// container of entries a shader asset carries, uncompressed) from a text description:
//
//   entry                          starts an entry; "end" closes it
//   type <program type>
//   keyword <name> ...
//   code <text>                    appended; \n, \t and \\ are escapes
//   code-file <path>               appended file contents (relative to the description)
//   sources <mask>                 source channels read besides the bindings
//   bind <source> <target>         target -1: none
//   group <name|-> <size>          group 0: parameters outside constant buffers
//   param <name> <type> <rows> <components> <matrix 0|1> <index>
//   texture <name> <index> <dimension> <sampler|-1>
//   cbuffer <name> <bind index>
//   buffer <name> <index>
//   resource <name> <kind> <index> <extra>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

namespace {
std::string s_BaseFolder;

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream in(path.empty() || path[0] == '/' ? path : s_BaseFolder + path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <description> <output>\n", argv[0]);
    return 2;
  }
  const std::string description = argv[1];
  size_t slash = description.rfind('/');
  s_BaseFolder = slash == std::string::npos ? std::string() : description.substr(0, slash + 1);
  std::string text;
  if (!ReadWholeFile(description, text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<gpu_program_blob::Entry> entries;
  std::string error;
  if (!gpu_program_blob::ParseDescription(text, entries, error, &ReadWholeFile)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::vector<uint8_t>> written;
  for (const gpu_program_blob::Entry& e : entries) written.push_back(gpu_program_blob::WriteEntry(e));
  const std::vector<uint8_t> blob = gpu_program_blob::WriteContainer(written);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
