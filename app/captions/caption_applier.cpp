/*
 * Sets each language's captions and hints on the main window and the recording-source dialog, by
 * object name. applyLanguage walks the rows from captionRows and picks the window for each.
 * applyCaptionRow then finds the named object (the window itself, then a widget, then an action)
 * and hands it to setCaption or setHint, which choose the property by the object's Qt type. Rows
 * whose object is not found come back as "window/name" strings, and the banner and device-lost
 * texts are set after the rows. installLanguageStep stores this step on the main window, to be run
 * later with a language code.
 */
#include "app/captions/caption_applier.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "app/main_window/main_window.h"

namespace captions {
namespace {

// A tool button takes its text and hint from its action again whenever the
// action changes (enabled at Start, for one), so they go on the action too.
QAction* defaultActionOf(QObject& target) {
    // Null for anything that is not a tool button, and for a tool button without a default action.
    auto* button = qobject_cast<QToolButton*>(&target);
    return button != nullptr ? button->defaultAction() : nullptr;
}

bool setCaption(QObject& target, const QString& text) {
    if (QAction* action = defaultActionOf(target)) {
        action->setText(text);
    }
    // A QToolButton is also a QAbstractButton, so after its action has been updated the button
    // still gets its own text here.
    if (auto* button = qobject_cast<QAbstractButton*>(&target)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&target)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&target)) {
        group->setTitle(text);
    } else if (auto* action = qobject_cast<QAction*>(&target)) {
        action->setText(text);
    } else {
        // Returning false marks the row as missing, e.g. a caption row naming a plain QWidget that
        // is neither a button, a label nor a group box.
        return false;
    }
    return true;
}

bool setHint(QObject& target, const QString& hint) {
    if (QAction* action = defaultActionOf(target)) {
        action->setToolTip(hint);
    }
    if (auto* widget = qobject_cast<QWidget*>(&target)) {
        widget->setToolTip(hint);
    } else if (auto* action = qobject_cast<QAction*>(&target)) {
        action->setToolTip(hint);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool applyCaptionRow(QWidget& window, const CaptionRow& row) {
    // A row naming the window's own object name sets that window's title (caption) or tooltip
    // (hint) instead of a child's.
    if (window.objectName() == row.control) {
        if (row.property == CaptionProperty::caption) {
            window.setWindowTitle(row.text);
        } else {
            window.setToolTip(row.text);
        }
        return true;
    }
    // Widgets first: a menu item and a control never share a name, but a
    // layout or a timer could.
    QObject* target = window.findChild<QWidget*>(row.control);
    if (target == nullptr) {
        target = window.findChild<QAction*>(row.control);
    }
    if (target == nullptr) {
        return false;
    }
    return row.property == CaptionProperty::caption ? setCaption(*target, row.text)
                                                    : setHint(*target, row.text);
}

QStringList applyLanguage(const QString& code, Tc_form_kp2DemoMain& mainWindow,
                          QWidget* recordingSource) {
    QStringList missing;
    const std::vector<CaptionRow> rows = captionRows(code);
    // An unknown code gives no rows, and returning here also leaves the banner and device-lost
    // texts as they were.
    if (rows.empty()) {
        return missing;
    }
    for (const CaptionRow& row : rows) {
        QWidget* window = row.window == CaptionWindow::main ? &mainWindow : recordingSource;
        // With no recording-source dialog, each of its rows is reported, e.g.
        // "recordingSource/Label5".
        if (window == nullptr || !applyCaptionRow(*window, row)) {
            const char* where = row.window == CaptionWindow::main ? "main/" : "recordingSource/";
            missing.push_back(QString::fromLatin1(where) + row.control);
        }
    }
    mainWindow.setBannerLines(bannerLines(code));
    const DeviceLostTexts lost = deviceLostTexts(code);
    mainWindow.setDeviceLostTexts(lost.recording, lost.playback);
    return missing;
}

void installLanguageStep(Tc_form_kp2DemoMain& mainWindow, QWidget* recordingSource) {
    mainWindow.setLanguageStep(
        [window = &mainWindow, dialog = QPointer<QWidget>(recordingSource)](const QString& code) {
            applyLanguage(code, *window, dialog.data());
        });
}

}  // namespace captions
