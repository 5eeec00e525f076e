#pragma once

#include <QString>

class PrintPreviewPage;
class QComboBox;
class QLineEdit;
class SandboxClient;

namespace TestSupport {

class DiagnosticCapture;

// Picks an entry as a user does: the box changes and reports the choice. Fails
// the running test when the box has no such entry.
void choose(QComboBox* box, const QString& text);
// Replaces a field's text as typed.
void type(QLineEdit* field, const QString& text);
// The last console line that starts with the prefix, without it; null when none does.
QString lineAfter(const DiagnosticCapture& console, const QString& prefix);

// An area of the source's top-left corner, printed on Letter paper.
struct SheetArea {
    QString printer;
    bool landscape = false;
    double width = 0;  // inches
    double height = 0; // inches
};

// Chooses the area on an opened print screen, presses Print and waits for the
// job to end on the server; jobId is the id CUPS gave it. Fails the running test
// (check QTest::currentTestFailed()) when any step goes wrong.
void printArea(PrintPreviewPage& page, SandboxClient& shop, const SheetArea& area, int& jobId);

// The job's document is one Letter sheet whose area (its top-left corner, or its
// top-right one turned a quarter turn clockwise in landscape) equals, pixel for
// pixel at 150 dpi, the top-left corner of the source page, with nothing else
// printed. workDir receives the job's document.
void checkPrintedSheet(int jobId, const QString& sourceDocument, int sourcePage, const SheetArea& area,
                       const QString& workDir);

// The shop received exactly one PRINT_SINGLE record of the document describing the area.
void checkPrintRecord(const SandboxClient& shop, const QString& documentId, const SheetArea& area);

} // namespace TestSupport
