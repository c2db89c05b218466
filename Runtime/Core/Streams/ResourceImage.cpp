/*
 * Loads a file with one blocking request into a single heap block that the object owns; an empty
 * file, or one longer than 4294967295 bytes, leaves the object without data.
 */
#include "Runtime/Core/Streams/ResourceImage.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/FileCacherRead.h"

ResourceImage::ResourceImage(const char* path) {
  FileCacherReadService& service = GetFileCacherReadService();
  uint64_t length = service.GetFileLength(path);
  if (length == 0 || length > UINT32_MAX) return;  // the size field is 32 bits wide
  m_Data = static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(length), 16, kMemResource,
                                                           kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
  if (!m_Data) return;
  FileCacherReadRequest request;
  request.path = path;
  request.buffer = m_Data;
  request.size = length;
  service.Request(request);
  service.WaitForRequest(request);
  if (request.state != FileCacherReadRequest::kDone) {
    // Clearing the pointer after the free keeps the destructor from freeing the block a second
    // time.
    FreeMemory(m_Data, kMemResource);
    m_Data = nullptr;
    return;
  }
  // Set last, so a non-zero size implies loaded data.
  m_Size = uint32_t(length);
}

ResourceImage::~ResourceImage() {
  if (m_Data) FreeMemory(m_Data, kMemResource);
}
