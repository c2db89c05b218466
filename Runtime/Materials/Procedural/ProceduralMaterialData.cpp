/*
 * Implements copying and lifetime for the generation block and the records it points at. Assigning
 * a block duplicates its inputs, image inputs and outputs but shares the linked assembly and the
 * package data by reference count, so a snapshot keeps both alive after the material lets go of
 * them. A linked record starts with one reference held by its creator, and its last release tears
 * it down through the substance system when there is one. Bytes given to a package or a linked
 * record are copied, so callers keep their own buffers.
 */
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"

#include <cstring>
#include <new>

#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/ImageView.h"

// Types 0 to 3 are the float forms with one to four components; 4, 8, 9 and 10 are the integer
// forms in the same order, so type 9 gives 3.
int32_t SubstanceInputComponentCount(int32_t internalType) {
  switch (internalType) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 1;
    case 8: return 2;
    case 9: return 3;
    case 10: return 4;
    default: return 0;
  }
}

bool IsIntegerSubstanceInput(int32_t internalType) {
  return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

bool IsFixableSystemInput(const CoreString& name) { return name == "$outputsize" || name == "$randomseed"; }

// --- image inputs --------------------------------------------------------------------------------
SubstanceImageInput::SubstanceImageInput(const SubstanceImageInput& other) : textureId(other.textureId) {
  std::memcpy(description, other.description, sizeof description);
  std::memcpy(extra, other.extra, sizeof extra);
}

SubstanceImageInput& SubstanceImageInput::operator=(const SubstanceImageInput& other) {
  if (this == &other) return *this;
  // The target's decoded image and pixels belong to its old texture id, so they are dropped and
  // stay null after the assignment. Without the self-assignment check above, assigning an input to
  // itself would lose them.
  ReleaseImage();
  if (pixels) VELTO_FREE(kMemSubstance, pixels);
  pixels = nullptr;
  textureId = other.textureId;
  std::memcpy(description, other.description, sizeof description);
  std::memcpy(extra, other.extra, sizeof extra);
  return *this;
}

SubstanceImageInput::~SubstanceImageInput() {
  ReleaseImage();
  if (pixels) VELTO_FREE(kMemSubstance, pixels);
}

// Clearing the pointer makes repeated calls harmless, as when ReleaseImageInputs runs before the
// destructor.
void SubstanceImageInput::ReleaseImage() {
  delete image;
  image = nullptr;
}

// --- package data --------------------------------------------------------------------------------
SubstancePackageData::SubstancePackageData() : ThreadSharedObject(kMemSubstance) {}

SubstancePackageData::~SubstancePackageData() {
  // The map owns its byte blocks. A linked record marked ownedByPackage leaves its bytes for this
  // loop to free, so the package has to outlive such records.
  for (auto& entry : storedLinkedData) VELTO_FREE(kMemSubstance, entry.second);
  if (assembly) VELTO_FREE(kMemSubstance, assembly);
}

// With size 0 the assembly stays null and bytes is never read.
SubstancePackageData* SubstancePackageData::Create(const void* bytes, uint64_t size) {
  void* block = VELTO_MALLOC(kMemSubstance, sizeof(SubstancePackageData));
  auto* data = new (block) SubstancePackageData();
  if (size) {
    data->assembly = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemSubstance, size, 32));
    std::memcpy(data->assembly, bytes, size);
    data->assemblySize = size;
  }
  return data;
}

bool SubstancePackageData::HasLinkedData(const CoreString& prototype) const {
  return storedLinkedData.count(prototype) != 0;
}

const uint8_t* SubstancePackageData::GetLinkedData(const CoreString& prototype) const {
  auto it = storedLinkedData.find(prototype);
  return it == storedLinkedData.end() ? nullptr : it->second;
}

uint64_t SubstancePackageData::GetLinkedDataSize(const CoreString& prototype) const {
  auto it = storedLinkedSizes.find(prototype);
  return it == storedLinkedSizes.end() ? 0 : it->second;
}

bool SubstancePackageData::StoreLinkedData(const CoreString& prototype, const void* bytes, uint64_t size) {
  if (HasLinkedData(prototype)) {
    WarningString("Trying to save linked substance data to a package that already has it");
    return false;
  }
  // A size of 0 still allocates one byte, so the stored pointer is non-null and GetLinkedData can
  // tell an empty entry from a missing one.
  auto* copy = static_cast<uint8_t*>(AllocateMemoryWithOptions(size ? size : 1, 32, kMemSubstance,
                                                               kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
  if (!copy) {
    WarningString("Could not allocate memory for a Substance package linked data");
    return false;
  }
  if (size) std::memcpy(copy, bytes, size);
  // Both maps are written together, after the copy has succeeded; a failed store leaves neither
  // with an entry for the name.
  storedLinkedData[prototype] = copy;
  storedLinkedSizes[prototype] = size;
  return true;
}

// --- linked data ---------------------------------------------------------------------------------
SubstanceLinkedData* SubstanceLinkedData::Create() {
  // Returns null when memory runs out. Because the record is built by placement new, Release has
  // to call the destructor itself before freeing the block.
  void* block = AllocateMemoryWithOptions(sizeof(SubstanceLinkedData), 32, kMemSubstance,
                                          kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
  return block ? new (block) SubstanceLinkedData() : nullptr;
}

void SubstanceLinkedData::Release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last owner. The
  // acquire-release order makes writes by other owners visible to the thread that destroys the
  // record.
  if (references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (SubstanceSystem* system = SubstanceSystem::Get()) {
    // The system hears of the destruction while the record is still intact, before its handle and
    // bytes go.
    system->OnLinkedDataDestroyed(this);
    if (handle) system->ReleaseSubstanceHandle(handle);
  } else if (handle) {
    substanceHandleRelease(handle);
  }
  if (data && !ownedByPackage) VELTO_FREE(kMemSubstance, data);
  this->~SubstanceLinkedData();
  VELTO_FREE(kMemSubstance, this);
}

bool SubstanceLinkedData::CopyData(const void* bytes, uint64_t size) {
  auto* copy = static_cast<uint8_t*>(AllocateMemoryWithOptions(size ? size : 1, 32, kMemSubstance,
                                                               kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
  if (!copy) return false;
  if (size) std::memcpy(copy, bytes, size);
  data = copy;
  ownedByPackage = false;
  return true;
}

// --- the block -----------------------------------------------------------------------------------
ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other) { *this = other; }

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other) {
  if (this == &other) return *this;
  materialId = other.materialId;
  SetLinkedData(other.linkedData);
  SetPackageData(other.packageData);
  prototypeName = other.prototypeName;
  flags = other.flags;
  inputs = other.inputs;
  imageInputs = other.imageInputs;
  outputs = other.outputs;
  hash = other.hash;
  loadingBehavior = other.loadingBehavior;
  return *this;
}

ProceduralMaterialData::~ProceduralMaterialData() { ReleaseLinks(); }

void ProceduralMaterialData::SetPackageData(SubstancePackageData* data) {
  // Retaining before releasing keeps the object alive when the same pointer is set again and the
  // block holds its last reference. SetLinkedData follows the same order.
  if (data) data->AddRef();
  if (packageData) packageData->Release();
  packageData = data;
}

void ProceduralMaterialData::SetLinkedData(SubstanceLinkedData* data) {
  if (data) data->AddRef();
  if (linkedData) linkedData->Release();
  linkedData = data;
}

void ProceduralMaterialData::ReleaseLinks() {
  // The linked record goes first because its bytes may belong to the package data released next.
  SetLinkedData(nullptr);
  SetPackageData(nullptr);
}

void ProceduralMaterialData::ReleaseImageInputs() {
  for (SubstanceImageInput& input : imageInputs) input.ReleaseImage();
}

// With duplicate names the first match wins. The pointer refers into the inputs vector, so
// resizing or reassigning that vector invalidates it.
SubstanceInput* ProceduralMaterialData::FindInput(const char* name) {
  for (SubstanceInput& input : inputs)
    if (input.name == name) return &input;
  return nullptr;
}
