#pragma once
// The stand-in for the device's secure credential store (the keychain): secrets under a service
// and an account name, kept apart from the preference store. This machine offers no secret
// service to the player, so the secrets live in a private file, "credentials" beside the
// preference file (mode 0600, replaced atomically at every change, hexadecimal values), and
// UsesPrivateFile says so. Without a settings folder the secrets live in memory only.
// Nothing here logs a secret. Thread-safe.

#include <string>

class CredentialStore {
 public:
  /// The secret; false when none is stored.
  static bool Get(const std::string& service, const std::string& account, std::string& secret);
  /// Stores the secret; false when the file could not be written (the value is kept in memory).
  static bool Set(const std::string& service, const std::string& account, const std::string& secret);
  /// A missing entry is no failure.
  static bool Delete(const std::string& service, const std::string& account);
  /// True: the secrets go to the private file rather than a secret service.
  static bool UsesPrivateFile();
  /// The private file ("<folder of the preference file>/credentials"); empty without a folder.
  static std::string GetFilePath();
  /// Drops the secrets in memory; the file is read again on next use (tests, after the
  /// preference file moved).
  static void Reload();
};
