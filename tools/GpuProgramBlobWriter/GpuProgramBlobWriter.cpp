/*
 * Turns a line-based text description into Entry values and those into a binary blob.
 * ParseDescription fills the entries, WriteEntry flattens one into bytes, and WriteContainer puts
 * a table of offsets and sizes in front of the flattened entries. The format consists of 32-bit
 * words and padded strings, with a count ahead of each list, so the order of the Put calls is
 * itself the layout and a reader has to consume the fields in the same order.
 */
#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace gpu_program_blob {
namespace {

constexpr uint32_t kMagic = 201509030u;

// Shifting out the low byte first makes the output little-endian on any host: 0x01020304 is stored
// as 04 03 02 01.
void Put(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// The stored length excludes the padding: "abc" takes 4 + 3 + 1 = 8 bytes, and an empty string is
// just a zero length. Padding is measured from the start of `out`, so the buffer has to begin at
// an aligned place in the final blob; WriteContainer sees to that.
void PutPadded(std::vector<uint8_t>& out, std::string_view bytes) {
  Put(out, uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  while (out.size() % 4) out.push_back(0);
}

}  // namespace

uint32_t TextureExtra(int32_t dimension, int32_t sampler) {
  // No sampler fills the upper 24 bits with ones. Dimension 2 with sampler 3 gives 0x00000302,
  // with sampler -1 it gives 0xFFFFFF02.
  uint32_t samplerBits = sampler < 0 ? 0xFFFFFFu : uint32_t(sampler) & 0xFFFFFFu;
  return (samplerBits << 8) | (uint32_t(dimension) & 0xFFu);
}

std::vector<uint8_t> WriteEntry(const Entry& entry) {
  std::vector<uint8_t> out;
  Put(out, kMagic);
  Put(out, uint32_t(entry.programType));
  // Three zero words that take nothing from the entry; dropping them would shift every later
  // field.
  for (int i = 0; i < 3; ++i) Put(out, 0);
  Put(out, uint32_t(entry.keywords.size()));
  for (const std::string& keyword : entry.keywords) PutPadded(out, keyword);
  PutPadded(out, entry.code);
  Put(out, entry.sourceMask);
  Put(out, uint32_t(entry.bindings.size()));
  for (const Binding& b : entry.bindings) {
    Put(out, uint32_t(b.source));
    // A target of -1 is stored as 0xFFFFFFFF.
    Put(out, uint32_t(b.target));
  }
  Put(out, uint32_t(entry.groups.size()));
  for (const Group& g : entry.groups) {
    PutPadded(out, g.name);
    Put(out, uint32_t(g.size));
    Put(out, uint32_t(g.parameters.size()));
    for (const Parameter& p : g.parameters) {
      PutPadded(out, p.name);
      Put(out, uint32_t(p.type));
      Put(out, uint32_t(p.rowCount));
      Put(out, uint32_t(p.componentCount));
      Put(out, p.matrix ? 1u : 0u);
      // A constant zero word sits between the matrix flag and the index, so six words follow a
      // parameter's name.
      Put(out, 0);
      Put(out, uint32_t(p.index));
    }
  }
  Put(out, uint32_t(entry.resources.size()));
  for (const Resource& r : entry.resources) {
    PutPadded(out, r.name);
    Put(out, uint32_t(r.kind));
    Put(out, uint32_t(r.index));
    Put(out, r.extra);
  }
  return out;
}

std::vector<uint8_t> WriteContainer(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out;
  Put(out, uint32_t(entries.size()));
  // The first entry starts behind the count word and one offset/size pair per entry: with two
  // entries, at 4 + 16 = 20.
  uint32_t offset = uint32_t(4 + 8 * entries.size());
  for (const std::vector<uint8_t>& e : entries) {
    Put(out, offset);
    Put(out, uint32_t(e.size()));
    // The table keeps the true size while the offset advances by the rounded one: 10 bytes at
    // offset 20 put the next entry at 32.
    offset += uint32_t((e.size() + 3) & ~size_t(3));
  }
  // This padding must match the rounding used for the offsets above. It does because the table's
  // own length is a multiple of 4.
  for (const std::vector<uint8_t>& e : entries) {
    out.insert(out.end(), e.begin(), e.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

namespace {

// "\n", "\t" and "\\" in a one-line code text.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept. Before any character other
    // than n or t the backslash is dropped, so a doubled one yields one.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ToInt(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x10 (16) and 010 (8). The end check then rejects trailing characters,
  // as in "12x".
  value = std::strtoll(word.c_str(), &end, 0);
  return *end == '\0';
}

}  // namespace

// On failure `entries` keeps what was parsed before the bad line, so callers should use it only
// when the result is true.
bool ParseDescription(std::string_view text, std::vector<Entry>& entries, std::string& error,
                      bool (*readFile)(const std::string& path, std::string& contents)) {
  entries.clear();
  // Points into `entries`. Growing the vector may move its elements, but it grows only at an
  // "entry" line, which sets the pointer anew.
  Entry* entry = nullptr;
  size_t lineNumber = 0;
  std::istringstream lines{std::string(text)};
  std::string line;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string keyword;
    // Blank lines and # lines are skipped after being counted, so reported line numbers match the
    // text.
    if (!(words >> keyword) || keyword[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    std::vector<int64_t> numbers;
    // Demands exactly `count` numbers after the first `from` arguments, so surplus words fail as
    // well as missing ones.
    auto numeric = [&](size_t from, size_t count) {
      if (args.size() != from + count) return false;
      numbers.assign(count, 0);
      for (size_t i = 0; i < count; ++i)
        if (!ToInt(args[from + i], numbers[i])) return false;
      return true;
    };
    auto name = [&](size_t i) { return args[i] == "-" ? std::string() : args[i]; };
    if (keyword == "entry") {
      entries.emplace_back();
      entry = &entries.back();
      continue;
    }
    if (!entry) return fail("'" + keyword + "' outside an entry");
    if (keyword == "end") {
      entry = nullptr;
    } else if (keyword == "type") {
      if (!numeric(0, 1)) return fail("expected: type <program type>");
      entry->programType = int32_t(numbers[0]);
    } else if (keyword == "keyword") {
      if (args.empty()) return fail("expected: keyword <name> ...");
      entry->keywords.insert(entry->keywords.end(), args.begin(), args.end());
    } else if (keyword == "code") {
      // Taken from the raw line because splitting into words would lose runs of spaces. One
      // separator after "code" is dropped, and no line break is added: the text has to spell it as
      // an escape.
      size_t at = line.find("code") + 4;
      entry->code += Unescape(line.substr(at < line.size() ? at + 1 : at));
    } else if (keyword == "code-file") {
      if (args.size() != 1 || !readFile) return fail("expected: code-file <path>");
      std::string contents;
      if (!readFile(args[0], contents)) return fail("cannot read " + args[0]);
      entry->code += contents;
    } else if (keyword == "sources") {
      if (!numeric(0, 1)) return fail("expected: sources <mask>");
      entry->sourceMask = uint32_t(numbers[0]);
    } else if (keyword == "bind") {
      if (!numeric(0, 2)) return fail("expected: bind <source> <target>");
      entry->bindings.push_back({int32_t(numbers[0]), int32_t(numbers[1])});
    } else if (keyword == "group") {
      if (args.size() != 2 || !numeric(1, 1)) return fail("expected: group <name|-> <size>");
      entry->groups.push_back({name(0), int32_t(numbers[0]), {}});
    } else if (keyword == "param") {
      // A parameter joins the most recent group, so the order of lines decides its owner.
      if (entry->groups.empty()) return fail("'param' before any group");
      if (args.size() != 6 || !numeric(1, 5))
        return fail("expected: param <name> <type> <rows> <components> <matrix> <index>");
      entry->groups.back().parameters.push_back({name(0), int32_t(numbers[0]), int32_t(numbers[1]), int32_t(numbers[2]),
                                                 numbers[3] != 0, int32_t(numbers[4])});
    } else if (keyword == "texture") {
      if (args.size() != 4 || !numeric(1, 3)) return fail("expected: texture <name> <index> <dimension> <sampler|-1>");
      entry->resources.push_back(
          {name(0), 0, int32_t(numbers[0]), TextureExtra(int32_t(numbers[1]), int32_t(numbers[2]))});
    } else if (keyword == "cbuffer" || keyword == "buffer") {
      if (args.size() != 2 || !numeric(1, 1)) return fail("expected: " + keyword + " <name> <index>");
      entry->resources.push_back({name(0), keyword == "cbuffer" ? 1 : 2, int32_t(numbers[0]), 0});
    } else if (keyword == "resource") {
      if (args.size() != 4 || !numeric(1, 3)) return fail("expected: resource <name> <kind> <index> <extra>");
      entry->resources.push_back({name(0), int32_t(numbers[0]), int32_t(numbers[1]), uint32_t(numbers[2])});
    } else {
      return fail("unknown keyword '" + keyword + "'");
    }
  }
  if (entry) return fail("entry without 'end'");
  return true;
}

}  // namespace gpu_program_blob
