/*
 * Describes, reads and resolves a reference to a byte range in another file. GenerateTypeTree
 * records the layout and TransferSafeRead loads the same three fields by name from data whose
 * layout may differ, so both must stay in step with the plain field walk in Transfer. Reading
 * stores the source path unchecked; the check happens in ResolveSourcePath, which has to succeed
 * before the path is used to open anything.
 */
#include "Runtime/Serialization/StreamedResource.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"

// Node order is the serialized order: source characters, padding, offset, size. It has to match
// the order in which Transfer moves the values, or the recorded layout no longer describes the
// bytes.
void StreamedResource::GenerateTypeTree(TypeTreeBuildTransfer& transfer) {
  transfer.BeginNode("m_Source", CommonString::string, &m_Source, kMetaReferenceField);
  transfer.BeginArray(CommonString::Array, CommonString::Array, nullptr, kMetaReferenceField);
  transfer.BeginNode(CommonString::data, CommonString::char_, nullptr, 0);
  // CurrentNode is the node opened last, so a size must be set between its BeginNode and EndNode.
  transfer.CurrentNode().m_ByteSize = 1;
  transfer.EndNode();
  transfer.EndArray();
  transfer.Align();
  transfer.EndNode();
  transfer.BeginNode("m_Offset", CommonString::UInt64, &m_Offset, kMetaReferenceField);
  transfer.CurrentNode().m_ByteSize = 8;
  transfer.EndNode();
  transfer.BeginNode("m_Size", CommonString::UInt64, &m_Size, kMetaReferenceField);
  transfer.CurrentNode().m_ByteSize = 8;
  transfer.EndNode();
}

void StreamedResource::TransferSafeRead(SafeReadTransfer& transfer) {
  SafeReadConverter converter = nullptr;
  int result = transfer.BeginField("m_Source", CommonString::string, &converter, false);
  // A missing field keeps the value the member already had, and EndField is called only for a
  // field that was found.
  if (result != SafeReadTransfer::kNotFound) {
    // A positive result means the stored form can be read directly; otherwise the converter, if
    // one was supplied, reads the stored form into the member.
    if (result > 0)
      transfer.TransferCoreString(m_Source);
    else if (converter)
      converter(&m_Source, transfer);
    transfer.EndField();
  }
  // The two arrays run in parallel: entry i of one names the member that entry i of the other
  // points to.
  uint64_t* numbers[2] = {&m_Offset, &m_Size};
  const char* names[2] = {"m_Offset", "m_Size"};
  for (int i = 0; i < 2; ++i) {
    result = transfer.BeginField(names[i], CommonString::UInt64, &converter, false);
    if (result == SafeReadTransfer::kNotFound) continue;
    if (result > 0)
      transfer.ReadValueAtCurrent(*numbers[i]);
    else if (converter)
      converter(numbers[i], transfer);
    transfer.EndField();
  }
}

bool IsContainedRelativePath(const char* path) {
  if (!path || !*path || *path == '/') return false;
  // A backslash or colon is refused anywhere in the path, which rules out drive letters and scheme
  // prefixes as well as the other separator.
  if (strchr(path, '\\') || strchr(path, ':')) return false;
  const char* component = path;
  for (;;) {
    const char* slash = strchr(component, '/');
    size_t length = slash ? size_t(slash - component) : strlen(component);
    // An empty component comes from a doubled or trailing slash, so "a//b" and "a/" are both
    // refused.
    if (length == 0) return false;
    if (length == 1 && component[0] == '.') return false;
    // Only the exact component ".." is refused: "a/../b" fails at its second component, while
    // "..a" has length 3 and passes.
    if (length == 2 && component[0] == '.' && component[1] == '.') return false;
    if (!slash) return true;
    component = slash + 1;
  }
}

bool StreamedResource::ResolveSourcePath(const char* dataFolder, CoreString& resolved) const {
  static const char kArchivePrefix[] = "archive:/";
  const char* source = m_Source.c_str();
  // The checks below stop at the first zero byte, but m_Source is copied at its full length. A
  // 4-character source with a zero at index 2 gives strlen 2, differs from size 4 and goes
  // straight to the error.
  bool plainText = m_Source.size() == strlen(source);  // no embedded zero byte
  if (!plainText) {
  } else if (strncmp(source, kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0) {
    if (IsContainedRelativePath(source + sizeof(kArchivePrefix) - 1)) {
      resolved = m_Source;
      return true;
    }
  } else if (IsContainedRelativePath(source)) {
    // The separator is added only when needed: "Data" and "Data/" both give "Data/a.bin" for the
    // source "a.bin". A null or empty folder leaves the source path alone, with no leading slash
    // that would make it absolute.
    resolved = dataFolder ? dataFolder : "";
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += m_Source;
    return true;
  }
  // Reached by each refused path; `resolved` has not been touched at this point.
  CoreString message("Streamed resource path is outside the data folder: '");
  message += m_Source.c_str();
  message += "'";
  ErrorString(message.c_str());
  return false;
}
