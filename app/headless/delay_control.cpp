/*
 * Carries out parsed control lines on a DelaySession. Numbers and presets set a new target delay,
 * glide and jump change how the session reaches it, and heard/seen taps go through TapSync. handle
 * prints each answer, sending errors to the error stream, and returns it. A single-shot timer
 * cancels a first tap left without its partner.
 */
#include "app/headless/delay_control.h"

#include <chrono>
#include <cstdio>

#include "app/headless/control_line.h"
#include "app/session/delay_session.h"

namespace {

std::string targetText(double seconds) {
    char text[48];
    // Two decimals, e.g. 1.5 gives "target 1.50 s".
    std::snprintf(text, sizeof text, "target %.2f s", seconds);
    return text;
}

}  // namespace

DelayControl::DelayControl(DelaySession& session, DelayPresets presets, std::ostream& out,
                           std::ostream& err)
    : session_(session), presets_(std::move(presets)), out_(out), err_(err) {
    tapTimeout_.setSingleShot(true);
    // The timer runs for TapSync's own window, so it expires together with the pending first tap.
    tapTimeout_.setInterval(
        std::chrono::duration_cast<std::chrono::milliseconds>(TapSync::kWindow));
    connect(&tapTimeout_, &QTimer::timeout, this, [this] {
        taps_.cancel();
        out_ << "tap cancelled: no second tap within a minute" << std::endl;
    });
}

// An empty line leaves the answer's text empty, so nothing is printed.
DelayControl::Answer DelayControl::handle(std::string_view text) {
    const ControlParse parsed = parseControlLine(text);
    Answer answer;
    if (!parsed.error.empty()) {
        answer = {parsed.error, true};
    } else if (parsed.line) {
        const ControlLine& line = *parsed.line;
        switch (line.kind) {
            case ControlLine::Kind::nudge:
                // A nudge is relative to the current delay: e.g. 12.0 with "+0.1" asks for 12.1.
                answer = setTarget(session_.delay() + line.seconds);
                break;
            case ControlLine::Kind::set:
                answer = setTarget(line.seconds);
                break;
            case ControlLine::Kind::heard:
                answer = tap(TapSync::Tap::heard);
                break;
            case ControlLine::Kind::seen:
                answer = tap(TapSync::Tap::seen);
                break;
            case ControlLine::Kind::preset:
                if (const auto preset = presets_.find(line.name)) {
                    answer = setTarget(preset->seconds);
                } else {
                    answer = {"no preset named \"" + line.name + "\"", true};
                }
                break;
            case ControlLine::Kind::glide:
            case ControlLine::Kind::jump:
                session_.setChangeMode(line.kind == ControlLine::Kind::glide
                                           ? DelayChangeMode::glide
                                           : DelayChangeMode::jump);
                answer = {targetText(session_.delay()), false};
                break;
        }
    }
    if (!answer.text.empty()) {
        (answer.error ? err_ : out_) << answer.text << std::endl;
    }
    return answer;
}

DelayControl::Answer DelayControl::setTarget(double seconds) {
    // The reply shows the delay that setDelay returns, which can differ from the seconds asked
    // for.
    const double set = session_.setDelay(seconds);
    changed_ = true;
    return {targetText(set), false};
}

DelayControl::Answer DelayControl::tap(TapSync::Tap which) {
    const auto change = taps_.tap(which, TapSync::Clock::now());
    // No change yet means this was the first tap, so the timeout starts over.
    if (!change) {
        tapTimeout_.start();
        return {
            which == TapSync::Tap::heard ? "heard \u2026 press seen" : "seen \u2026 press heard",
            false};
    }
    tapTimeout_.stop();
    // The difference measured by the second tap adjusts the current delay.
    return setTarget(session_.delay() + *change);
}

void DelayControl::cancelTap() {
    // Only a pending first tap is cancelled and reported; otherwise nothing is printed.
    if (taps_.waiting(TapSync::Clock::now())) {
        taps_.cancel();
        tapTimeout_.stop();
        out_ << "tap cancelled" << std::endl;
    }
}
