#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace TestSupport {

// Stands in for the browser: registered for a scheme, it records what would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    explicit UrlSink(const QString& scheme = QStringLiteral("https"));
    ~UrlSink() override;

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace TestSupport
