#pragma once

#include <QString>

// Opens web pages in the user's browser.
namespace UrlLauncher {

// Whether the system can open the address: an absolute http or https address.
bool canLaunch(const QString& address);

// Opens the address; throws AppError "Could not launch <address>" when it cannot.
void launch(const QString& address);

} // namespace UrlLauncher
