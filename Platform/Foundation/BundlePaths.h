#pragma once
// Application folders and the backup attribute as the platform reports them. On this
// platform the "bundle" is the folder that holds the executable (its data lives in the
// "Data" folder beside it), the caches folder lives under the XDG cache folder, and the
// exclude-from-backup attribute is the extended attribute "user.velto.nobackup" (one byte of
// value 1), also recorded per path, the record alone where the file system refuses it.
// Self-contained: used below the engine core, so it allocates through the C++ runtime only.

#include <cstdint>

/// The extended attribute that marks a file as excluded from backups.
constexpr const char* kNoBackupAttributeName = "user.velto.nobackup";

/// Folder that holds the running executable; cached after the first query. Empty text
/// when the executable's location cannot be read.
const char* QueryBundlePath();

/// The application's caches folder: "$XDG_CACHE_HOME/velto3d", or "$HOME/.cache/velto3d"
/// when XDG_CACHE_HOME is unset or relative. Created when missing; cached after the first
/// query. Empty text when neither variable gives a folder.
const char* QueryCachesDirectory();

/// Sets (exclude true) or removes the no-backup attribute of a path and records the state.
/// Fails for a path that does not exist, as the system call does.
bool SetExcludedFromBackup(const char* path, bool exclude);

/// The recorded backup state of a path: 1 excluded, 0 included again, -1 never set.
int GetExcludedFromBackupState(const char* path);

/// File-flag operation of the local file system: flag values 1 and 8 control the
/// exclude-from-backup attribute. Nothing happens (true) when the mask has neither flag,
/// or when the mask lacks 8 and the values have neither flag; otherwise the attribute is
/// set when the values have 1 or 8 and removed when they have neither.
bool ApplyNoBackupAttribute(const char* path, uint32_t mask, uint32_t values);
