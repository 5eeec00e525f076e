/*
 * Signs in through the application's own SignIn service, blocking until it answers, and turns a
 * refusal into an exception.
 */
#include "sample_sign_in.h"

#include "await.h"
#include "services/sign_in.h"

#include <stdexcept>

namespace TestSupport {

void signInSample(const char* email, const char* password) {
    const std::optional<QString> failure =
        await(SignIn::signIn(QString::fromLatin1(email), QString::fromLatin1(password)));
    if (failure)
        throw std::runtime_error("sign-in refused: " + failure->toStdString());
}

} // namespace TestSupport
