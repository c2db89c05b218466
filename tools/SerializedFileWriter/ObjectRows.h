#pragma once
// Writing live objects into a serialized file as the engine's own binary write slots store them,
// each with its class's type tree, references between the objects of the file stored as
// (0, path id) and references to anything else as the null reference.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Object;

using ObjectRow = std::pair<int64_t, Object*>;  // path id, object

/// Writes the rows into a new file at the path; false when it cannot be written.
bool WriteObjectsToFile(const std::string& path, const std::vector<ObjectRow>& rows);
