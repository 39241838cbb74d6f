/*
 * Builds a web view inside the main window's PanelWeb frame and drives the server's advertising
 * page through it. At each showing, FormShow loads the page unless the marker was already found,
 * the sandbox is off or the connection check fails. A finished load runs a script that collects
 * the page's description lines, stores them and starts the window's ad timer. Each timer tick
 * hands the stored lines to runMarkerScan with offerUpdate as its action. Once the marker is
 * found, a finished load only reveals the panel.
 */
#include "app/web_panel/web_panel.h"

#include <QFrame>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/main_window/main_window.h"
#include "app/main_window/product_links.h"
#include "app/web_panel/browser_sandbox.h"
#include "app/web_panel/internet_connection.h"
#include "app/web_panel/server_address.h"
#include "app/web_panel/update_check.h"
#include "app/web_panel/update_dialog.h"

namespace {

// The update dialog is placed this many pixels right of and below the window's top-left corner.
constexpr int kDialogOffsetX = 100;
constexpr int kDialogOffsetY = 200;
// The unsandboxed warning stays in the status bar for 15 seconds.
constexpr int kSandboxMessageMs = 15000;

// The page's description, one "Name: value" line each; the marker may stand
// in any value.
const QString kDescribeDocument = QStringLiteral(R"JS(
(function () {
  try {
    var d = document, e = d.documentElement || {};
    var value = function (v) { return v === undefined || v === null ? '' : String(v); };
    return [
      'Current Url: ' + value(d.URL),
      'Current Title: ' + value(d.title),
      'Scroll Height: ' + value(e.scrollHeight),
      'Scroll Width: ' + value(e.scrollWidth),
      'Scroll Top: ' + value(e.scrollTop),
      'Scroll Left: ' + value(e.scrollLeft),
      'Client Height: ' + value(e.clientHeight),
      'Client Width: ' + value(e.clientWidth),
      'Referrer: ' + value(d.referrer),
      'Cookie: ' + value(d.cookie),
      'Last Modified: ' + value(d.lastModified),
      'Protocol: ' + value(location.protocol),
      'Default Charset: ' + value(d.characterSet),
      'Unique ID: ',
      'File Size: ',
      'File Created Date: '
    ];
  } catch (error) {
    return ['It looks like there are errors on the page HTML code!'];
  }
})()
)JS");

// The frame must exist; Q_ASSERT checks this only in debug builds.
QFrame& panelWeb(Tc_form_kp2DemoMain& window) {
    auto* panel = window.findChild<QFrame*>(QStringLiteral("PanelWeb"));
    Q_ASSERT(panel != nullptr);
    return *panel;
}

}  // namespace

AdvertisingPanel::AdvertisingPanel(Tc_form_kp2DemoMain& window, TActualitza& updateDialog,
                                   const QUrl& serverBase,
                                   std::function<bool(const QUrl&)> isConnected)
    : QObject(&window),
      window_(window),
      updateDialog_(updateDialog),
      serverBase_(serverBase),
      isConnected_(std::move(isConnected)) {
    QFrame& panel = panelWeb(window);
    // An existing layout is reused, otherwise the frame gets a vertical one; zero margins let the
    // view fill the frame edge to edge.
    auto* layout = panel.layout() != nullptr ? panel.layout() : new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view is parented to the panel frame, which deletes it.
    EmbeddedWB1_ = new QWebEngineView(&panel);
    EmbeddedWB1_->setObjectName(QStringLiteral("EmbeddedWB1"));
    EmbeddedWB1_->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings* settings = EmbeddedWB1_->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    layout->addWidget(EmbeddedWB1_);

    // The load result is ignored, so a failed load also leads to reading the description lines.
    connect(EmbeddedWB1_, &QWebEngineView::loadFinished, this,
            [this](bool) { EmbeddedWB1DocumentComplete(); });
    connect(&window.adTimer(), &QTimer::timeout, this, &AdvertisingPanel::timerpublicitatTimer);
    // FormShow becomes the window's show step, so it runs at every showing.
    window.setShowStep([this] { FormShow(); });
}

AdvertisingPanel& AdvertisingPanel::attach(Tc_form_kp2DemoMain& window, TActualitza& updateDialog) {
    // The window owns the panel as its child object.
    auto* panel = new AdvertisingPanel(
        window, updateDialog, product_links::baseUrl(window.settings()), isInternetConnected);
    // The sandbox state is read once, here; later changes to the environment are not seen.
    panel->setBrowserSandboxed(browserSandboxOn());
    return *panel;
}

QUrl AdvertisingPanel::advertisingPage() const {
    return server_address::file(serverBase_, QLatin1String(server_address::kAdvertisingPage));
}

void AdvertisingPanel::FormShow() {
    // After the marker is found, later showings load nothing more.
    if (window_.markerFound) {
        return;
    }
    // The warning appears only at the first unsandboxed showing; later ones return silently.
    if (!sandboxed_) {
        if (!toldUnsandboxed_) {
            toldUnsandboxed_ = true;
            window_.statusBar()->showMessage(
                tr("Web panel off: the browser has no sandbox (the program runs as root)"),
                kSandboxMessageMs);
        }
        return;
    }
    // When the check fails nothing loads and the view keeps whatever it showed.
    if (isConnected_(serverBase_)) {
        EmbeddedWB1_->load(advertisingPage());
    }
}

void AdvertisingPanel::EmbeddedWB1DocumentComplete() {
    // After the marker, a finished load only reveals the panel instead of being read again.
    if (window_.markerFound) {
        panelWeb(window_).setVisible(true);
        return;
    }
    readDocumentLines();
}

void AdvertisingPanel::readDocumentLines() {
    // runJavaScript is asynchronous: the lines are stored, the timer started and the signal
    // emitted only when the result arrives; a result that is not a list becomes an empty list.
    EmbeddedWB1_->page()->runJavaScript(kDescribeDocument, [this](const QVariant& result) {
        documentLines_ = result.toStringList();
        window_.adTimer().start();
        emit documentLinesRead();
    });
}

void AdvertisingPanel::timerpublicitatTimer() {
    // Each tick scans the lines stored by the latest reading.
    runMarkerScan(window_, documentLines_, [this] { offerUpdate(); });
}

void AdvertisingPanel::offerUpdate() {
    // exec blocks until the dialog is closed.
    updateDialog_.move(window_.x() + kDialogOffsetX, window_.y() + kDialogOffsetY);
    updateDialog_.exec();
}
