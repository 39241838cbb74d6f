/*
 * Application-wide event filter that turns nudge keys pressed anywhere inside one window into
 * delay steps. A key matches an entry of delayNudges only on key code plus exactly its Alt, Shift
 * and Ctrl modifiers. For a nudge key, the ShortcutOverride event is accepted so the KeyPress
 * still arrives, and that KeyPress is consumed. Other key presses in the window go to the optional
 * `other` callback, which may consume them.
 */
#include "app/main_window/delay_nudges.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

const DelayNudge* nudgeFor(const QKeyEvent& key) {
    // Keypad arrows carry KeypadModifier as well: the same key.
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier);
    for (const DelayNudge& nudge : delayNudges()) {
        if (nudge.key.key() == key.key() && nudge.key.keyboardModifiers() == modifiers) {
            return &nudge;
        }
    }
    return nullptr;
}

}  // namespace

DelayNudgeKeys::DelayNudgeKeys(QWidget& window, std::function<void(double step)> nudge,
                               std::function<bool(const QKeyEvent& key)> other)
    : QObject(&window), window_(window), nudge_(std::move(nudge)), other_(std::move(other)) {
    // The window is the QObject parent, so this filter goes when the window goes, and its
    // destructor removes it from the application.
    qApp->installEventFilter(this);
}

DelayNudgeKeys::~DelayNudgeKeys() {
    qApp->removeEventFilter(this);
}

bool DelayNudgeKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys aimed at another top-level window, such as a dialog, are let through.
    if (widget == nullptr || widget->window() != &window_) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    const DelayNudge* nudge = nudgeFor(key);
    if (nudge == nullptr) {
        // Only KeyPress goes to `other`; its ShortcutOverride is left alone.
        if (type == QEvent::KeyPress && other_ && other_(key)) {
            return true;
        }
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        event->accept();  // no shortcut of the window takes it: the key press comes
        return true;
    }
    nudge_(nudge->step);
    return true;
}
