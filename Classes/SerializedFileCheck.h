#pragma once
// A first look at a serialized file: whether its 20-byte big-endian header is consistent with
// the file on disk. Used to refuse a corrupt data folder before anything is loaded from it.

/// True when the file exists and its header holds: file size equal to the size on disk, a known
/// format version, and a metadata block and data offset inside the file.
bool CheckSerializedFileHeader(const char* path);
