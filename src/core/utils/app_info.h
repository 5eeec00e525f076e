#pragma once

#include <QString>

namespace AppInfo {

inline constexpr const char* organizationName = "Tavrel Velquist";
inline constexpr const char* applicationName = "Tavrel Velquist";

// The version number of this build (1.4.2), never a build number.
QString version();

// Names the application and its settings store; call once before any setting is read.
void setUpApplicationIdentity();

// Makes the compiled-in assets (":/assets/...") available.
void initAssets();

} // namespace AppInfo
