#pragma once

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

// The decision of the start screen: where the user goes after launch. It reads
// the stored tokens, renews the access token (the same request as ApiService's
// renewal), applies the version gate, stores or removes the tokens and writes
// the console lines of each step. The screen only shows what it answers.
// Lives as long as the check; never throws.
class StartupCheck {
public:
    enum class Outcome {
        SignIn,          // no token stored, the renewal was refused (tokens removed), or the check failed
        DocumentList,    // go on: nothing to renew with, or the renewed token is stored
        Unreachable,     // no usable answer: go on with the stored sign-in, and say so
        UpdateAvailable, // offer the download; when the user is done, keepRenewedToken()
        UpdateRequired,  // this version is blocked: stay until the application is closed
    };

    // appVersion may be empty (not read yet); language is the screen's, canonical.
    QCoro::Task<Outcome> run(QString appVersion, QString language);

    // After the optional update dialog: stores the renewed access token.
    // DocumentList, or SignIn when the keychain or the answer fails.
    QCoro::Task<Outcome> keepRenewedToken();

private:
    nlohmann::ordered_json m_answer; // the renewal's decoded answer
};
