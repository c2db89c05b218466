#pragma once
// The records of procedural-material generation: a material's inputs and output descriptions,
// its generation block (copied whole into a heap snapshot whenever work goes to the worker),
// the package's shared assembly data and the linked assembly shared by the materials of one
// pack. The reference counts are atomic because snapshots are released on the worker.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

struct SubstanceHandle;
class OwnedImage;

/// Material flag bits (m_Flags).
enum : uint32_t {
  kProceduralFlagLegacyGenerateAtLoad = 0x1,
  kProceduralFlagAnimated = 0x4,
  kProceduralFlagTexturesMustBeCloned = 0x8,
  kProceduralFlagFixedSystemInputs = 0x20,
  kProceduralFlagForceGenerate = 0x40,
  kProceduralFlagClone = 0x80,
  kProceduralFlagBroken = 0x800,
  kProceduralFlagReadable = 0x1000,
  kProceduralFlagLinkedInLastPack = 0x8000,
  kProceduralFlagCacheWritten = 0x10000,
  kProceduralFlagInputChangedSinceCache = 0x20000,
  kProceduralFlagFrozen = 0x40000,
  kProceduralFlagRegenerateAll = 0x80000,
};

/// Input flag bits.
enum : uint32_t {
  kSubstanceInputNeverHint = 0x1,
  kSubstanceInputChanged = 0x2,
  kSubstanceInputHintAlways = 0x4,
  kSubstanceInputPushNext = 0x8,
  kSubstanceInputClamp = 0x10,
};

struct SubstanceValue {
  float scalar[4] = {0, 0, 0, 0};
  int32_t texture = 0;  // PPtr<Texture2D> instance id
  static const char* GetTypeString() { return "SubstanceValue"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem {
  int32_t value = 0;
  CoreString text;
  static const char* GetTypeString() { return "SubstanceEnumItem"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
    transfer.Align();
  }
};

struct SubstanceInput {
  CoreString name, label, group, visibleIf;
  int32_t type = 1;
  SubstanceValue value;
  int32_t internalType = 0;
  uint32_t internalIndex = 0;
  uint32_t internalIdentifier = 0;
  uint32_t linkedIdentifier = 0;  // not serialised
  std::vector<CoreString> componentLabels;
  float minimum = -3.4028235e38f;
  float maximum = 3.4028235e38f;
  float step = 0.0f;
  std::vector<SubstanceEnumItem> enumValues;
  uint32_t flags = kSubstanceInputPushNext;
  std::set<uint32_t> alteredTexturesUID;
  static const char* GetTypeString() { return "SubstanceInput"; }
  /// The serialised form (defined with the material's transfer); a read ends with flag 0x8 set.
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// Value components of a kit input type (0 for the types without scalar components).
int32_t SubstanceInputComponentCount(int32_t internalType);
bool IsIntegerSubstanceInput(int32_t internalType);
/// "$outputsize" or "$randomseed".
bool IsFixableSystemInput(const CoreString& name);

/// One image input: the texture feeding it and the 16-byte kit description (+ 16 more).
/// A copy carries the id and the two 16-byte parts only; the decoded image and pixel buffer
/// stay with the original.
struct SubstanceImageInput {
  uint32_t textureId = 0;
  uint8_t description[16] = {};
  uint8_t extra[16] = {};
  OwnedImage* image = nullptr;
  void* pixels = nullptr;

  SubstanceImageInput() = default;
  SubstanceImageInput(const SubstanceImageInput& other);
  SubstanceImageInput& operator=(const SubstanceImageInput& other);
  ~SubstanceImageInput();
  /// Frees the decoded image only.
  void ReleaseImage();
};

struct ProceduralOutputDesc {
  uint32_t textureId = 0;
  int32_t usage = 0;
  uint32_t flags = 0;
  int32_t alphaSource = 0;
  uint32_t sourceUID = 0;
  int32_t requestedFormat = 0;
  int32_t outputFormat = 0;
  bool alphaIsGreyscale = true;
  bool alphaInverted = false;
  int32_t mipCount = 0;
  uint64_t outputUID = 0;       // low: linked UID, high: authored UID
  uint64_t alphaSourceUID = 0;  // same split
  uint32_t uploadState = 0;
  bool present = false;
  int32_t usageCopy = 0;

  uint32_t LinkedUID() const { return static_cast<uint32_t>(outputUID); }
  uint32_t AuthoredUID() const { return static_cast<uint32_t>(outputUID >> 32); }
  void SetLinkedUID(uint32_t uid) { outputUID = (outputUID & 0xFFFFFFFF00000000ull) | uid; }
  uint32_t AlphaLinkedUID() const { return static_cast<uint32_t>(alphaSourceUID); }
  uint32_t AlphaAuthoredUID() const { return static_cast<uint32_t>(alphaSourceUID >> 32); }
  void SetAlphaLinkedUID(uint32_t uid) { alphaSourceUID = (alphaSourceUID & 0xFFFFFFFF00000000ull) | uid; }
};

/// A generated image as the kit hands it over and the output cache stores it.
struct SubstanceOutputImage {
  void* buffer = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelFormat = 0;
  uint8_t channelOrder = 0;
  uint8_t mipCount = 0;  // 0: the full chain
};

/// The package's shared data: its assembly and the linked assemblies stored per prototype.
class SubstancePackageData : public ThreadSharedObject {
 public:
  SubstancePackageData();
  ~SubstancePackageData() override;
  /// A package over a copy of the assembly bytes.
  static SubstancePackageData* Create(const void* assembly, uint64_t size);

  bool HasLinkedData(const CoreString& prototype) const;
  const uint8_t* GetLinkedData(const CoreString& prototype) const;
  /// The byte count kept beside the stored data (the kit needs it to read them).
  uint64_t GetLinkedDataSize(const CoreString& prototype) const;
  /// Copies the bytes in under the name; false (warned) when the name holds data already or
  /// the copy cannot be allocated.
  bool StoreLinkedData(const CoreString& prototype, const void* bytes, uint64_t size);

  std::map<CoreString, uint8_t*> storedLinkedData;
  std::map<CoreString, uint64_t> storedLinkedSizes;
  uint8_t* assembly = nullptr;
  uint64_t assemblySize = 0;
  bool pushed = false;
  std::set<CoreString> pushedPrototypes;
};

/// A linked assembly and its kit handle, shared by the materials of one pack.
struct SubstanceLinkedData {
  uint8_t* data = nullptr;
  SubstanceHandle* handle = nullptr;
  std::atomic<int32_t> references{1};
  std::atomic<int32_t> pendingMaterials{0};
  bool ownedByPackage = false;
  int32_t workingLevel = 0;
  int32_t inactiveLevel = 4;

  static SubstanceLinkedData* Create();
  void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
  /// The last release tells the system, releases the kit handle and frees the data (unless the
  /// package owns it) and the record.
  void Release();
  bool CopyData(const void* bytes, uint64_t size);
};

struct ProceduralMaterialData {
  uint32_t materialId = 0;
  SubstanceLinkedData* linkedData = nullptr;
  SubstancePackageData* packageData = nullptr;
  CoreString prototypeName;
  uint32_t flags = 0;
  std::vector<SubstanceInput> inputs;
  std::vector<SubstanceImageInput> imageInputs;
  std::vector<ProceduralOutputDesc> outputs;
  Hash128 hash;
  int32_t loadingBehavior = 1;

  ProceduralMaterialData() = default;
  ProceduralMaterialData(const ProceduralMaterialData& other);
  ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
  ~ProceduralMaterialData();

  /// Retains the new package data and releases the old one.
  void SetPackageData(SubstancePackageData* data);
  void SetLinkedData(SubstanceLinkedData* data);
  /// Releases the linked data and the package data.
  void ReleaseLinks();
  /// Frees the decoded images of the image inputs.
  void ReleaseImageInputs();
  SubstanceInput* FindInput(const char* name);

  bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }
  bool UsesCache() const { return loadingBehavior == 4 || loadingBehavior == 5; }
  bool GeneratesAtLoad() const { return loadingBehavior != 0 && loadingBehavior != 5; }

  // The generation pass (worker thread), over the system's requested and generation outputs.
  /// True when the generation outputs hold the result, false when nothing had to be computed.
  bool Generate(std::map<uint32_t, SubstanceOutputImage>& generationOutputs);
  void ApplyInputs(bool& changed, int pass, std::set<uint32_t>& dirty);
  void ApplyOutputs(bool& changed, int pass, std::set<uint32_t>& dirty, const std::set<uint32_t>& loaded);
};

/// Packs the snapshots into one linked assembly (worker thread).
void PackSubstances(std::vector<ProceduralMaterialData*>& list);
/// Declares each output's format and channel shuffle with the linker; the kit's code.
struct SubstanceLinkerHandle;
uint32_t ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralOutputDesc>& outputs,
                        std::vector<SubstanceInput>& inputs);
/// The linker's UID-collision callback, applied to the snapshot being packed.
void OnLinkerUIDCollision(uint32_t kind, uint32_t oldUID, uint32_t newUID);
