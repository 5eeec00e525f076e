#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// Points the user's home (and so the documents directory) at a fresh
// temporary folder while it lives, so that no test touches the real
// ~/Documents. The documents folder itself is not created.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString home() const { return m_dir.path(); }
    // <home>/Documents/tavrel_docs, whether it exists or not.
    QString documentsFolder() const;
    // Creates the folder and writes a file in it.
    void writeFile(const QString& name, const QByteArray& bytes = "old") const;
    // The names in the folder, hidden ones too, sorted.
    QStringList files() const;
    // Every file under the home, relative paths, sorted.
    QStringList everything() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldDocuments;
    QByteArray m_oldConfig;
};

} // namespace TestSupport
