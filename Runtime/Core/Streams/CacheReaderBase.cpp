/*
 * Holds the destructors of both block interfaces and a default GetAddressOfMemory that logs an
 * error and returns null, which callers must expect.
 */
#include "Runtime/Core/Streams/CacheReaderBase.h"

#include "Runtime/Core/Logging/Log.h"

CacheReaderBase::~CacheReaderBase() = default;
CacheWriterBase::~CacheWriterBase() = default;

void* CacheReaderBase::GetAddressOfMemory() {
  ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
  return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory() {
  ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
  return nullptr;
}
