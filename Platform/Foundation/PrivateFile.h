#pragma once
// Files only their owner may read: the player's secrets and the device identifier, which is the
// guest account's only credential.

#include <string>

/// Replaces the file at `path` with the contents: written to a temporary file beside it that
/// mkstemp makes private (0600), flushed, then renamed over the path, so that a reader sees the
/// old or the new file, never a partial one, and the new one is private whatever mode the old
/// one had. The folder must exist. Returns 0, or the errno of the step that failed (the
/// temporary file is then removed and the old file left as it was).
int WritePrivateFileAtomically(const std::string& path, const std::string& contents);

/// Makes each missing folder of the path with mode 0700; false (errno set) when one cannot be made.
bool MakePrivateFolders(const std::string& folder);
