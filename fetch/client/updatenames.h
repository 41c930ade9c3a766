#pragma once

#include <string>

// Names that the download server or "update.ini" hand to this service become files in the update
// folder, so each must be one plain path component of its own: not empty, at most 127 bytes, no
// "/" or "\", not "." or "..", no control characters, and none of the service's own files there
// ("update.ini", "update.ini.sig", "update.bak", "update.dat", the service's private ".k4200fetch"
// entries) nor the service's own program.
namespace updatenames {

inline constexpr const char* kUpdateIni = "update.ini";
inline constexpr const char* kUpdateSig = "update.ini.sig";
inline constexpr const char* kUpdateBak = "update.bak";
inline constexpr const char* kUpdateDat = "update.dat";
// Private entries of the service in the update folder begin with this.
inline constexpr const char* kPrivatePrefix = ".k4200fetch";

// A name the service may fetch and stage; ownProgram is the service's program name.
bool IsSafeFileName(const std::string& name, const std::string& ownProgram);

// A version text fit for the settings store: 1 to 19 characters of letters, digits, '.', '-', '_'.
bool IsSafeVersion(const std::string& version);

}  // namespace updatenames
