#pragma once
// Path questions and whole-file helpers over the file-system front. Each builds a
// temporary entry for the path; none keeps state.

#include <cstdint>
#include <set>

#include "Runtime/Core/Strings/CoreString.h"

using FilePathSet = std::set<CoreString>;

bool DirectoryExists(const char* path);
/// The path exists and is not a folder.
bool FileExists(const char* path);
bool IsAbsolutePath(const char* path);
CoreString MakeAbsolutePath(const char* path);
bool PathExists(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
bool IsFileLocked(const char* path);
bool DeletePath(const char* path, bool recursive);
bool DeletePathRecursive(const char* path);
/// True when the folder exists or was created; prints why creation failed.
bool CreateDirectoryIfMissing(const char* path);
/// Reads a whole file. False (string unchanged) when it cannot be opened; false (string
/// emptied) when fewer bytes than its size could be read.
bool ReadFileIntoString(CoreString& out, const char* path);
/// Replaces the file with the bytes; true only when every byte was written and the file
/// closed cleanly.
bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path);
/// Reads bytes [offset, offset + size) of a file; true only when all of them were read.
bool ReadFileRange(const char* path, void* buffer, uint64_t offset, uint64_t size);
/// Inserts the paths of a folder's records (not recursive) into a sorted set.
bool EnumerateDirectoryToSet(const char* path, uint32_t filter, FilePathSet& out);
