/*
 * Panel widget that groups the tap-to-sync buttons, a preset list with save, rename and delete
 * buttons, and a glide checkbox. Taps are kept in a TapSync and presets in a DelayPresets. Every
 * effect on the window goes through the Hooks callbacks. Until load or setStore gives a store,
 * preset edits and glide toggles change memory only. A single-shot timer drops a pending first tap
 * after TapSync::kWindow.
 */
#include "app/main_window/delay_tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <chrono>

namespace {

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);  // owned by its parent widget
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    // Clicking one of these buttons leaves the keyboard focus on whatever control had it.
    button->setFocusPolicy(Qt::NoFocus);
    // Small buttons: the style's own padding would leave no room for a caption.
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 1px; }"));
    return button;
}

}  // namespace

DelayTools::DelayTools(QWidget* parent, Hooks hooks) : QFrame(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("PanelDelayTools"));
    // Compact, beside the nudges in the delay panel: the taps stacked on the
    // left, the preset list above its buttons and the glide option.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 0, 0, 0);
    grid->setSpacing(1);
    QToolButton* heard = toolButton(this, "SpeedTapHeard", QStringLiteral("Lo oigo"));
    QToolButton* seen = toolButton(this, "SpeedTapSeen", QStringLiteral("Lo veo"));
    presetList_ = new QComboBox(this);
    presetList_->setObjectName(QStringLiteral("presetList"));
    presetList_->setMinimumContentsLength(8);
    QToolButton* save = toolButton(this, "SpeedPresetSave", QStringLiteral("+"));
    QToolButton* rename = toolButton(this, "SpeedPresetRename", QStringLiteral("\u270e"));
    QToolButton* remove = toolButton(this, "SpeedPresetDelete", QStringLiteral("\u2212"));
    glide_ = new QCheckBox(QStringLiteral("&Deslizar"), this);
    glide_->setObjectName(QStringLiteral("c_checkBox_glide"));
    const QFont small(QStringLiteral("Arial"), 7);
    // All seven controls share a 7-point font and a fixed height of 16 pixels.
    for (QWidget* w : {static_cast<QWidget*>(heard), static_cast<QWidget*>(seen),
                       static_cast<QWidget*>(presetList_), static_cast<QWidget*>(save),
                       static_cast<QWidget*>(rename), static_cast<QWidget*>(remove),
                       static_cast<QWidget*>(glide_)}) {
        w->setFont(small);
        w->setFixedHeight(16);
    }
    // The buttons are as wide as their captions need, in either language.
    presetList_->setFixedWidth(118);
    // Row 0 holds heard, then the preset list spanning columns 1 to 4. Row 1 holds seen, save,
    // rename, delete and glide.
    grid->addWidget(heard, 0, 0);
    grid->addWidget(seen, 1, 0);
    grid->addWidget(presetList_, 0, 1, 1, 4);
    grid->addWidget(save, 1, 1);
    grid->addWidget(rename, 1, 2);
    grid->addWidget(remove, 1, 3);
    grid->addWidget(glide_, 1, 4);

    // Single-shot: it fires once per first tap, and tap() restarts it on each new first tap.
    tapTimeout_.setSingleShot(true);
    tapTimeout_.setInterval(
        std::chrono::duration_cast<std::chrono::milliseconds>(TapSync::kWindow));
    connect(&tapTimeout_, &QTimer::timeout, this, [this] {
        taps_.cancel();
        hooks_.showStatus(QStringLiteral("tap cancelled: no second tap within a minute"));
    });
    connect(heard, &QToolButton::clicked, this, [this] { tap(TapSync::Tap::heard); });
    connect(seen, &QToolButton::clicked, this, [this] { tap(TapSync::Tap::seen); });
    connect(presetList_, &QComboBox::activated, this, &DelayTools::applyPreset);
    connect(save, &QToolButton::clicked, this, &DelayTools::savePreset);
    connect(rename, &QToolButton::clicked, this, &DelayTools::renamePreset);
    connect(remove, &QToolButton::clicked, this, &DelayTools::deletePreset);
    // The hook always gets the new mode, but it is only written to the settings once a store is
    // known.
    connect(glide_, &QCheckBox::toggled, this, [this](bool on) {
        const DelayChangeMode mode = on ? DelayChangeMode::glide : DelayChangeMode::jump;
        hooks_.setChangeMode(mode);
        if (store_ != nullptr) {
            writeDelayChangeMode(*store_, mode);
        }
    });
}

void DelayTools::load(unaIniAbstractStorage& store) {
    store_ = &store;
    presets_ = readDelayPresets(store);
    fillPresetList();
    const DelayChangeMode mode = readDelayChangeMode(store);
    // Blocking signals keeps setChecked from firing toggled and writing the mode straight back to
    // the store; the hook is called directly instead.
    const QSignalBlocker quiet(glide_);
    glide_->setChecked(mode == DelayChangeMode::glide);
    hooks_.setChangeMode(mode);
}

void DelayTools::tap(TapSync::Tap which) {
    // An empty result means the tap is now waiting for its partner. A value is the change to add:
    // with a delay of 2.00 and a change of 0.35, applyDelay gets 2.35. The status then reads the
    // delay again, so it shows the value after the window's rules.
    const auto change = taps_.tap(which, TapSync::Clock::now());
    if (!change) {
        tapTimeout_.start();
        hooks_.showStatus(which == TapSync::Tap::heard ? QStringLiteral("heard \u2026 press seen")
                                                       : QStringLiteral("seen \u2026 press heard"));
        return;
    }
    tapTimeout_.stop();
    hooks_.applyDelay(hooks_.delay() + *change);
    hooks_.showStatus(QStringLiteral("target %1 s").arg(hooks_.delay(), 0, 'f', 2));
}

bool DelayTools::cancelTap() {
    // Returns false when no first tap is pending, so the caller can let Esc go elsewhere.
    if (!tapWaiting()) {
        return false;
    }
    taps_.cancel();
    tapTimeout_.stop();
    hooks_.showStatus(QStringLiteral("tap cancelled"));
    return true;
}

bool DelayTools::tapWaiting() const {
    return taps_.waiting(TapSync::Clock::now()).has_value();
}

void DelayTools::fillPresetList(const QString& select) {
    // Rebuilding the list emits no combo signals. Each item's data is the bare name, which
    // currentData and findData rely on. An empty select, or a name that is not found, leaves no
    // item selected (index -1).
    const QSignalBlocker quiet(presetList_);
    presetList_->clear();
    for (const DelayPreset& p : presets_.all()) {
        presetList_->addItem(QStringLiteral("%1  %2 s")
                                 .arg(QString::fromStdString(p.name))
                                 .arg(p.seconds, 0, 'f', 2),
                             QString::fromStdString(p.name));
    }
    presetList_->setCurrentIndex(select.isEmpty() ? -1 : presetList_->findData(select));
}

void DelayTools::storePresets() {
    if (store_ != nullptr) {
        writeDelayPresets(*store_, presets_);
    }
}

void DelayTools::applyPreset(int index) {
    // Combo indices equal positions in presets_.all(), because fillPresetList adds the presets in
    // that order. An out-of-range index, including -1, does nothing.
    if (index >= 0 && std::size_t(index) < presets_.all().size()) {
        hooks_.applyDelay(presets_.all()[std::size_t(index)].seconds);
    }
}

void DelayTools::savePreset() {
    const QString current = presetList_->currentData().toString();
    // Without an askName hook, or when the dialog is cancelled, the name is empty and nothing is
    // saved.
    const QString name = hooks_.askName ? hooks_.askName(this, current) : QString();
    if (name.isEmpty()) {
        return;
    }
    // Saves the current delay under the name. A refused name shows the naming rules and leaves
    // both the store and the list untouched.
    if (!presets_.save(name.toStdString(), hooks_.delay())) {
        hooks_.showStatus(
            QStringLiteral("A preset name cannot hold = [ ] ; or start or end with a blank"));
        return;
    }
    storePresets();
    fillPresetList(name);
}

void DelayTools::renamePreset() {
    const QString current = presetList_->currentData().toString();
    // Renaming needs a selected preset. An empty new name or a refused rename changes nothing and
    // shows no message.
    if (current.isEmpty()) {
        return;
    }
    const QString name = hooks_.askName ? hooks_.askName(this, current) : QString();
    if (name.isEmpty() || !presets_.rename(current.toStdString(), name.toStdString())) {
        return;
    }
    storePresets();
    fillPresetList(name);
}

void DelayTools::deletePreset() {
    const QString current = presetList_->currentData().toString();
    // After a delete, the list is rebuilt with nothing selected.
    if (current.isEmpty() || !presets_.remove(current.toStdString())) {
        return;
    }
    storePresets();
    fillPresetList();
}
