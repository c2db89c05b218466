// Copying and moving files and folder trees between any two handlers.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/PathText.h"

namespace {

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  ErrorString(buffer);
}

// Handler and adapter must both match before a handler's own Copy or Move is tried on two entries;
// otherwise the data is streamed through accessors.
bool SameBinding(const FileEntry& a, const FileEntry& b) {
  return a.GetHandler() == b.GetHandler() && a.GetAdapter() == b.GetAdapter();
}

// Identity of a folder for cycle detection: device and inode when the system knows the
// path, else the path text (handlers without links cannot cycle).
CoreString FolderIdentity(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0) {
    char id[64];
    snprintf(id, sizeof id, "%llx:%llx", (unsigned long long)st.st_dev, (unsigned long long)st.st_ino);
    return CoreString(id);
  }
  return CoreString(path);
}

using FolderPath = std::vector<CoreString>;

bool CopyEntry(FileEntry& source, FileEntry& destination, bool replace, FolderPath& ancestors);

// Byte copy through two accessors, so each side goes to the handler that owns it.
bool StreamCopy(FileEntry& source, FileEntry& destination) {
  // An early return leaves closing to the accessors' destructors. On the full path CopyOpenFile
  // closes the destination itself, so a failed close fails the copy.
  FileAccessor in, out;
  if (!in.Open(source, kFileOpenRead)) return false;
  if (!out.Open(destination, kFileOpenWrite)) return false;
  return CopyOpenFile(in, out);
}

bool CopyFolder(FileEntry& source, FileEntry& destination, FolderPath& ancestors) {
  // The list holds only the folders between the top of the copy and this one, not every folder
  // seen. With a/b/link pointing to a, the list is [a, b] when the link is reached, its identity
  // equals that of a, and it is skipped. Two sibling links to the same outside folder are both
  // copied.
  CoreString id = FolderIdentity(source.GetPath());
  for (const CoreString& a : ancestors)
    if (a == id) return true;  // a link back up the tree: its content is being copied already
  destination.CreateDirectory();
  FileEntryInfoList records(kMemDynamicArray);
  // Lists one level only. Going deeper happens through CopyEntry, so that each child is bound to
  // its own handler and passes the cycle check.
  bool listed = source.GetHandler()->Enumerate(source, records, false, 0);
  ancestors.push_back(id);
  bool ok = listed;
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const FileEntryInfo& record = records[i];
    FileEntry childSource, childDestination;
    CoreString target = PathText::Join(destination.GetPath(), PathText::LastComponent(record.m_Path));
    // Children are copied with replace set, so merging applies to the top folder alone: its extra
    // files survive, but a subfolder present on both sides is replaced as a whole.
    ok = childSource.Init(record.m_Path) && childDestination.Init(target.c_str()) &&
         CopyEntry(childSource, childDestination, true, ancestors);
  }
  ancestors.pop_back();
  return ok;
}

bool CopyUnstaged(FileEntry& source, FileEntry& destination, FolderPath& ancestors) {
  if (source.IsDirectory()) return CopyFolder(source, destination, ancestors);
  if (SameBinding(source, destination)) {
    if (source.GetHandler()->Copy(source, destination)) return true;
    // Only "not supported" falls through to the byte copy; after other errors the handler's
    // failure is final. The error is read from the source entry.
    if (source.GetError() != kFileErrorNotSupported) return false;
  }
  return StreamCopy(source, destination);
}

// Copies next to an existing destination first and replaces it only once the copy is
// complete, so a failed copy leaves the destination as it was.
bool CopyReplacing(FileEntry& source, FileEntry& destination, FolderPath& ancestors) {
  // The stage is a sibling path of the destination, and a leftover from an earlier run is deleted
  // before use.
  CoreString stagePath = PathText::AddExtension(destination.GetPath(), "copy.tmp");
  FileEntry stage;
  if (!stage.Init(stagePath.c_str()) || !stage.GetHandler()) return false;
  if (stage.Exists()) stage.Delete(true);
  if (!CopyUnstaged(source, stage, ancestors)) {
    stage.Delete(true);
    return false;
  }
  // A file stays in place for Move to replace, so there is no separate delete step before it. As
  // soon as a folder is on either side, the destination is removed first.
  bool fileOverFile = !stage.IsDirectory() && !destination.IsDirectory();
  if (!fileOverFile) destination.Delete(true);
  if (SameBinding(stage, destination) && stage.GetHandler()->Move(stage, destination)) return true;
  // The handler cannot move it into place: copy it there, then drop the stage.
  if (destination.Exists()) destination.Delete(true);
  // The stage is now a source of its own, so cycle tracking starts empty. If this second copy
  // fails the stage is kept, because the destination has been removed and the stage still holds
  // the complete data.
  FolderPath fresh;
  if (!CopyUnstaged(stage, destination, fresh)) return false;
  stage.Delete(true);
  return true;
}

bool CopyEntry(FileEntry& source, FileEntry& destination, bool replace, FolderPath& ancestors) {
  if (!source.GetHandler() || !destination.GetHandler()) return false;
  bool exists = destination.Exists();
  // The replace argument matters only when both sides are folders: without it they are merged,
  // with it the destination folder is replaced. An existing file is replaced either way.
  bool merge = exists && !replace && source.IsDirectory() && destination.IsDirectory();
  if (exists && !merge) return CopyReplacing(source, destination, ancestors);
  return CopyUnstaged(source, destination, ancestors);
}

}  // namespace

bool CopyOpenFile(FileAccessor& source, FileAccessor& destination) {
  uint64_t size = source.Size();
  if (size == 0) return destination.Close();
  // A source of 150000 bytes takes three rounds of 65536, 65536 and 18928 bytes.
  uint64_t bufferSize = size < 65536 ? size : 65536;
  void* buffer = AllocateMemory(size_t(bufferSize), kMemTempAlloc, 16, __FILE__, __LINE__);
  uint64_t done = 0;
  bool ok = true;
  while (done < size) {
    uint64_t got = 0, put = 0;
    // A read that succeeds with 0 bytes before size is reached means the source ended early;
    // without this test the loop would never finish.
    if (!source.Read(bufferSize, buffer, &got) || got == 0) {
      ok = false;
      break;
    }
    if (!destination.Write(got, buffer, &put) || put != got) {
      ok = false;
      break;
    }
    done += got;
  }
  FreeMemory(buffer, kMemTempAlloc);
  // Closes after a failed transfer too, and the result counts because a close can still report a
  // write error.
  bool closed = destination.Close();
  return ok && closed;
}

bool FileEntry::CopyTo(FileEntry& destination, uint32_t flags) {
  FolderPath ancestors;
  return CopyEntry(*this, destination, (flags & 1) != 0, ancestors);
}

bool FileEntry::MoveByCopy(FileEntry& destination, uint32_t flags) {
  // Must be read before the copy, since afterwards the destination may exist either way and the
  // cleanup could not tell new data from old.
  bool destinationExisted = destination.Exists();
  if (!CopyTo(destination, flags)) {
    // Only what this copy created is removed; an existing destination is left alone.
    if (!destinationExisted && destination.Exists() && !destination.Delete(true))
      LogError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", GetPath(),
               destination.GetPath());
    return false;
  }
  if (IsDirectory()) {
    // A folder is first renamed to a "tmp" sibling and deleted there, so a deletion that stops
    // halfway does not leave a partial tree under the source path. If the sibling has another
    // binding or the handler cannot rename, the folder is deleted in place.
    CoreString tempPath = PathText::AddExtension(GetPath(), "tmp");
    FileEntry temp;
    FileEntry* victim = &temp;
    if (!temp.Init(tempPath.c_str()) || !SameBinding(temp, *this)) {
      SetError(kFileErrorCrossDevice);
      victim = this;
    } else if (!m_Handler->Move(*this, temp)) {
      FileErrorCode error = GetError();
      if (error == kFileErrorCrossDevice || error == kFileErrorNotSupported) {
        victim = this;
      } else {
        // The rename failed for another reason, so the source is still at its path; dropping the
        // copy undoes the move.
        if (!destination.Delete(true))
          LogError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", GetPath(),
                   destination.GetPath());
        return false;
      }
    }
    if (victim->Delete(true)) return true;
    SetError(victim->GetError());
    // The deletion may have removed part of the source, so it is rebuilt from the destination.
    // Flags 0 merges into whatever is left of the folder, and the destination stays as the backup.
    if (!destination.CopyTo(*this, 0))
      LogError(
          "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at "
          "'%s'",
          GetPath(), destination.GetPath(), destination.GetPath());
    return false;
  }
  // If a single file cannot be deleted, its copy is removed again so that the file does not end up
  // in both places.
  if (m_Handler && Exists() && Delete(false)) return true;
  if (!destination.Delete(false))
    LogError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", GetPath(),
             destination.GetPath());
  return false;
}

bool FileEntry::MoveWithBackup(FileEntry& destination, uint32_t flags) {
  if (!m_Handler || !destination.GetHandler()) return false;
  if (SameBinding(*this, destination)) {
    if (m_Handler->Move(*this, destination)) return true;
    // Only these two errors mean that copying may succeed where the handler's move did not; others
    // end the move here.
    if (m_Error != kFileErrorCrossDevice && m_Error != kFileErrorNotSupported) return false;
  } else {
    m_Error = kFileErrorCrossDevice;
  }

  // Flags 2 asks for a backup. Flags 3 does not, because bit 0 makes CopyTo replace the
  // destination itself, and flags 0 merges folders without a backup.
  bool backup = (flags & 3) == 2 && destination.Exists();
  FileEntry backupEntry;
  if (backup) {
    CoreString backupPath = PathText::AddExtension(destination.GetPath(), "bak");
    if (!backupEntry.Init(backupPath.c_str())) return false;
    if (!SameBinding(backupEntry, destination)) {
      destination.SetError(kFileErrorCrossDevice);
      return false;
    }
    // Renaming frees the destination path, so MoveByCopy finds nothing there and may delete all it
    // created on failure, leaving room to move the backup back.
    if (!destination.GetHandler()->Move(destination, backupEntry)) return false;
    backupEntry.SetFlags(11, 3);
  }

  if (MoveByCopy(destination, flags)) {
    // The data has already arrived, so a backup that cannot be deleted is logged and the move
    // still succeeds.
    if (backup && !backupEntry.Delete(true))
      LogError("Unable to delete backup after file move operation from '%s' to '%s'.", GetPath(),
               destination.GetPath());
    return true;
  }
  if (backup) {
    // Once the backup is back in place the call fails without a log line; the message appears only
    // when the old data remains at the backup path.
    if (!SameBinding(backupEntry, destination))
      backupEntry.SetError(kFileErrorCrossDevice);
    else if (backupEntry.GetHandler()->Move(backupEntry, destination))
      return false;
    LogError(
        "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at "
        "'%s'",
        GetPath(), destination.GetPath(), backupEntry.GetPath());
  }
  return false;
}
