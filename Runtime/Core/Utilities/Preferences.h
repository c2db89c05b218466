#pragma once
// Engine settings kept in the device preference store as text, and yes/no values over it.

#include "Runtime/Core/Strings/CoreString.h"

/// The stored text of the key; the empty text when absent.
CoreString GetPreferenceText(const CoreString& key);
void SetPreferenceText(const CoreString& key, const CoreString& value);

/// True for the stored text "yes", false for "no", the default for anything else (exact
/// spelling: "YES" gives the default).
bool GetPreferenceBool(const CoreString& key, bool defaultValue);
/// Stores "yes" or "no".
void SetPreferenceBool(const CoreString& key, bool value);

/// Routes the platform stand-ins' failure reports to the log as warnings. Installed at
/// start-up; callable again at any time.
void RoutePlatformReportsToLog();
