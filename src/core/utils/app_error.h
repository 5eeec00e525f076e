#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of the application, carrying a message for the user. Its display
// text is "Exception: " followed by the message; a failure reported by another
// layer (network, file system, JSON decoder) is shown with that layer's own text.
class AppError : public std::exception {
public:
    explicit AppError(QString message) : AppError(std::move(message), true) {}

    // A failure whose text comes from another layer and is shown as it stands.
    static AppError fromLayer(QString text) { return AppError(std::move(text), false); }

    const QString& message() const { return m_message; }
    QString displayText() const {
        return m_ownMessage ? QStringLiteral("Exception: ") + m_message : m_message;
    }
    const char* what() const noexcept override { return m_what.constData(); }

protected:
    AppError(QString message, bool ownMessage)
        : m_message(std::move(message)), m_ownMessage(ownMessage), m_what(displayText().toUtf8()) {}

private:
    QString m_message;
    bool m_ownMessage;
    QByteArray m_what;
};
