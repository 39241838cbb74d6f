#pragma once

#include <QKeyCombination>
#include <QObject>
#include <array>
#include <functional>

class QKeyEvent;
class QWidget;

// The delay's nudges: six steps, each with its button's object name and a
// key of the main window. The keys are Alt + an arrow: no control of the
// window takes those for itself (the edit moves its cursor by word with Ctrl,
// the slider steps with bare arrows), so they work whatever has the focus.
struct DelayNudge {
    const char* button;  // object name of its button
    double step;         // seconds
    QKeyCombination key;
};

inline const std::array<DelayNudge, 6>& delayNudges() {
    static const std::array<DelayNudge, 6> nudges{{
        {"SpeedNudgeUp001", 0.01, Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Right},
        {"SpeedNudgeUp01", 0.1, Qt::AltModifier | Qt::Key_Right},
        {"SpeedNudgeUp1", 1.0, Qt::AltModifier | Qt::Key_Up},
        {"SpeedNudgeDown001", -0.01, Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Left},
        {"SpeedNudgeDown01", -0.1, Qt::AltModifier | Qt::Key_Left},
        {"SpeedNudgeDown1", -1.0, Qt::AltModifier | Qt::Key_Down},
    }};
    return nudges;
}

// Watches every key the application handles and runs `nudge` for a nudge key
// pressed in `window` (any of its controls), before the control sees it:
// installed on the application, so no focused control can swallow the key.
class DelayNudgeKeys : public QObject {
    Q_OBJECT

  public:
    // `other` sees every other key pressed in the window first and says
    // whether it took it (the tap keys).
    DelayNudgeKeys(QWidget& window, std::function<void(double step)> nudge,
                   std::function<bool(const QKeyEvent& key)> other = {});
    ~DelayNudgeKeys() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    std::function<void(double)> nudge_;
    std::function<bool(const QKeyEvent&)> other_;
};
