#pragma once

#include <QString>

#include <functional>

// Every console line of the application goes through writeDiagnostic, so that
// tests can capture them. Never pass a token, a password or an answer body.
namespace Diagnostics {

void write(const QString& line);

// ANSI colours used by the console lines.
inline constexpr const char* yellow = "\033[33m";
inline constexpr const char* green = "\033[32m";
inline constexpr const char* red = "\033[31m";
inline constexpr const char* reset = "\033[0m";

// Receives every line in addition to standard error; pass an empty function to remove.
using Sink = std::function<void(const QString&)>;
void setSink(Sink sink);

} // namespace Diagnostics
