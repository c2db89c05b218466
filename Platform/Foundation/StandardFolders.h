#pragma once
// The per-user folders of this platform, following the XDG base-directory rules: settings
// under $XDG_CONFIG_HOME (or ~/.config), documents under $XDG_DATA_HOME (or ~/.local/share),
// each in a "velto" subfolder; settings go one folder deeper, one per game, once the game's
// identifier is known, so that two games on one machine never share preferences (documents are
// kept apart by the company and product folders below them). The folders are named here, not
// created.

#include <string>

/// The name of the application's subfolder in the per-user folders.
constexpr const char* kApplicationFolderName = "velto";

/// Keeps the settings folder of the game `identifier` (its bundle identifier) apart from other
/// games': "velto/<identifier>". An empty identifier, or one that is not a plain name (letters,
/// digits, '.', '-', '_'; no "..", at most 128 characters), leaves the shared "velto" folder.
/// Returns false for a refused identifier.
bool SetApplicationIdentity(const std::string& identifier);

/// The user's home folder ($HOME, else the password database), or empty when unknown.
std::string GetUserHomeDirectory();

/// The application's settings folder, or empty when no home folder is known.
std::string GetApplicationConfigDirectory();

/// The application's documents folder, or empty when no home folder is known.
std::string EngineGetDocumentsDirectory();

/// Points EngineGetDocumentsDirectory at another folder (empty restores the default).
void SetDocumentsDirectoryOverride(const std::string& path);
