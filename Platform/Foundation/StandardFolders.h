#pragma once
// The per-user folders of this platform, following the XDG base-directory rules: settings
// under $XDG_CONFIG_HOME (or ~/.config), documents under $XDG_DATA_HOME (or ~/.local/share),
// each in a "velto" subfolder. The folders are named here, not created.

#include <string>

/// The name of the application's subfolder in the per-user folders.
constexpr const char* kApplicationFolderName = "velto";

/// The user's home folder ($HOME, else the password database), or empty when unknown.
std::string GetUserHomeDirectory();

/// The application's settings folder, or empty when no home folder is known.
std::string GetApplicationConfigDirectory();

/// The application's documents folder, or empty when no home folder is known.
std::string EngineGetDocumentsDirectory();

/// Points EngineGetDocumentsDirectory at another folder (empty restores the default).
void SetDocumentsDirectoryOverride(const std::string& path);
