#pragma once
// Our small procedural-texture kit: a linker that joins graph assemblies into one linked
// assembly (declared output formats with a channel shuffle, constant inputs, selected
// outputs), and a renderer handle that computes the linked outputs synchronously and hands
// each finished image to the context's output callback in a buffer from its allocation
// callback. Every operation returns 0 on success and an error code otherwise; malformed bytes
// give kSubstanceErrorMalformed, never a crash. Outputs are exact functions of the inputs.
//
// Assembly format (ours, little-endian; SubstanceAssemblyWriter makes it):
//   "VSBA" u32 version(1)
//   string graphName                                (u32 length, bytes)
//   u32 inputCount, per input:  string name, u32 identifier, u32 type (0-10, see below),
//                               u32 value[4] (floats or integers by type),
//                               u32 alteredCount, u32 alteredOutputUID[alteredCount]
//   u32 outputCount, per output: u32 uid, u32 generator, u32 inputA, u32 inputB, f32 constant[8]
// Input types: 0-3 one to four floats, 4 one integer, 5 image, 8-10 two to four integers
// (6 and 7 exist but cannot be pushed). The input "$outputsize" (two integers) gives the base-2
// logarithms of the output size (default 256 x 256); "$randomseed" (integer) seeds the noise.
// Generators (inputA/inputB are input identifiers, 0 = unbound):
//   0 solid colour: constant[0..3], or the four floats of inputA
//   1 gradient: left-to-right from constant[0..3] (or inputA) to constant[4..7]
//   2 checker: constant[0..3] (or inputA) and constant[4..7] in cells of inputB's integer
//     (else 8) pixels
//   3 seeded value noise: grey bilinear noise over constant[0] (else 8) cells per side, seeded
//     by inputB's integer (else "$randomseed", else 0)
//   4 image pass-through: the RGBA image pushed on inputA, sampled nearest; black without one
// Only pixel format 0 (RGBA, 8 bits a channel) is computed; other declared formats are
// delivered as format 0 (the kit has no block encoder).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
  kSubstanceErrorNone = 0,
  kSubstanceErrorInvalidArgument = 1,
  kSubstanceErrorMalformed = 2,
  kSubstanceErrorUnknownUID = 3,
  kSubstanceErrorOutOfMemory = 4,
  kSubstanceErrorIndexOutOfRange = 5,
  kSubstanceErrorBadInputType = 6,
  kSubstanceErrorNothingPushed = 7,
};

enum : uint32_t {
  kSubstanceGeneratorSolid = 0,
  kSubstanceGeneratorGradient = 1,
  kSubstanceGeneratorChecker = 2,
  kSubstanceGeneratorNoise = 3,
  kSubstanceGeneratorImage = 4,
};

/// Linker callback kinds and the option bits of the push operations.
enum : uint32_t { kSubstanceLinkerCallbackUIDCollision = 4 };
enum : uint32_t { kSubstanceCollisionOutput = 0, kSubstanceCollisionInput = 1 };
enum : uint32_t { kSubstancePushHintOnly = 2048, kSubstancePushOutputsReplace = 2 };
enum : uint32_t { kSubstanceSelectClear = 2, kSubstanceSelectOne = 1 };

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle;

/// One generated image: buffer, width, height, pixel format, channel order, mip count (0 =
/// the full chain down to 1 x 1). The same layout the engine keeps its output images in.
struct SubstanceTexture {
  void* buffer = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelFormat = 0;
  uint8_t channelOrder = 0;
  uint8_t mipCount = 0;
};

/// The 16-byte value pushed on an image input: an RGBA image (8 bits a channel), rows top
/// first; the pixels stay the caller's until the next computation returns.
struct SubstanceImageDesc {
  const void* pixels = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelFormat = 0;
  uint8_t reserved[3] = {};
};
static_assert(sizeof(SubstanceImageDesc) == 16);

/// One destination channel of a declared output.
struct SubstanceShuffleChannel {
  uint32_t sourceUID = 0;
  uint32_t sourceChannel = 0;  // 0 R, 1 G, 2 B, 3 A
  float valueAt0 = 0.0f;
  float valueAt1 = 1.0f;
};
/// Destination channels in the destination's order, then the remap flag (1: each channel is
/// valueAt0 + source x (valueAt1 - valueAt0); 0: a plain copy).
struct SubstanceChannelShuffle {
  SubstanceShuffleChannel channels[4];
  int32_t remap = 0;
};

struct SubstanceInputDesc {
  uint32_t identifier = 0;  // first word, as the engine relies on
  uint32_t type = 0;
  uint32_t index = 0;
};

/// The hardware record: bytes 4-35 one per processor (9 use, 1 do not), 72-79 the memory
/// budget in bytes.
struct SubstanceHardwareResources {
  uint8_t bytes[112] = {};
};

using SubstanceLinkerUIDCollision = void (*)(uint32_t kind, uint32_t oldUID, uint32_t newUID);
struct SubstanceContextCallbacks {
  void* (*allocate)(size_t size, size_t alignment) = nullptr;
  void (*release)(void* memory) = nullptr;
  /// A finished output (linked UID); the buffer now belongs to the receiver.
  void (*outputCompleted)(SubstanceHandle* handle, uint32_t linkedUID, const SubstanceTexture& image,
                          void* user) = nullptr;
  void* user = nullptr;
};

// --- linker --------------------------------------------------------------------------------------
uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t target);
uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind,
                                           SubstanceLinkerUIDCollision callback);
uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
/// The assembly joins the next link. A graph pushed again gets fresh UIDs and identifiers,
/// each reported through the collision callback while this call runs.
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
/// Declares a formatted copy of an output; its new UID comes back in newUID.
uint32_t substanceLinkerHandleCreateOutputCopy(SubstanceLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat,
                                               uint32_t mipCount, uint32_t mode,
                                               const SubstanceChannelShuffle* shuffle);
/// The input becomes a constant of the linked assembly (no longer an input of the handle).
uint32_t substanceLinkerHandleSetConstantInput(SubstanceLinkerHandle* handle, uint32_t identifier,
                                               const int32_t values[4]);
/// Mode 2 deselects every output, mode 1 selects one (a base UID: its declared copies follow).
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid);
/// The linked bytes, valid until the linker handle is released.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);

// --- renderer ------------------------------------------------------------------------------------
uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks& callbacks);
uint32_t substanceContextRelease(SubstanceContext* context);
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size,
                             void* reserved);
uint32_t substanceHandleRelease(SubstanceHandle* handle);
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc);
/// Options 0 sets the value (four 32-bit words, or a SubstanceImageDesc for type 5); 2048 is a
/// hint only (no value).
uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t options, uint32_t index, uint32_t type,
                                     const void* value, void* reserved);
/// Option bit 2048 marks a hint; otherwise these outputs are computed by the next start.
uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t options, const uint32_t* uids, uint32_t count,
                                    uint32_t reserved);
/// Computes the pushed outputs on the calling thread, delivering each before returning.
uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t flags);
uint32_t substanceHandleFlush(SubstanceHandle* handle);
uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, uint32_t flags, const SubstanceHardwareResources* resources,
                                   void* reserved, uint32_t reserved2);

// --- what tests and tools look at ----------------------------------------------------------------
/// Outputs computed by the handle's computations so far (in order), and its last hardware
/// record.
const std::vector<uint32_t>& substanceHandleComputedOutputs(const SubstanceHandle* handle);
const SubstanceHardwareResources& substanceHandleHardware(const SubstanceHandle* handle);
/// Number of assemblies pushed into the linker handle (a graph pushed twice counts twice).
uint32_t substanceLinkerHandlePushCount(const SubstanceLinkerHandle* handle);

/// Writes assemblies in the format above.
class SubstanceAssemblyWriter {
 public:
  explicit SubstanceAssemblyWriter(const std::string& graphName);
  void AddInput(const std::string& name, uint32_t identifier, uint32_t type, const uint32_t value[4],
                const std::vector<uint32_t>& alteredOutputs);
  void AddFloatInput(const std::string& name, uint32_t identifier, uint32_t type, const float value[4],
                     const std::vector<uint32_t>& alteredOutputs);
  void AddOutput(uint32_t uid, uint32_t generator, uint32_t inputA, uint32_t inputB, const float constants[8]);
  std::vector<uint8_t> Finish() const;

 private:
  struct Input {
    std::string name;
    uint32_t identifier, type;
    uint32_t value[4];
    std::vector<uint32_t> altered;
  };
  struct Output {
    uint32_t uid, generator, inputA, inputB;
    float constants[8];
  };
  std::string m_Name;
  std::vector<Input> m_Inputs;
  std::vector<Output> m_Outputs;
};
