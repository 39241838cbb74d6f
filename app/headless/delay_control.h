#pragma once

#include <QObject>
#include <QTimer>
#include <ostream>
#include <string>
#include <string_view>

#include "app/session/delay_presets.h"
#include "app/session/tap_sync.h"

class DelaySession;

// Runs the control lines of the headless mode on a delay session: each good
// line is answered on `out` ("target 2.50 s", or "heard ... press seen" for a
// first tap); a bad one gets one line on `err` and changes nothing.
class DelayControl : public QObject {
    Q_OBJECT

  public:
    DelayControl(DelaySession& session, DelayPresets presets, std::ostream& out, std::ostream& err);

    struct Answer {
        std::string text;
        bool error = false;
    };
    // Runs one line (from stdin, the socket or a key) and says what it answered;
    // an empty line answers nothing.
    Answer handle(std::string_view line);
    // Forgets a first tap (Esc on a terminal).
    void cancelTap();
    // A line changed the delay during this run.
    bool changed() const { return changed_; }

  private:
    Answer setTarget(double seconds);
    Answer tap(TapSync::Tap which);

    DelaySession& session_;
    DelayPresets presets_;
    std::ostream& out_;
    std::ostream& err_;
    TapSync taps_;
    QTimer tapTimeout_;
    bool changed_ = false;
};
