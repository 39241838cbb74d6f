#pragma once

#include <QFrame>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/session/delay_presets.h"
#include "app/session/tap_sync.h"

class QCheckBox;
class QComboBox;
class QToolButton;
class unaIniAbstractStorage;

// Beside the delay's nudges: tap to sync ("heard" / "seen"), the presets
// (applied live, saved from the delay set, renamed, deleted) and how a new
// delay is reached (glide or jump). It keeps the presets and the change mode
// in the settings; the delay itself goes through the window.
class DelayTools : public QFrame {
    Q_OBJECT

  public:
    struct Hooks {
        std::function<double()> delay;                   // the delay set
        std::function<void(double seconds)> applyDelay;  // a new delay, live
        std::function<void(DelayChangeMode)> setChangeMode;
        std::function<void(const QString& text)> showStatus;
        // A name for a preset (empty: cancelled), with the name to start from.
        std::function<QString(QWidget* parent, const QString& current)> askName;
    };

    DelayTools(QWidget* parent, Hooks hooks);

    // Reads the presets and the change mode (at the window's creation).
    void load(unaIniAbstractStorage& store);
    void setStore(unaIniAbstractStorage* store) { store_ = store; }

    // Tap to sync; Esc cancels a first tap (true when there was one).
    void tap(TapSync::Tap which);
    bool cancelTap();
    bool tapWaiting() const;

    const DelayPresets& presets() const { return presets_; }
    void applyPreset(int index);
    void savePreset();
    void renamePreset();
    void deletePreset();

  private:
    void fillPresetList(const QString& select = QString());
    void storePresets();

    Hooks hooks_;
    unaIniAbstractStorage* store_ = nullptr;
    DelayPresets presets_;
    TapSync taps_;
    QTimer tapTimeout_;
    QComboBox* presetList_ = nullptr;
    QCheckBox* glide_ = nullptr;
};
