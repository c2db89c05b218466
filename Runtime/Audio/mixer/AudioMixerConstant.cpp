/*
 * Parses a serialized mixer block into an AudioMixerConstant. BlockReader does the bounds
 * checking: Value copies one field, Array turns a relative offset into a position, and Texts
 * splits consecutive strings. Read works in order of dependency: header counts, array positions,
 * snapshots (which give the parameter count), then groups, effects and exposed parameters, whose
 * indices are checked against those counts. Effect names come after the effects because their
 * number follows from the effect types. The result is built in a local object and moved out at the
 * end, so a failed read leaves the caller's object unchanged.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The last header field is the 8-byte offset at 144, which ends at 152. Once Read has checked the
// size, header reads cannot fail, so it ignores what Value returns for them.
constexpr size_t kHeaderSize = 152;
constexpr size_t kGroupSize = 16, kIdentifierSize = 16, kEffectSize = 40, kSnapshotSize = 40;
// Far more than any mixer has: a count beyond it is damage, not a mixer.
constexpr uint32_t kMaxCount = 1u << 16;

// Borrows the block without copying or owning it, so the block must outlive the reader.
class BlockReader {
 public:
  BlockReader(const uint8_t* block, size_t size) : m_Block(block), m_Size(size) {}

  template <class T>
  bool Value(size_t at, T* out) const {
    // Comparing with the bytes left, instead of adding to `at`, keeps a huge position from
    // wrapping round. On failure `out` keeps its old value.
    if (at > m_Size || sizeof(T) > m_Size - at) return false;
    std::memcpy(out, m_Block + at, sizeof(T));
    return true;
  }
  /// The position of `count` records of `recordSize` bytes named by the relative offset at
  /// `field`; false when they do not all lie inside the block.
  bool Array(size_t field, uint64_t count, size_t recordSize, size_t* out) const {
    int64_t offset = 0;
    if (!Value(field, &offset)) return false;
    // An empty array's offset is not checked, so it may hold anything; the position 0 is a filler
    // that no caller reads through.
    if (count == 0) {
      *out = 0;
      return true;
    }
    // Held to the block before the sum, so a huge offset cannot overflow it.
    if (offset < -static_cast<int64_t>(field) || offset > static_cast<int64_t>(m_Size - field)) return false;
    // The offset counts from its own field: 144 stored at field 8 gives position 152. The check
    // above keeps the sum between 0 and m_Size.
    const int64_t target = static_cast<int64_t>(field) + offset;
    // Dividing the space left avoids overflow in count * recordSize. With 48 bytes left and
    // 16-byte records, 3 fit and a count of 4 fails.
    if (count > (m_Size - static_cast<size_t>(target)) / recordSize) return false;
    *out = static_cast<size_t>(target);
    return true;
  }
  /// `count` consecutive zero-terminated texts starting at the relative offset at `field`.
  bool Texts(size_t field, size_t count, std::vector<std::string>* out) const {
    out->clear();
    if (count == 0) return true;
    size_t at = 0;
    // Asking for one byte ensures that the first text starts inside the block, so the search below
    // has something to scan.
    if (!Array(field, 1, 1, &at)) return false;
    for (size_t i = 0; i < count; ++i) {
      // The search stops at the end of the block, so a text without its terminator fails instead
      // of being read past the end.
      const void* end = std::memchr(m_Block + at, 0, m_Size - at);
      if (!end) return false;
      const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (m_Block + at));
      out->emplace_back(reinterpret_cast<const char*>(m_Block + at), length);
      at += length + 1;
      // The last text may end exactly at the end of the block; only a further text needs bytes
      // after it.
      if (i + 1 < count && at >= m_Size) return false;
    }
    return true;
  }

 private:
  const uint8_t* m_Block;
  size_t m_Size;
};

// Returns false so that callers can report and leave in one statement; a null `error` just drops
// the reason.
bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool AudioMixerConstant::Read(const uint8_t* block, size_t size, AudioMixerConstant* out, std::string* error) {
  if (!block || !out || size < kHeaderSize) return Fail(error, "the mixer constant is shorter than its header");
  const BlockReader reader(block, size);
  uint32_t groupCount = 0, effectCount = 0, sideChains = 0, snapshotCount = 0, exposedCount = 0;
  reader.Value(0, &groupCount);
  reader.Value(24, &effectCount);
  reader.Value(48, &sideChains);
  reader.Value(56, &snapshotCount);
  reader.Value(128, &exposedCount);
  // A mixer needs at least one group and one snapshot, while effects, exposed parameters and side
  // chains may be absent.
  if (groupCount == 0 || groupCount > kMaxCount || effectCount > kMaxCount || snapshotCount == 0 ||
      snapshotCount > kMaxCount || exposedCount > kMaxCount || sideChains > kMaxCount)
    return Fail(error, "a count of the mixer constant is out of range");
  AudioMixerConstant constant;
  constant.sideChainCount = sideChains;

  size_t groups = 0, identifiers = 0, effects = 0, snapshots = 0, exposed = 0;
  // Once these ranges are known to fit, the fixed fields of each record can be read without
  // checking Value's result.
  if (!reader.Array(8, groupCount, kGroupSize, &groups) ||
      !reader.Array(16, groupCount, kIdentifierSize, &identifiers) ||
      !reader.Array(32, effectCount, kEffectSize, &effects) ||
      !reader.Array(64, snapshotCount, kSnapshotSize, &snapshots) || !reader.Array(144, exposedCount, 4, &exposed))
    return Fail(error, "an array of the mixer constant leaves the block");
  std::vector<std::string> groupNames, effectNames;
  if (!reader.Texts(88, groupCount, &groupNames)) return Fail(error, "the group names leave the block");

  // Snapshots first: the first one's count is the mixer's parameter count.
  for (uint32_t i = 0; i < snapshotCount; ++i) {
    const size_t at = snapshots + i * kSnapshotSize;
    int32_t count = 0, overrides = 0;
    AudioMixerConstantSnapshot snapshot;
    reader.Value(at + 4, &count);
    reader.Value(at + 16, &snapshot.interpolation);
    reader.Value(at + 20, &overrides);
    if (i == 0) constant.parameterCount = count;
    // For snapshot 0 the comparison with parameterCount holds trivially, so the range tests are
    // what reject a bad first count; later snapshots must match it.
    if (count < 0 || count != constant.parameterCount || static_cast<uint32_t>(count) > kMaxCount || overrides < 0 ||
        static_cast<uint32_t>(overrides) > kMaxCount)
      return Fail(error, "a snapshot's counts are out of range");
    size_t values = 0, codes = 0, indices = 0;
    if (!reader.Array(at + 8, static_cast<uint64_t>(count), 4, &values) ||
        !reader.Array(at + 24, static_cast<uint64_t>(overrides), 4, &codes) ||
        !reader.Array(at + 32, static_cast<uint64_t>(overrides), 4, &indices))
      return Fail(error, "a snapshot's arrays leave the block");
    // Sized only after the arrays were found to fit, so a damaged count cannot ask for more memory
    // than the block backs.
    snapshot.values.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      reader.Value(values + static_cast<size_t>(k) * 4, &snapshot.values[static_cast<size_t>(k)]);
      // Infinities are replaced as well as NaN.
      if (!std::isfinite(snapshot.values[static_cast<size_t>(k)])) snapshot.values[static_cast<size_t>(k)] = 0.0f;
    }
    snapshot.overrideCodes.resize(static_cast<size_t>(overrides));
    snapshot.overrideParameters.resize(static_cast<size_t>(overrides));
    for (int32_t k = 0; k < overrides; ++k) {
      reader.Value(codes + static_cast<size_t>(k) * 4, &snapshot.overrideCodes[static_cast<size_t>(k)]);
      int32_t& parameter = snapshot.overrideParameters[static_cast<size_t>(k)];
      reader.Value(indices + static_cast<size_t>(k) * 4, &parameter);
      // An override has to name a real parameter; -1 is refused here, unlike in the optional
      // indices that parameterOk accepts.
      if (parameter < 0 || parameter >= count) return Fail(error, "a snapshot override names no parameter");
    }
    constant.snapshots.push_back(std::move(snapshot));
  }
  // Accepts -1 as "no parameter". It relies on parameterCount, so the snapshots must have been
  // read first.
  auto parameterOk = [&constant](int32_t index) {
    return index == -1 || (index >= 0 && index < constant.parameterCount);
  };

  for (uint32_t i = 0; i < groupCount; ++i) {
    const size_t at = groups + i * kGroupSize;
    AudioMixerConstantGroup group;
    reader.Value(at, &group.parent);
    reader.Value(at + 4, &group.volumeParameter);
    reader.Value(at + 8, &group.pitchParameter);
    uint8_t flags[3] = {};
    // The three flags are copied as one array from bytes 12 to 14 of the record; any nonzero byte
    // counts as true.
    reader.Value(at + 12, &flags);
    group.mute = flags[0] != 0;
    group.solo = flags[1] != 0;
    group.bypassEffects = flags[2] != 0;
    reader.Value(identifiers + i * kIdentifierSize, &group.identifier);
    group.name = groupNames[i];
    // Group 0 is the root; every other group's parent comes before it (no cycles).
    if (i == 0 ? group.parent != -1 : (group.parent < 0 || static_cast<uint32_t>(group.parent) >= i))
      return Fail(error, "a group's parent is not an earlier group");
    if (!parameterOk(group.volumeParameter) || !parameterOk(group.pitchParameter))
      return Fail(error, "a group names no parameter");
    constant.groups.push_back(std::move(group));
  }

  if (effectCount && !reader.Texts(120, 0, &effectNames)) return Fail(error, "the effect names leave the block");
  for (uint32_t i = 0; i < effectCount; ++i) {
    const size_t at = effects + i * kEffectSize;
    AudioMixerConstantEffect effect;
    int32_t parameterCount = 0;
    uint8_t bypass = 0;
    reader.Value(at, &effect.type);
    reader.Value(at + 4, &effect.group);
    reader.Value(at + 8, &effect.sendTarget);
    reader.Value(at + 12, &effect.wetParameter);
    reader.Value(at + 16, &effect.dryEffect);
    reader.Value(at + 20, &bypass);
    reader.Value(at + 24, &parameterCount);
    effect.bypass = bypass != 0;
    if (effect.group < 0 || static_cast<uint32_t>(effect.group) >= groupCount)
      return Fail(error, "an effect names no group");
    // Only the range is checked, so an effect may refer to one that comes later in the list; -1
    // means none.
    if (effect.sendTarget < -1 || effect.sendTarget >= static_cast<int32_t>(effectCount) || effect.dryEffect < -1 ||
        effect.dryEffect >= static_cast<int32_t>(effectCount) || !parameterOk(effect.wetParameter))
      return Fail(error, "an effect names no effect or parameter");
    if (parameterCount < 0 || static_cast<uint32_t>(parameterCount) > kMaxCount)
      return Fail(error, "an effect's parameter count is out of range");
    size_t parameters = 0;
    if (!reader.Array(at + 32, static_cast<uint64_t>(parameterCount), 4, &parameters))
      return Fail(error, "an effect's parameters leave the block");
    effect.parameters.resize(static_cast<size_t>(parameterCount));
    for (int32_t k = 0; k < parameterCount; ++k) {
      reader.Value(parameters + static_cast<size_t>(k) * 4, &effect.parameters[static_cast<size_t>(k)]);
      // parameterOk lets -1 through, so the second test is needed to refuse it in an effect's own
      // parameter list.
      if (!parameterOk(effect.parameters[static_cast<size_t>(k)]) || effect.parameters[static_cast<size_t>(k)] < 0)
        return Fail(error, "an effect names no parameter");
    }
    constant.effects.push_back(std::move(effect));
  }
  // Plug-in effects (1000 and above) are named by entry (code - 1000) of the effect names.
  uint32_t namesNeeded = 0;
  // The block stores no count for these names, so the highest plug-in code sets it: types 1000 and
  // 1002 need 3 names, the middle one being read but unused. With no plug-in effects the count is
  // 0 and the offset is never looked at.
  for (const AudioMixerConstantEffect& effect : constant.effects)
    if (effect.type >= 1000)
      namesNeeded = std::max<uint32_t>(namesNeeded, static_cast<uint32_t>(effect.type - 1000) + 1);
  if (namesNeeded > kMaxCount || !reader.Texts(120, namesNeeded, &effectNames))
    return Fail(error, "the effect names leave the block");
  for (AudioMixerConstantEffect& effect : constant.effects)
    if (effect.type >= 1000) effect.name = effectNames[static_cast<size_t>(effect.type - 1000)];

  constant.exposedParameters.resize(exposedCount);
  for (uint32_t i = 0; i < exposedCount; ++i) {
    reader.Value(exposed + i * 4, &constant.exposedParameters[i]);
    // Exposed parameters have no "none" value, so -1 fails too.
    if (constant.exposedParameters[i] < 0 || constant.exposedParameters[i] >= constant.parameterCount)
      return Fail(error, "an exposed parameter names no parameter");
  }
  *out = std::move(constant);
  return true;
}
