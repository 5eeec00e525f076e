/*
 * Declares the sign-in page: its e-mail check and device-id helpers passing to SignIn, its loading
 * and hover flags, the coroutine that signs in, and accessors that hand out its four controls.
 */
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppTextField;
class PrimaryButton;
class QLabel;

// The sign-in screen: e-mail, password, Login, and the link to reset a password.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    // Appended to ServiceConfig::websiteOrigin() when Reset Password is used.
    static inline const QString lostPasswordPath = QStringLiteral("/my-account/lost-password/");

    static bool isValidEmail(const QString& text);

    // Set from a valid submit until it fails, and left set after a successful move to the document
    // list; startSubmit refuses while it is true.
    bool loading = false;
    bool linkHovering = false;

    QCoro::Task<> _submit();
    QString _getOrCreateDeviceId();
    void _showError(const QString& message);
    void _resetPassword();

    AppTextField* emailField() const { return m_email; }
    AppTextField* passwordField() const { return m_password; }
    PrimaryButton* loginButton() const { return m_login; }
    QLabel* resetLink() const { return m_reset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLoading(bool value);
    void startSubmit();
    void underlineLink();

    AppTextField* m_email;
    AppTextField* m_password;
    PrimaryButton* m_login;
    QLabel* m_reset;
};
