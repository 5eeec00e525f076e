#pragma once

#include <QString>

#include <exception>

// The text of a caught failure as the console and the screens show it: the
// application's own errors as "Exception: " + message, a worker's failure
// unwrapped from QUnhandledException, anything else by its what().
QString failureText(std::exception_ptr failure);
