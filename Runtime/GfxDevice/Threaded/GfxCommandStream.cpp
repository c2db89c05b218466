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

namespace {
// Commands that need not be seen soon are still published every 16 KiB of a live stream, so
// the render thread replays a long run of them while the main thread is still writing
// instead of only after the next publication. One writer thread per live ring.
constexpr uint32_t kPublishStride = 16384;
thread_local const CommandRingBuffer* t_PublishedRing = nullptr;
thread_local uint32_t t_PublishedPosition = 0;
}  // namespace

void WriteGfxCommandId(CommandRingBuffer& ring, uint32_t id) {
  assert(FindGfxCommand(id) && "command id outside the table");
  if (ring.GetMode() == CommandRingBuffer::kModeThreaded) {
    const uint32_t position = ring.GetWritePosition();
    if (t_PublishedRing != &ring) {
      t_PublishedRing = &ring;
      t_PublishedPosition = position;
    } else if (position - t_PublishedPosition >= kPublishStride || position < t_PublishedPosition) {
      ring.CommitWrite();
      t_PublishedPosition = position;
    }
  }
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
