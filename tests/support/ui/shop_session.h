#pragma once

#include "cups_test_server.h"
#include "documents_folder.h"
#include "pdf/layer_choice.h"
#include "sandbox_client.h"
#include "tavrel_velquist.h"
#include "test_environment.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class PdfPreviewPage;
class PrintPreviewPage;

namespace TestSupport {

// The integration tests' world: a sandbox shop of its own that the application
// talks to, a temporary home (and so documents folder) and settings, and the
// sample account signed in. Made in initTestCase; renew() in init() gives a test
// a fresh start, the shop's faults and journal cleared.
class ShopSession {
public:
    struct Options {
        bool home = true;   // a temporary home and documents folder
        bool signIn = true; // the sample account signed in (its tokens in the keychain)
    };
    ShopSession() : ShopSession(Options{}) {}
    explicit ShopSession(Options options);
    ~ShopSession();
    ShopSession(const ShopSession&) = delete;
    ShopSession& operator=(const ShopSession&) = delete;

    // False when the shop refused the sign-in (the reason is logged).
    bool ready() const { return m_ready; }

    // The shop reset, a new home and new settings, signed in again as made.
    bool renew();
    // The home and settings go (before the session does, for a test that checks they are left clean).
    void leave();

    SandboxClient& shop() { return *m_shop; }
    const SandboxClient& shop() const { return *m_shop; }
    TemporaryHome& home() { return *m_home; }
    const TemporaryHome& home() const { return *m_home; }
    // The path of a file in the documents folder (written when bytes are given).
    QString document(const QString& name, const std::optional<QByteArray>& bytes = std::nullopt) const;

    // The application's root view, shown offscreen at its usual size, with nothing pushed.
    static std::unique_ptr<TavrelVelquist> showRoot();
    // Pushes the viewer on a file and waits until its document is shown; null
    // when it never is.
    static PdfPreviewPage* openViewer(TavrelVelquist& root, const QString& documentId, const QString& file);
    // The single-page print screen on its own window, once its page size and
    // printer list have arrived.
    static std::unique_ptr<PrintPreviewPage> openPrintScreen(const QString& file, const QString& documentId,
                                                             std::optional<LayerChoice> layers = std::nullopt,
                                                             QSize size = QSize(1000, 700));

    // A print job as the private CUPS server holds it.
    struct PrintedJob {
        int id = 0;
        std::optional<CupsTestServer::JobRecord> record; // at its end state
        std::optional<QByteArray> document;              // as spooled
    };
    // The job of the console's "Print job N accepted by ..." line, once it has
    // ended on the server; id 0 when no job was accepted.
    static PrintedJob acceptedJob(const QStringList& consoleLines);

private:
    Options m_options;
    std::unique_ptr<SandboxClient> m_shop;
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<IsolatedSettings> m_settings;
    bool m_ready = false;
};

} // namespace TestSupport
