#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <cassert>

namespace {

constexpr GfxCommandInfo kNoCommand{nullptr, 0, 0, false};

struct CommandTable {
  GfxCommandInfo rows[kGfxCommandLast - kGfxCommandFirst + 1];
  constexpr CommandTable() : rows{} {
    for (GfxCommandInfo& row : rows) row = kNoCommand;
#define VELTO_GFX_COMMAND(id, name, placement, marks, waits) \
  rows[id - kGfxCommandFirst] = GfxCommandInfo{#name, placement, uint8_t(marks), waits};
#define VELTO_GFX_RESERVED(id)
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef VELTO_GFX_COMMAND
#undef VELTO_GFX_RESERVED
  }
};
constexpr CommandTable kTable;

}  // namespace

const GfxCommandInfo* FindGfxCommand(uint32_t id) {
  if (id < kGfxCommandFirst || id > kGfxCommandLast) return nullptr;
  const GfxCommandInfo& row = kTable.rows[id - kGfxCommandFirst];
  return row.name ? &row : nullptr;
}

void WriteGfxCommandId(CommandRingBuffer& ring, uint32_t id) {
  assert(FindGfxCommand(id) && "command id outside the table");
  ring.WriteValue<uint32_t>(id);
}

void WriteGfxText(CommandRingBuffer& ring, const char* text) {
  const uint32_t length = uint32_t(std::strlen(text)) + 1;
  ring.WriteValue<int32_t>(int32_t(length));
  std::memcpy(ring.GetWriteDataPointer(length, 4), text, length);
}

const char* ReadGfxText(CommandRingBuffer& ring) {
  const int32_t length = ring.ReadValue<int32_t>();
  if (length <= 0) return "";
  const char* text = static_cast<const char*>(ring.GetReadDataPointer(uint32_t(length), 4));
  // A text is used only when it ends inside its own bytes.
  return text[length - 1] == '\0' ? text : "";
}
