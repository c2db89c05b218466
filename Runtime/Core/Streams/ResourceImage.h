#pragma once
// A whole file read into memory (label Resource, alignment 16).

#include <cstdint>

class ResourceImage {
 public:
  /// Reads the file through the file read service; on failure the image is empty (null data).
  explicit ResourceImage(const char* path);
  ~ResourceImage();
  ResourceImage(const ResourceImage&) = delete;
  ResourceImage& operator=(const ResourceImage&) = delete;

  uint8_t* GetData() const { return m_Data; }
  uint32_t GetSize() const { return m_Size; }

 private:
  uint8_t* m_Data = nullptr;
  uint32_t m_Size = 0;
};
