/*
 * For the object's lifetime, HOME and XDG_CONFIG_HOME point at a temporary folder and
 * XDG_DOCUMENTS_DIR is unset, so QStandardPaths resolves the documents location inside it. The
 * destructor restores the previous values. The helpers write into, and list, the tavrel_docs
 * folder beneath that location.
 */
#include "documents_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace TestSupport {

TemporaryHome::TemporaryHome()
    : m_oldHome(qgetenv("HOME")), m_oldDocuments(qgetenv("XDG_DOCUMENTS_DIR")),
      m_oldConfig(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", m_dir.path().toUtf8());
    // No user-dirs.dirs of the real user may redirect the documents directory.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
}

TemporaryHome::~TemporaryHome() {
    qputenv("HOME", m_oldHome);
    // A variable that was unset before (null from qgetenv) is unset again rather than set empty.
    if (m_oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    // The constructor unset XDG_DOCUMENTS_DIR, so it only needs setting back when it existed.
    if (!m_oldDocuments.isNull())
        qputenv("XDG_DOCUMENTS_DIR", m_oldDocuments);
}

QString TemporaryHome::documentsFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/tavrel_docs";
}

void TemporaryHome::writeFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(documentsFolder());
    QFile file(documentsFolder() + "/" + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QStringList TemporaryHome::files() const {
    // A folder that does not exist gives an empty list.
    QStringList names =
        QDir(documentsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList TemporaryHome::everything() const {
    QStringList paths;
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(m_dir.path()).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

} // namespace TestSupport
