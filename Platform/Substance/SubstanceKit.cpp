// Sections: bytes; linker; renderer; assembly writer.

#include "Platform/Substance/SubstanceKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace {

constexpr uint32_t kAssemblyMagic = 0x41425356;  // "VSBA"
constexpr uint32_t kLinkedMagic = 0x4C425356;    // "VSBL"
// The limit is inclusive and also bounds string lengths. It is checked before a vector is resized,
// so a corrupt count cannot ask for a huge allocation.
constexpr uint32_t kMaxCount = 1u << 16;         // inputs, outputs, graphs, names

// One graph parameter. The four value words are raw bits: types 0 to 3 hold floats, and the
// numeric readers take other types as signed integers. The altered list holds output UIDs, so it
// must be rewritten whenever an output is renumbered.
struct KitInput {
  std::string name;
  uint32_t identifier = 0;
  uint32_t type = 0;
  uint32_t value[4] = {};
  std::vector<uint32_t> altered;
};
// One base output. inputA and inputB are identifiers of inputs in the same graph, with 0 for none.
// The constants are two RGBA colours, except that the noise generator reads the first one as its
// cell count.
struct KitOutput {
  uint32_t uid = 0, generator = 0, inputA = 0, inputB = 0;
  float constants[8] = {};
};
struct KitGraph {
  std::string name;
  std::vector<KitInput> inputs;
  std::vector<KitOutput> outputs;
};
// An output built from channels of base outputs. Its UID shares one number space with theirs, so
// the two kinds must not overlap.
struct KitDeclared {
  uint32_t uid = 0, pixelFormat = 0, mipCount = 0;
  SubstanceChannelShuffle shuffle;
};
struct KitFixed {
  uint32_t identifier = 0;
  int32_t values[4] = {};
};

// --- bytes ---------------------------------------------------------------------------------------
class Reader {
 public:
  // Null data counts as zero bytes, so the first read fails instead of touching the pointer.
  Reader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}
  bool U32(uint32_t& v) {
    // The position never passes the size, so this unsigned subtraction cannot wrap.
    if (m_Size - m_Pos < 4) return Fail();
    std::memcpy(&v, m_Data + m_Pos, 4);
    m_Pos += 4;
    return true;
  }
  bool F32(float& v) {
    uint32_t bits;
    if (!U32(bits)) return false;
    std::memcpy(&v, &bits, 4);
    return true;
  }
  bool Count(uint32_t& v) { return U32(v) && (v <= kMaxCount || Fail()); }
  // Reads a length and then that many bytes, with no end mark. The string is left untouched when
  // the length is over the limit or runs past the data.
  bool String(std::string& s) {
    uint32_t n;
    if (!Count(n) || m_Size - m_Pos < n) return Fail();
    s.assign(reinterpret_cast<const char*>(m_Data + m_Pos), n);
    m_Pos += n;
    return true;
  }
  bool AtEnd() const { return m_Pos == m_Size; }
  bool Ok() const { return m_Ok; }

 private:
  bool Fail() {
    m_Ok = false;
    return false;
  }
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
  bool m_Ok = true;
};

// The counterpart of Reader: words go out in the host's byte order, as Reader takes them in.
class Writer {
 public:
  void U32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void String(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> bytes;
};

// Reads the fields in exactly the order WriteGraph emits them, so a change to either needs the
// same change in the other. On false the graph is half filled and must be thrown away, as both
// callers do.
bool ReadGraph(Reader& r, KitGraph& graph) {
  uint32_t count;
  if (!r.String(graph.name) || !r.Count(count)) return false;
  graph.inputs.resize(count);
  for (KitInput& in : graph.inputs) {
    uint32_t altered;
    if (!r.String(in.name) || !r.U32(in.identifier) || !r.U32(in.type) || in.type > 10) return false;
    for (uint32_t& v : in.value)
      if (!r.U32(v)) return false;
    if (!r.Count(altered)) return false;
    in.altered.resize(altered);
    for (uint32_t& uid : in.altered)
      if (!r.U32(uid)) return false;
  }
  if (!r.Count(count)) return false;
  graph.outputs.resize(count);
  for (KitOutput& out : graph.outputs) {
    // All four words are read before the generator is checked, and a generator above the last one
    // Sample handles makes the whole graph malformed.
    if (!r.U32(out.uid) || !r.U32(out.generator) || !r.U32(out.inputA) || !r.U32(out.inputB) ||
        out.generator > kSubstanceGeneratorImage)
      return false;
    for (float& c : out.constants)
      if (!r.F32(c)) return false;
  }
  return true;
}

void WriteGraph(Writer& w, const KitGraph& graph) {
  w.String(graph.name);
  w.U32(static_cast<uint32_t>(graph.inputs.size()));
  for (const KitInput& in : graph.inputs) {
    w.String(in.name);
    w.U32(in.identifier);
    w.U32(in.type);
    for (uint32_t v : in.value) w.U32(v);
    w.U32(static_cast<uint32_t>(in.altered.size()));
    for (uint32_t uid : in.altered) w.U32(uid);
  }
  w.U32(static_cast<uint32_t>(graph.outputs.size()));
  for (const KitOutput& out : graph.outputs) {
    w.U32(out.uid);
    w.U32(out.generator);
    w.U32(out.inputA);
    w.U32(out.inputB);
    for (float c : out.constants) w.F32(c);
  }
}

}  // namespace

// --- linker --------------------------------------------------------------------------------------
struct SubstanceLinkerContext {
  SubstanceLinkerUIDCollision callback = nullptr;
};

// Collects pushed graphs until they are linked. The two sets hold the numbers taken by every graph
// so far; being ordered, their last element is the largest, which the renumbering relies on.
struct SubstanceLinkerHandle {
  SubstanceLinkerContext* context = nullptr;
  std::vector<KitGraph> graphs;
  std::set<uint32_t> outputUIDs, inputIDs;
  std::vector<KitDeclared> declared;
  std::vector<KitFixed> fixed;
  std::set<uint32_t> selected;
  // While this is true the selected set is ignored. Only a clear turns it off.
  bool allSelected = true;
  uint32_t pushCount = 0;
  std::vector<uint8_t> linked;

  // One above the largest UID among base and declared outputs: with outputs 3 and 9 and a declared
  // 12 it gives 13, and with none at all it gives 1.
  uint32_t FreshUID() const {
    uint32_t top = 0;
    if (!outputUIDs.empty()) top = *outputUIDs.rbegin();
    for (const KitDeclared& d : declared) top = std::max(top, d.uid);
    return top + 1;
  }
  bool HasBaseOutput(uint32_t uid) const { return outputUIDs.count(uid) != 0; }
};

uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t target) {
  if (!context) return kSubstanceErrorInvalidArgument;
  *context = nullptr;
  // The result was set to null just before, so a refused version or target leaves the caller with
  // null and not a stale pointer.
  if (version != 65537 || target == 0) return kSubstanceErrorInvalidArgument;
  *context = new (std::nothrow) SubstanceLinkerContext();
  return *context ? kSubstanceErrorNone : kSubstanceErrorOutOfMemory;
}

uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind,
                                           SubstanceLinkerUIDCollision callback) {
  if (!context || kind != kSubstanceLinkerCallbackUIDCollision) return kSubstanceErrorInvalidArgument;
  // A null callback is accepted and silences the collision reports, since a push tests it before
  // calling.
  context->callback = callback;
  return kSubstanceErrorNone;
}

// Handles keep a plain pointer to their context and read the callback through it on each push, so
// the context must outlive the last push.
uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context) {
  if (!context) return kSubstanceErrorInvalidArgument;
  delete context;
  return kSubstanceErrorNone;
}

uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context) {
  if (!handle || !context) return kSubstanceErrorInvalidArgument;
  *handle = new (std::nothrow) SubstanceLinkerHandle();
  if (!*handle) return kSubstanceErrorOutOfMemory;
  (*handle)->context = context;
  return kSubstanceErrorNone;
}

uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  delete handle;
  return kSubstanceErrorNone;
}

// Parses one assembly, renumbers whatever clashes with earlier pushes, then adds the graph. The
// handle is changed only after parsing and the duplicate checks have passed, so a malformed
// assembly leaves it as it was.
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size) {
  if (!handle || !data) return kSubstanceErrorInvalidArgument;
  Reader r(data, size);
  uint32_t magic = 0, version = 0;
  KitGraph graph;
  // Bytes left over after the graph make the assembly malformed, just as a short one is.
  if (!r.U32(magic) || magic != kAssemblyMagic || !r.U32(version) || version != 1 || !ReadGraph(r, graph) || !r.AtEnd())
    return kSubstanceErrorMalformed;
  // A UID repeated inside one graph is an error and not a collision, because references to it
  // would be ambiguous. The set is also needed below to choose fresh numbers.
  std::set<uint32_t> own;
  for (const KitOutput& out : graph.outputs)
    if (!own.insert(out.uid).second) return kSubstanceErrorMalformed;
  std::set<uint32_t> ownIDs;
  for (const KitInput& in : graph.inputs)
    if (!ownIDs.insert(in.identifier).second) return kSubstanceErrorMalformed;

  // A graph already present (or any clashing UID) gets fresh ones; the caller hears of each.
  SubstanceLinkerUIDCollision callback = handle->context ? handle->context->callback : nullptr;
  for (KitOutput& out : graph.outputs) {
    if (!handle->HasBaseOutput(out.uid)) continue;
    // The fresh number must be free both in the handle and in this graph. With 1 and 2 in the
    // handle and a pushed graph of 2 and 5, output 2 becomes max(3, 6) = 6; as 6 joins the set,
    // the next clash gets 7.
    uint32_t fresh = std::max(handle->FreshUID(), *own.rbegin() + 1);
    own.insert(fresh);
    // The inputs' altered lists must follow the new number, or they would point at the earlier
    // graph's output.
    for (KitInput& in : graph.inputs) std::replace(in.altered.begin(), in.altered.end(), out.uid, fresh);
    if (callback) callback(kSubstanceCollisionOutput, out.uid, fresh);
    out.uid = fresh;
  }
  for (KitInput& in : graph.inputs) {
    if (!handle->inputIDs.count(in.identifier)) continue;
    // The same scheme for input identifiers: with 10 in the handle and 10 and 12 in the graph, the
    // clashing 10 becomes 13.
    uint32_t fresh = std::max(handle->inputIDs.empty() ? 0u : *handle->inputIDs.rbegin(), *ownIDs.rbegin()) + 1;
    ownIDs.insert(fresh);
    // Outputs find their inputs by identifier, so both references move along with the renumbered
    // input.
    for (KitOutput& out : graph.outputs) {
      if (out.inputA == in.identifier) out.inputA = fresh;
      if (out.inputB == in.identifier) out.inputB = fresh;
    }
    if (callback) callback(kSubstanceCollisionInput, in.identifier, fresh);
    in.identifier = fresh;
  }
  // The numbers are registered before the graph is moved into the handle, since the moved-from
  // graph can no longer be relied on to hold them.
  for (const KitOutput& out : graph.outputs) handle->outputUIDs.insert(out.uid);
  for (const KitInput& in : graph.inputs) handle->inputIDs.insert(in.identifier);
  handle->graphs.push_back(std::move(graph));
  ++handle->pushCount;
  return kSubstanceErrorNone;
}

// Declares an output whose four channels each come from a channel of some base output. Sources are
// looked up among base outputs only, so a copy cannot be built on another copy. A channel number
// above 3 is reported with the same error as an unknown UID.
uint32_t substanceLinkerHandleCreateOutputCopy(SubstanceLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat,
                                               uint32_t mipCount, uint32_t mode,
                                               const SubstanceChannelShuffle* shuffle) {
  if (!handle || !newUID || !shuffle || mode != 2 || mipCount > 16) return kSubstanceErrorInvalidArgument;
  for (const SubstanceShuffleChannel& c : shuffle->channels)
    if (!handle->HasBaseOutput(c.sourceUID) || c.sourceChannel > 3) return kSubstanceErrorUnknownUID;
  KitDeclared d;
  // Earlier copies are counted too, so two copies in a row get different UIDs.
  d.uid = handle->FreshUID();
  d.pixelFormat = pixelFormat;
  d.mipCount = mipCount;
  d.shuffle = *shuffle;
  handle->declared.push_back(d);
  *newUID = d.uid;
  return kSubstanceErrorNone;
}

uint32_t substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier,
                                               const int32_t values[4]) {
  if (!handle || !values) return kSubstanceErrorInvalidArgument;
  if (!handle->inputIDs.count(identifier)) return kSubstanceErrorUnknownUID;
  KitFixed f;
  f.identifier = identifier;
  std::memcpy(f.values, values, sizeof f.values);
  // Appended without looking for an earlier entry. When one identifier is set twice both are
  // written, and the renderer applies them in order, so the last one wins.
  handle->fixed.push_back(f);
  return kSubstanceErrorNone;
}

// Everything is selected at first. To narrow the choice, clear and then select one by one;
// selecting without a clear only fills a set that is not consulted yet.
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  if (mode == kSubstanceSelectClear) {
    handle->allSelected = false;
    handle->selected.clear();
    return kSubstanceErrorNone;
  }
  if (mode != kSubstanceSelectOne) return kSubstanceErrorInvalidArgument;
  if (!handle->HasBaseOutput(uid)) return kSubstanceErrorUnknownUID;
  handle->selected.insert(uid);
  return kSubstanceErrorNone;
}

// Writes the graphs, the selected base UIDs, the declared outputs and the fixed inputs, in the
// order substanceHandleInit reads them. The returned pointer refers to the handle's own buffer, so
// it is good only until the next link or the handle's release.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size) {
  if (!handle || !data || !size) return kSubstanceErrorInvalidArgument;
  if (handle->graphs.empty()) return kSubstanceErrorNothingPushed;
  auto isSelected = [&](uint32_t uid) { return handle->allSelected || handle->selected.count(uid) != 0; };
  Writer w;
  w.U32(kLinkedMagic);
  w.U32(static_cast<uint32_t>(handle->graphs.size()));
  // Graphs are written whole, unselected outputs included, because a declared output may still
  // sample a base output that is not itself selected.
  for (const KitGraph& g : handle->graphs) WriteGraph(w, g);
  std::vector<uint32_t> bases;
  for (uint32_t uid : handle->outputUIDs)
    if (isSelected(uid)) bases.push_back(uid);
  w.U32(static_cast<uint32_t>(bases.size()));
  for (uint32_t uid : bases) w.U32(uid);
  // A declared output follows the selection of its first channel's source alone. If channel 0
  // comes from 4 and channel 1 from 5, selecting only 5 drops it.
  std::vector<const KitDeclared*> kept;
  for (const KitDeclared& d : handle->declared)
    if (isSelected(d.shuffle.channels[0].sourceUID)) kept.push_back(&d);
  w.U32(static_cast<uint32_t>(kept.size()));
  for (const KitDeclared* d : kept) {
    w.U32(d->uid);
    w.U32(d->pixelFormat);
    w.U32(d->mipCount);
    for (const SubstanceShuffleChannel& c : d->shuffle.channels) {
      w.U32(c.sourceUID);
      w.U32(c.sourceChannel);
      w.F32(c.valueAt0);
      w.F32(c.valueAt1);
    }
    w.U32(static_cast<uint32_t>(d->shuffle.remap));
  }
  w.U32(static_cast<uint32_t>(handle->fixed.size()));
  for (const KitFixed& f : handle->fixed) {
    w.U32(f.identifier);
    for (int32_t v : f.values) w.U32(static_cast<uint32_t>(v));
  }
  handle->linked = std::move(w.bytes);
  *data = handle->linked.data();
  *size = handle->linked.size();
  return kSubstanceErrorNone;
}

uint32_t substanceLinkerHandlePushCount(const SubstanceLinkerHandle* handle) { return handle ? handle->pushCount : 0; }

// --- renderer ------------------------------------------------------------------------------------
struct SubstanceContext {
  SubstanceContextCallbacks callbacks;
};

// A linked package ready to render. Inputs are copies, so pushed values change them and not the
// graphs, while bases point into the graphs' output vectors, which therefore must not be resized
// once the handle is set up.
struct SubstanceHandle {
  struct Input {
    KitInput source;
    uint32_t graph = 0;
    bool fixed = false;
    SubstanceImageDesc image;
  };
  struct Base {
    const KitOutput* output = nullptr;
    uint32_t graph = 0;
  };
  SubstanceContext* context = nullptr;
  std::vector<KitGraph> graphs;
  std::vector<Input> inputs;         // every input of every graph
  std::vector<uint32_t> pushable;    // indices into inputs of the non-fixed ones, in order
  std::map<uint32_t, Base> bases;    // every base output by UID
  std::set<uint32_t> selectedBases;  // bases that may be computed directly
  std::map<uint32_t, KitDeclared> declared;
  // UIDs waiting for the next start, without duplicates.
  std::vector<uint32_t> pending;
  // Every output completed so far, in order; one rendered by two starts appears twice, and a flush
  // does not shorten the list.
  std::vector<uint32_t> computed;
  SubstanceHardwareResources hardware;

  // Looks within one graph only. Identifier 0 stands for no input, so it finds nothing even if an
  // input carries it.
  const Input* FindInput(uint32_t graph, uint32_t identifier) const {
    if (identifier == 0) return nullptr;
    for (const Input& in : inputs)
      if (in.graph == graph && in.source.identifier == identifier) return &in;
    return nullptr;
  }
  const Input* FindNamed(uint32_t graph, const char* name) const {
    for (const Input& in : inputs)
      if (in.graph == graph && in.source.name == name) return &in;
    return nullptr;
  }
  // Component i, from 0 to 3, as a float: types up to 3 hold float bits, the others a signed
  // integer that is converted by value.
  static float Float(const Input& in, int i) {
    if (in.source.type <= 3) {
      float f;
      std::memcpy(&f, &in.source.value[i], 4);
      return f;
    }
    return static_cast<float>(static_cast<int32_t>(in.source.value[i]));
  }
  // Float inputs are truncated towards zero, so 3.9 gives 3.
  static int32_t Int(const Input& in) {
    return in.source.type <= 3 ? static_cast<int32_t>(Float(in, 0)) : static_cast<int32_t>(in.source.value[0]);
  }
  // The "$outputsize" input holds powers of two, each clamped to 0..12: values 9 and 8 give 512 x
  // 256, while 20 and -1 give 4096 x 1. A graph without that input renders at 256 x 256.
  void Size(uint32_t graph, int& w, int& h) const {
    w = h = 256;
    if (const Input* in = FindNamed(graph, "$outputsize")) {
      int lw = std::clamp(static_cast<int32_t>(in->source.value[0]), 0, 12);
      int lh = std::clamp(static_cast<int32_t>(in->source.value[1]), 0, 12);
      w = 1 << lw;
      h = 1 << lh;
    }
  }
  void Sample(const Base& base, float u, float v, float rgba[4]) const;
};

namespace {

// Mixes a seed and a lattice point into 32 bits. All arithmetic is unsigned, so overflow wraps in
// a defined way and the same arguments give the same result on every run.
uint32_t Hash(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
// Dropping 8 bits leaves 24, which a float holds exactly; dividing by the largest such value,
// 16777215, gives 0 to 1 with both ends included.
float Lattice(uint32_t seed, int32_t x, int32_t y) { return static_cast<float>(Hash(seed, x, y) >> 8) / 16777215.0f; }

// Clamps, then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which
// truncates to 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// Computes one base output's colour at a point, with u and v running from 0 to 1 across it. Input
// A supplies the first colour or the image, input B the checker's cell size or the noise seed; the
// constants stand in for a missing colour.
void SubstanceHandle::Sample(const Base& base, float u, float v, float rgba[4]) const {
  const KitOutput& out = *base.output;
  const Input* a = FindInput(base.graph, out.inputA);
  const Input* b = FindInput(base.graph, out.inputB);
  float first[4], second[4];
  for (int i = 0; i < 4; ++i) {
    // An image input (type 5) has no colour in its value words, so the constants are used for it.
    first[i] = a && out.generator != kSubstanceGeneratorImage && a->source.type != 5 ? Float(*a, i) : out.constants[i];
    second[i] = out.constants[4 + i];
  }
  switch (out.generator) {
    case kSubstanceGeneratorSolid: std::memcpy(rgba, first, sizeof first); return;
    case kSubstanceGeneratorGradient:
      // A linear blend along u alone: from 0 to 1, a point at u = 0.25 gets 0.25.
      for (int i = 0; i < 4; ++i) rgba[i] = first[i] + (second[i] - first[i]) * u;
      return;
    case kSubstanceGeneratorChecker: {
      int w, h;
      Size(base.graph, w, h);
      // The cell size is in pixels and at least 1, so an input of 0 or less cannot cause a
      // division by zero. With a cell of 8, pixel (20, 3) lies in cell (2, 0); the sum is even, so
      // it takes the first colour.
      int32_t cell = b ? std::max(1, Int(*b)) : 8;
      int32_t cx = static_cast<int32_t>(u * static_cast<float>(w)) / cell;
      int32_t cy = static_cast<int32_t>(v * static_cast<float>(h)) / cell;
      std::memcpy(rgba, ((cx + cy) & 1) ? second : first, sizeof first);
      return;
    }
    case kSubstanceGeneratorNoise: {
      // The output's own seed input comes first, then the graph's "$randomseed", then 0.
      const Input* seedInput = b ? b : FindNamed(base.graph, "$randomseed");
      uint32_t seed = seedInput ? static_cast<uint32_t>(Int(*seedInput)) : 0;
      // Here the first constant is the number of cells across the output; zero or less falls back
      // to 8.
      float cells = out.constants[0] > 0.0f ? out.constants[0] : 8.0f;
      float fx = u * cells, fy = v * cells;
      int32_t ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
      float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
      // Bilinear interpolation of the four lattice values around the point: corners of 0.2 and 0.6
      // with tx = 0.5 give 0.4. Neighbouring cells share their corners, so the noise has no seams
      // between them.
      float top = Lattice(seed, ix, iy) + (Lattice(seed, ix + 1, iy) - Lattice(seed, ix, iy)) * tx;
      float bottom = Lattice(seed, ix, iy + 1) + (Lattice(seed, ix + 1, iy + 1) - Lattice(seed, ix, iy + 1)) * tx;
      float n = top + (bottom - top) * ty;
      rgba[0] = rgba[1] = rgba[2] = n;
      rgba[3] = 1.0f;
      return;
    }
    case kSubstanceGeneratorImage: {
      // Opaque black is the result until a usable image has been pushed.
      rgba[0] = rgba[1] = rgba[2] = 0.0f;
      rgba[3] = 1.0f;
      if (!a || a->source.type != 5 || !a->image.pixels || a->image.width == 0 || a->image.height == 0) return;
      // Nearest pixel, with no filtering. The clamp covers u = 1: in an image 4 wide it would give
      // column 4, one past the last.
      int x = std::min<int>(static_cast<int>(u * a->image.width), a->image.width - 1);
      int y = std::min<int>(static_cast<int>(v * a->image.height), a->image.height - 1);
      const uint8_t* p =
          static_cast<const uint8_t*>(a->image.pixels) + (static_cast<size_t>(y) * a->image.width + x) * 4;
      for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>(p[i]) / 255.0f;
      return;
    }
    default: rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
  }
}

uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks& callbacks) {
  // Rendering calls both callbacks without testing them, so they are required here. The context
  // keeps its own copy of the struct.
  if (!context || !callbacks.allocate || !callbacks.outputCompleted) return kSubstanceErrorInvalidArgument;
  *context = new (std::nothrow) SubstanceContext{callbacks};
  return *context ? kSubstanceErrorNone : kSubstanceErrorOutOfMemory;
}

uint32_t substanceContextRelease(SubstanceContext* context) {
  if (!context) return kSubstanceErrorInvalidArgument;
  delete context;
  return kSubstanceErrorNone;
}

// Builds a renderer from the linker's bytes. What it needs is copied out, so the data may go away
// afterwards. The caller's pointer is set only once everything has been read and checked; until
// then it stays null.
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size,
                             void*) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  *handle = nullptr;
  if (!context || !data) return kSubstanceErrorInvalidArgument;
  auto* h = new (std::nothrow) SubstanceHandle();
  if (!h) return kSubstanceErrorOutOfMemory;
  h->context = context;
  Reader r(data, size);
  uint32_t magic = 0, count = 0;
  bool ok = r.U32(magic) && magic == kLinkedMagic && r.Count(count) && count > 0;
  if (ok) {
    // Sized once, before the loop below takes pointers to the outputs inside; growing the vector
    // later would leave those pointers dangling.
    h->graphs.resize(count);
    // The test of ok stops the reading at the first bad graph, as the position in the data means
    // nothing after that.
    for (KitGraph& g : h->graphs) ok = ok && ReadGraph(r, g);
  }
  if (ok) {
    // Flattens the inputs of all graphs into one list, each with its graph's index, and maps the
    // outputs by UID. The same UID in two graphs makes the package malformed.
    for (uint32_t gi = 0; gi < h->graphs.size(); ++gi) {
      for (const KitInput& in : h->graphs[gi].inputs) h->inputs.push_back({in, gi, false, {}});
      for (const KitOutput& out : h->graphs[gi].outputs)
        ok = ok && h->bases.emplace(out.uid, SubstanceHandle::Base{&out, gi}).second;
    }
  }
  ok = ok && r.Count(count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t uid;
    ok = r.U32(uid) && h->bases.count(uid);
    if (ok) h->selectedBases.insert(uid);
  }
  ok = ok && r.Count(count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    KitDeclared d;
    uint32_t remap = 0;
    ok = r.U32(d.uid) && r.U32(d.pixelFormat) && r.U32(d.mipCount) && d.mipCount <= 16;
    // Each channel must name an existing base output and one of its four channels, which lets
    // rendering use at() and index the colour without further checks.
    for (SubstanceShuffleChannel& c : d.shuffle.channels)
      ok = ok && r.U32(c.sourceUID) && r.U32(c.sourceChannel) && r.F32(c.valueAt0) && r.F32(c.valueAt1) &&
           h->bases.count(c.sourceUID) && c.sourceChannel <= 3;
    ok = ok && r.U32(remap);
    d.shuffle.remap = static_cast<int32_t>(remap);
    // A declared UID may repeat neither a base output's nor another declared one's, or a request
    // for it would be ambiguous.
    ok = ok && !h->bases.count(d.uid) && h->declared.emplace(d.uid, d).second;
  }
  ok = ok && r.Count(count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t identifier, v[4];
    ok = r.U32(identifier) && r.U32(v[0]) && r.U32(v[1]) && r.U32(v[2]) && r.U32(v[3]);
    if (!ok) break;
    // The constant replaces the input's value and takes it off the pushable list. An identifier
    // that matches no input is passed over without an error.
    for (SubstanceHandle::Input& in : h->inputs)
      if (in.source.identifier == identifier) {
        in.fixed = true;
        std::memcpy(in.source.value, v, sizeof v);
      }
  }
  if (!ok || !r.AtEnd()) {
    delete h;
    return kSubstanceErrorMalformed;
  }
  // Callers index the non-fixed inputs only, with no gaps: if the second of three inputs is fixed,
  // index 1 means the third.
  for (uint32_t i = 0; i < h->inputs.size(); ++i)
    if (!h->inputs[i].fixed) h->pushable.push_back(i);
  *handle = h;
  return kSubstanceErrorNone;
}

uint32_t substanceHandleRelease(SubstanceHandle* handle) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  delete handle;
  return kSubstanceErrorNone;
}

// The index counts pushable inputs, and the same index is what substanceHandlePushSetInput
// expects.
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc) {
  if (!handle || !desc) return kSubstanceErrorInvalidArgument;
  if (index >= handle->pushable.size()) return kSubstanceErrorIndexOutOfRange;
  const KitInput& in = handle->inputs[handle->pushable[index]].source;
  *desc = {in.identifier, in.type, index};
  return kSubstanceErrorNone;
}

uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t options, uint32_t index, uint32_t type,
                                     const void* value, void*) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  if (index >= handle->pushable.size()) return kSubstanceErrorIndexOutOfRange;
  SubstanceHandle::Input& in = handle->inputs[handle->pushable[index]];
  if (type != in.source.type || type == 6 || type == 7) return kSubstanceErrorBadInputType;
  // A hint stores nothing and returns before the value is tested, so its value may be null. Index
  // and type are still checked.
  if (options & kSubstancePushHintOnly) return kSubstanceErrorNone;
  if (!value) return kSubstanceErrorInvalidArgument;
  // For an image only the descriptor is copied, so its pixels must stay alive until the outputs
  // that use it are rendered. For every other type four words are read, even for a scalar, so the
  // value must span 16 bytes.
  if (type == 5)
    std::memcpy(&in.image, value, sizeof in.image);
  else
    std::memcpy(in.source.value, value, sizeof in.source.value);
  return kSubstanceErrorNone;
}

uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t options, const uint32_t* uids, uint32_t count,
                                    uint32_t) {
  if (!handle || (count && !uids)) return kSubstanceErrorInvalidArgument;
  // All UIDs are checked before any is queued, so one unknown UID leaves the pending list
  // unchanged. A base output that was not selected at link time counts as unknown here.
  for (uint32_t i = 0; i < count; ++i)
    if (!handle->declared.count(uids[i]) && !handle->selectedBases.count(uids[i])) return kSubstanceErrorUnknownUID;
  if (options & kSubstancePushHintOnly) return kSubstanceErrorNone;
  for (uint32_t i = 0; i < count; ++i)
    if (std::find(handle->pending.begin(), handle->pending.end(), uids[i]) == handle->pending.end())
      handle->pending.push_back(uids[i]);
  return kSubstanceErrorNone;
}

// Renders every pending output before returning, calling outputCompleted on this thread for each.
// An output whose buffer cannot be allocated is skipped and the rest go on; the error is then
// returned at the end.
uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  const SubstanceContextCallbacks& cb = handle->context->callbacks;
  uint32_t result = kSubstanceErrorNone;
  std::vector<uint32_t> pending;
  // Taking the list first empties it, so outputs pushed from within a callback wait for the next
  // start and do not disturb this loop.
  pending.swap(handle->pending);
  for (uint32_t uid : pending) {
    // A declared output shuffles the channels of its sources; a base output is itself.
    SubstanceChannelShuffle shuffle;
    uint32_t mipRequest = 1;
    auto d = handle->declared.find(uid);
    if (d != handle->declared.end()) {
      shuffle = d->second.shuffle;
      mipRequest = d->second.mipCount;
    } else {
      // A base output goes through the same path as a shuffle that maps each channel to itself,
      // with the range 0 to 1 leaving values unchanged. It gets a single mip level.
      for (uint32_t c = 0; c < 4; ++c) shuffle.channels[c] = {uid, c, 0.0f, 1.0f};
    }
    // The first channel's source decides the size. The other sources are sampled at the same
    // relative positions, so they stretch to fit.
    const SubstanceHandle::Base& primary = handle->bases.at(shuffle.channels[0].sourceUID);
    int w, h;
    handle->Size(primary.graph, w, h);
    // A request of 0 means the full chain down to 1 x 1: 256 x 256 gives 1 + 8 = 9 levels.
    int levels = mipRequest == 0 ? 1 + static_cast<int>(std::log2(std::max(w, h))) : static_cast<int>(mipRequest);
    // A larger request is cut to the levels that exist: 10 levels of a 4 x 2 output become 3.
    levels = std::min(levels, 1 + static_cast<int>(std::log2(std::max(w, h))));
    size_t bytes = 0;
    // Levels lie one after another, 4 bytes a pixel, with sides never below 1. For 4 x 2 with 3
    // levels that is 32 + 8 + 4 = 44 bytes.
    for (int l = 0; l < levels; ++l) bytes += static_cast<size_t>(std::max(1, w >> l)) * std::max(1, h >> l) * 4;
    auto* buffer = static_cast<uint8_t*>(cb.allocate(bytes, 16));
    if (!buffer) {
      result = kSubstanceErrorOutOfMemory;
      continue;
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Samples pixel centres: a width of 4 gives 0.125, 0.375, 0.625 and 0.875.
        float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        uint8_t* p = buffer + (static_cast<size_t>(y) * w + x) * 4;
        for (int c = 0; c < 4; ++c) {
          const SubstanceShuffleChannel& ch = shuffle.channels[c];
          float rgba[4];
          // Sampled anew for each channel, since each may come from a different output.
          handle->Sample(handle->bases.at(ch.sourceUID), u, v, rgba);
          float value = rgba[ch.sourceChannel];
          // The remap runs linearly from valueAt0 to valueAt1; 1 and 0 invert the channel, turning
          // 0.25 into 0.75.
          if (shuffle.remap) value = ch.valueAt0 + value * (ch.valueAt1 - ch.valueAt0);
          p[c] = ToByte(value);
        }
      }
    }
    // Each further level is the 2 x 2 box average of the one above.
    uint8_t* src = buffer;
    int sw = w, sh = h;
    for (int l = 1; l < levels; ++l) {
      int dw = std::max(1, sw >> 1), dh = std::max(1, sh >> 1);
      // The next level starts right after this one, matching the byte count summed above.
      uint8_t* dst = src + static_cast<size_t>(sw) * sh * 4;
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
          for (int c = 0; c < 4; ++c) {
            // The clamps matter once one side has shrunk to 1: for 4 x 1 both rows are row 0, so
            // the box averages two pixels, each counted twice.
            int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
            int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
            int sum =
                src[(static_cast<size_t>(y0) * sw + x0) * 4 + c] + src[(static_cast<size_t>(y0) * sw + x1) * 4 + c] +
                src[(static_cast<size_t>(y1) * sw + x0) * 4 + c] + src[(static_cast<size_t>(y1) * sw + x1) * 4 + c];
            // Adding 2 rounds to nearest: a sum of 10 gives 3, not 2.
            dst[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
          }
      src = dst;
      sw = dw;
      sh = dh;
    }
    SubstanceTexture image;
    image.buffer = buffer;
    image.width = static_cast<uint16_t>(w);
    image.height = static_cast<uint16_t>(h);
    image.pixelFormat = 0;
    image.channelOrder = 0;
    // A full-chain request is reported as 0, not as the number of levels; otherwise this is the
    // count after the cut.
    image.mipCount = static_cast<uint8_t>(mipRequest == 0 ? 0 : levels);
    // Recorded before the callback, so the callback already sees this output among the computed
    // ones. The buffer passes to the callback and is not touched here again.
    handle->computed.push_back(uid);
    cb.outputCompleted(handle, uid, image, cb.user);
  }
  return result;
}

// Drops outputs queued but not started; pushed input values and the computed list stay.
uint32_t substanceHandleFlush(SubstanceHandle* handle) {
  if (!handle) return kSubstanceErrorInvalidArgument;
  handle->pending.clear();
  return kSubstanceErrorNone;
}

uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, uint32_t, const SubstanceHardwareResources* resources,
                                   void*, uint32_t) {
  if (!handle || !resources) return kSubstanceErrorInvalidArgument;
  // Only stored, for substanceHandleHardware to return; rendering does not consult it.
  handle->hardware = *resources;
  return kSubstanceErrorNone;
}

// Returns a reference into the handle, so it grows with later starts and ends with the handle,
// which must not be null here.
const std::vector<uint32_t>& substanceHandleComputedOutputs(const SubstanceHandle* handle) { return handle->computed; }
const SubstanceHardwareResources& substanceHandleHardware(const SubstanceHandle* handle) { return handle->hardware; }

// --- assembly writer -----------------------------------------------------------------------------
SubstanceAssemblyWriter::SubstanceAssemblyWriter(const std::string& graphName) : m_Name(graphName) {}

// Nothing is checked here: a type above 10 or a repeated identifier is refused only when the
// linker is given the finished bytes. The value must have four words.
void SubstanceAssemblyWriter::AddInput(const std::string& name, uint32_t identifier, uint32_t type,
                                       const uint32_t value[4], const std::vector<uint32_t>& alteredOutputs) {
  Input in{name, identifier, type, {value[0], value[1], value[2], value[3]}, alteredOutputs};
  m_Inputs.push_back(in);
}

void SubstanceAssemblyWriter::AddFloatInput(const std::string& name, uint32_t identifier, uint32_t type,
                                            const float value[4], const std::vector<uint32_t>& alteredOutputs) {
  uint32_t bits[4];
  // Keeps the float bits unchanged, as the renderer expects for types 0 to 3: 1.0 is stored as
  // 0x3F800000.
  std::memcpy(bits, value, sizeof bits);
  AddInput(name, identifier, type, bits, alteredOutputs);
}

void SubstanceAssemblyWriter::AddOutput(uint32_t uid, uint32_t generator, uint32_t inputA, uint32_t inputB,
                                        const float constants[8]) {
  Output out{uid, generator, inputA, inputB, {}};
  std::memcpy(out.constants, constants, sizeof out.constants);
  m_Outputs.push_back(out);
}

// Copies the collected inputs and outputs into a KitGraph so that WriteGraph stays the one place
// that defines the layout. The writer itself is unchanged, so more can be added and Finish called
// again.
std::vector<uint8_t> SubstanceAssemblyWriter::Finish() const {
  KitGraph g;
  g.name = m_Name;
  for (const Input& in : m_Inputs) {
    KitInput k;
    k.name = in.name;
    k.identifier = in.identifier;
    k.type = in.type;
    std::memcpy(k.value, in.value, sizeof k.value);
    k.altered = in.altered;
    g.inputs.push_back(k);
  }
  for (const Output& out : m_Outputs) {
    KitOutput k;
    k.uid = out.uid;
    k.generator = out.generator;
    k.inputA = out.inputA;
    k.inputB = out.inputB;
    std::memcpy(k.constants, out.constants, sizeof k.constants);
    g.outputs.push_back(k);
  }
  Writer w;
  w.U32(kAssemblyMagic);
  // The format version, which the linker's push requires to be exactly 1.
  w.U32(1);
  WriteGraph(w, g);
  return w.bytes;
}
