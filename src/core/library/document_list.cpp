#include "document_list.h"

#include <algorithm>

namespace DocumentList {

void sortByTitle(QList<Document>& documents) {
    // QString's operator< compares UTF-16 code units, without locale or case folding.
    std::stable_sort(documents.begin(), documents.end(),
                     [](const Document& a, const Document& b) { return a.title < b.title; });
}

QString displayTitle(const Document& document) {
    if (document.title.isEmpty())
        return document.id;
    QString title = document.title;
    title.remove(QLatin1Char('\\'));
    return title;
}

Classification classifyAll(const QString& folder, const QList<Document>& documents) {
    Classification result;
    // One listing per load: a new load sees whatever the folder holds then.
    QStringList listing = DocumentFiles::folderEntries(folder);
    std::sort(listing.begin(), listing.end());
    for (const Document& document : documents) {
        switch (DocumentFiles::classify(folder, document, &listing)) {
        case DocumentFiles::State::Current:
            result.current.insert(document.id);
            break;
        case DocumentFiles::State::OlderVersionOnly:
            result.olderOnly.insert(document.id);
            break;
        case DocumentFiles::State::Absent:
            break;
        }
    }
    return result;
}

int columnCount(int availableWidth) {
    return std::clamp(availableWidth / 250, 1, 4);
}

} // namespace DocumentList
