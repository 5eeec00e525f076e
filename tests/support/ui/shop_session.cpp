/*
 * Starts a sandbox shop from the environment and exports its origin in TAVREL_SERVICE_ORIGIN, then
 * builds an optional temporary home, isolated settings and a sample sign-in. renew() rebuilds all
 * of these, and its result is what ready() reports. The static helpers show the root view, the PDF
 * viewer and the print screen and poll their state, and read a finished CUPS job back from console
 * lines. Construction calls renew() and destruction calls leave().
 */
#include "shop_session.h"

#include "printing/print_preview_page.h"
#include "sample_sign_in.h"
#include "viewer/pdf_preview_page.h"

#include <QDir>
#include <QTest>

#include <exception>

namespace TestSupport {

namespace {

// In milliseconds, so each wait below lasts at most 60 s.
constexpr int timeout = 60000;

} // namespace

ShopSession::ShopSession(Options options)
    : m_options(options),
      m_shop(std::make_unique<SandboxClient>(SandboxClient::fromEnvironment().startInstance())) {
    qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    m_ready = renew();
}

ShopSession::~ShopSession() {
    leave();
}

bool ShopSession::renew() {
    // The old home and settings are destroyed before new ones are made, so two sets never exist
    // together.
    leave();
    m_shop->reset();
    // A test may have pointed the application elsewhere.
    qputenv("TAVREL_SERVICE_ORIGIN", m_shop->origin().toUtf8());
    // With home turned off, m_home stays null after leave(), so home() and document() must not be
    // called.
    if (m_options.home)
        m_home = std::make_unique<TemporaryHome>();
    m_settings = std::make_unique<IsolatedSettings>();
    if (!m_options.signIn)
        return true;
    // A sign-in failure is logged and turned into false instead of an exception, so the
    // constructor still completes and ready() reports it.
    try {
        signInSample();
    } catch (const std::exception& error) {
        qWarning("%s", error.what());
        return false;
    }
    return true;
}

void ShopSession::leave() {
    // Settings go first, the reverse of the order renew() makes them in.
    m_settings.reset();
    m_home.reset();
}

QString ShopSession::document(const QString& name, const std::optional<QByteArray>& bytes) const {
    // The file is written only when bytes are given; the path is returned either way, whether or
    // not the file exists.
    if (bytes)
        m_home->writeFile(name, *bytes);
    return QDir(m_home->documentsFolder()).filePath(name);
}

std::unique_ptr<TavrelVelquist> ShopSession::showRoot() {
    auto root = std::make_unique<TavrelVelquist>();
    root->resize(1280, 800);
    root->show();
    // A window that is never exposed is only warned about, and the root is still returned.
    if (!QTest::qWaitForWindowExposed(root.get()))
        qWarning("the root view was never shown");
    return root;
}

PdfPreviewPage* ShopSession::openViewer(TavrelVelquist& root, const QString& documentId,
                                        const QString& file) {
    root.navigator()->pushNamed(QStringLiteral("/pdf"), {{QStringLiteral("documentId"), documentId},
                                                         {QStringLiteral("documentPath"), file}});
    auto* viewer = qobject_cast<PdfPreviewPage*>(root.navigator()->currentScreen());
    if (!viewer)
        return nullptr;
    const bool shown = QTest::qWaitFor(
        [viewer] {
            // Unlike showViewer, this check does not wait for layers to be applied.
            return viewer->state()->_isDocumentLoaded && !viewer->state()->_isLoading &&
                   viewer->state()->_pdfDocument;
        },
        timeout);
    return shown ? viewer : nullptr;
}

std::unique_ptr<PrintPreviewPage> ShopSession::openPrintScreen(const QString& file, const QString& documentId,
                                                               std::optional<LayerChoice> layers,
                                                               QSize size) {
    auto page = std::make_unique<PrintPreviewPage>(file, documentId, std::move(layers));
    page->resize(size);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        qWarning("the print screen was never shown");
    // Each wait only warns when it times out, and the page is returned anyway; the two waits
    // together can take up to 120 s.
    if (!QTest::qWaitFor([&] { return !page->state()->_isLoading; }, timeout))
        qWarning("the page size never arrived");
    // The printer list is asked off the window's thread.
    if (!QTest::qWaitFor([&] { return !page->state()->_isLoadingPrinters; }, timeout))
        qWarning("the printer list never arrived");
    return page;
}

ShopSession::PrintedJob ShopSession::acceptedJob(const QStringList& consoleLines) {
    PrintedJob job;
    job.id = CupsTestServer::acceptedJobId(consoleLines);
    // An id of zero or below means no job was accepted; record and document are left empty.
    if (job.id <= 0)
        return job;
    job.record = CupsTestServer::waitForJobEnd(job.id);
    // The spooled document is read only after the job has reached its end state.
    job.document = CupsTestServer::spooledDocument(job.id);
    return job;
}

} // namespace TestSupport
