/*
 * Fills a MainWindowServices with calls into Qt: file and input dialogs, an information box, the
 * desktop URL handler and the primary screen. The two file pickers run a QFileDialog modally and
 * return its first selected file, or an empty string when the dialog is rejected or selects
 * nothing. settingsFileName stays empty.
 */
#include "app/main_window/window_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace {

QString askWavFile(QWidget* parent, const QString& initialDirectory) {
    QFileDialog dialog(parent, QString(), initialDirectory,
                       QStringLiteral("WAV files (*.wav);;All files (*)"));
    dialog.setObjectName(QStringLiteral("c_saveDialog_main"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the folder must exist, the file need not
    // A name typed without a suffix gets .wav appended.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QString askSkinFile(QWidget* parent, const QString& initialDirectory) {
    QFileDialog dialog(parent, QString(), initialDirectory,
                       QStringLiteral("Skin files (*.skn *.SKN)"));
    dialog.setObjectName(QStringLiteral("Dialog1"));
    // Only an existing file is accepted here, unlike the WAV dialog, which may name a new one.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void showNoticeBox(QWidget* parent, const QString& text) {
    // The box is titled with the application's display name.
    QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text,
                             QMessageBox::Ok);
}

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1024×768 when Qt reports no primary screen, so callers always get a size.
    return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

}  // namespace

MainWindowServices MainWindowServices::system() {
    MainWindowServices services;
    services.askWavFileName = askWavFile;
    services.askSkinFileName = askSkinFile;
    services.askPresetName = [](QWidget* parent, const QString& current) {
        return QInputDialog::getText(parent, QStringLiteral("Preset"),
                                     QStringLiteral("Name of the delay preset:"), QLineEdit::Normal,
                                     current);
    };
    services.showNotice = showNoticeBox;
    // The handler's success result is dropped.
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.screenSize = primaryScreenSize;
    return services;
}
