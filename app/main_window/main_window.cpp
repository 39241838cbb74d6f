// The window's life: settings in at creation and out at destruction, the
// session bound to the controls, the WAV file option and the delay rules.
#include "app/main_window/main_window.h"
#include "app/main_window/delay_tools.h"

#include <QSignalBlocker>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/main_window/delay_edit.h"
#include "app/main_window/format_choice_dialog.h"
#include "app/main_window/opacity_form.h"
#include "app/main_window/skin_engine.h"
#include "app/main_window/skin_folder.h"
#include "app/session/delay_rules.h"
#include "framework/ini/ini_file.h"

namespace {

// Status messages from the session disappear after 15 seconds.
constexpr int kStatusMessageMs = 15000;
// The item data of the recording list's "Internet stream" (sound cards carry index + 10).
constexpr int kStreamEntry = -1000;
// The designed frame: outer size limits and size.
constexpr QSize kMinOuterSize{190, 440};
// Outer sizes include the frame. They are turned into client sizes by subtracting kFrameAllowance
// before they reach Qt.
constexpr QSize kMaxOuterSize{800, 600};
constexpr QSize kDesignedOuterSize{600, 440};
// A stored width or height below these values falls back to the designed size.
constexpr int kMinStoredWidth = 600;
constexpr int kMinStoredHeight = 440;

// Trimmed of every character up to 32 (blanks and control characters).
QString trimmedOfControls(const QString& text) {
    // Drops every leading and trailing character with a code of 32 or below, control characters
    // included: "\t a.wav\r\n" becomes "a.wav".
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

// Order matters: bindSession and FormCreate both use the controls, and FormCreate loads settings
// into controls that are already bound to the session.
Tc_form_kp2DemoMain::Tc_form_kp2DemoMain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    buildControls();
    bindSession();
    FormCreate();
}

Tc_form_kp2DemoMain::~Tc_form_kp2DemoMain() {
    FormDestroy();
    // Reset before the base destructor runs, while the child widgets still exist.
    opacityHelper_.reset();  // while the window is still whole
    // The base destructor closes the window, which moves the focus: the delay
    // edit would report its exit to a window already half destroyed.
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

void Tc_form_kp2DemoMain::bindSession() {
    session_.delayTimer().setObjectName(QStringLiteral("Timersegons"));
    session_.countdownTimer().setObjectName(QStringLiteral("Descompte"));
    session_.updateTimer().setObjectName(QStringLiteral("c_timer_update"));
    // Pass-through is taken from the checkbox once, at binding time.
    session_.passThrough = c_checkBox_loop2Playback_->isChecked();

    connect(ac_openIn_, &QAction::triggered, this, [this] {
        c_statusBar_main_->clearMessage();
        // With the stream entry chosen but no address typed, a message is shown and recording does
        // not start.
        if (streamChosen() && session_.config().captureUrl.empty()) {
            c_statusBar_main_->showMessage(tr("Internet stream: type its address"),
                                           kStatusMessageMs);
            return;
        }
        // Cleared, so the first report of the new recording is compared against nothing already
        // shown.
        streamShown_ = {};
        // Start takes no focus, so the edit's rules may not have run on a typed value.
        session_.startRecording(delay_rules::onEditExit(Currencys_->value()).seconds);
    });
    connect(ac_closeIn_, &QAction::triggered, &session_, &DelaySession::stopRecording);
    connect(ac_openOut_, &QAction::triggered, &session_, &DelaySession::startPlayback);
    connect(ac_closeOut_, &QAction::triggered, &session_, &DelaySession::stopPlayback);
    connect(ac_chooseIn_, &QAction::triggered, &session_, &DelaySession::chooseCaptureFormat);
    connect(ac_chooseOut_, &QAction::triggered, &session_, &DelaySession::choosePlaybackFormat);

    connect(&session_, &DelaySession::devicesChanged, this,
            &Tc_form_kp2DemoMain::updateDeviceControls);
    connect(&session_, &DelaySession::deviceListsChanged, this,
            &Tc_form_kp2DemoMain::fillDeviceLists);
    connect(&session_, &DelaySession::metersUpdated, this, &Tc_form_kp2DemoMain::updateMeters);
    // The countdown text goes straight into the label.
    connect(&session_, &DelaySession::countdownChanged, Ldesseg_, &QLabel::setText);
    connect(&session_, &DelaySession::statusMessage, this, [this](const QString& text) {
        c_statusBar_main_->showMessage(text, kStatusMessageMs);
    });
    connect(&session_, &DelaySession::streamChanged, this, &Tc_form_kp2DemoMain::showStreamChanges);
    // The address just recorded heads the list of recent streams.
    connect(&session_, &DelaySession::devicesChanged, this, [this] {
        if (session_.captureOpen() && streamChosen()) {
            fillStreamUrls();
        }
    });
    // Stays until the next message (the device coming back says so).
    connect(&session_, &DelaySession::deviceLost, this,
            [this](bool capture, const QString& reason) {
                // Index 0 is the capture text and index 1 the playback text. There is no timeout,
                // so the message stays until another replaces it.
                c_statusBar_main_->showMessage(deviceLostTexts_.value(capture ? 0 : 1).arg(reason));
            });
}

// ---- creation and destruction ----

void Tc_form_kp2DemoMain::FormCreate() {
    opacityHelper_ = std::make_unique<TOpacityForm>(this);
    markerFound = false;
    statusPanels_[2]->setText(QStringLiteral("V.") +
                              QString::fromStdString(shortDecimalText(kVersionNumber)));

    // Every setting below is read from this file, and FormDestroy writes back to it.
    settings_ = std::make_unique<unaIniFile>(services_.settingsFileName, "settings", 1000, true);
    const SessionSettings stored = readSessionSettings(*settings_);
    // The session's whole configuration is replaced by the stored one.
    session_.config() = stored;
    c_edit_waveInFile_->setText(QString::fromStdString(stored.captureFileName));
    c_checkBox_saveIn2File_->setChecked(stored.saveToFile);
    // The delay is stored in milliseconds: 2350 becomes 2.35 s.
    Currencys_->setValue(double(stored.delayMs) / 1000.0);
    // Runs the edit's rules on the loaded value, so the edit, the slider and the session all start
    // from the ruled delay.
    CurrencysExit();
    // The presets and the glide mode are read from the same settings file.
    delayTools_->load(*settings_);
    setSizeLimits(kMinOuterSize.width(), kMinOuterSize.height());
    setMaximumSize(kMaxOuterSize - kFrameAllowance);
    applyStoredGeometry(stored);

    session_.buildDeviceGraph();
    fillDeviceLists();
    // The chooser's callback maps that side's current list selection to a device index. A
    // selection of -1, or one past the entries, falls back to WAVE_MAPPER.
    installFormatChooser(
        std::make_shared<QtFormatChooser>(this, [this](platform::WaveDirection side) {
            const auto& entries = side == platform::WaveDirection::capture
                                      ? session_.captureEntries()
                                      : session_.playbackEntries();
            const int selection = side == platform::WaveDirection::capture
                                      ? session_.captureSelection()
                                      : session_.playbackSelection();
            return selection >= 0 && size_t(selection) < entries.size()
                       ? entries[size_t(selection)].deviceIndex()
                       : platform::WAVE_MAPPER;
        }));

    skin_ = std::make_unique<SkinEngine>(this);
    // A stored skin is set only when one was saved; activate runs in either case.
    if (!stored.skin.empty()) {
        skin_->setSkinFile(QString::fromStdString(stored.skin));
    }
    skin_->activate();
    skinDirectory_ = skinFolderFor(QCoreApplication::applicationDirPath());

    PanelWeb_->setVisible(false);
    if (tray_ != nullptr) {
        tray_->show();
    }
}

void Tc_form_kp2DemoMain::applyStoredGeometry(const SessionSettings& stored) {
    // A stored 500 x 700 gives 600 x 700: the width is too small and takes the designed 600, while
    // the height is kept. The stored position is always applied.
    QSize outer = kDesignedOuterSize;
    if (stored.width >= kMinStoredWidth) {
        outer.setWidth(stored.width);
    }
    if (stored.height >= kMinStoredHeight) {
        outer.setHeight(stored.height);
    }
    setOuterSize(outer.width(), outer.height());
    move(stored.left, stored.top);
}

void Tc_form_kp2DemoMain::setSizeLimits(int minWidth, int minHeight) {
    setMinimumSize(QSize(minWidth, minHeight) - kFrameAllowance);
}

void Tc_form_kp2DemoMain::FormDestroy() {
    // Runs once: the destructor calls it, and a second call returns here.
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    SessionSettings& config = session_.config();
    config.width = outerSize().width();
    config.height = outerSize().height();
    config.left = pos().x();
    config.top = pos().y();
    config.skin = skin_->skinFile().toStdString();
    // The delay is passed separately as the edit's value, which is the typed text if the edit is
    // still focused.
    writeSessionSettings(*settings_, config, Currencys_->value());
    // The settings file is released right after this last write.
    settings_.reset();

    Timer_banner_.stop();
    session_.releaseDeviceGraph();
    session_.disconnect(this);  // the controls go before the session does
    const auto installed = installedFormatChooser();
    // Only a chooser of this window's type is removed; any other installed chooser is left in
    // place.
    if (dynamic_cast<QtFormatChooser*>(installed.get()) != nullptr) {
        installFormatChooser(nullptr);  // it would show over a window that is gone
    }
}

// ---- devices ----

void Tc_form_kp2DemoMain::fillDeviceLists() {
    // Filling with signals blocked keeps the lists' change handlers from selecting devices in the
    // session. Each entry's data becomes the item data.
    const auto fill = [](QComboBox* list, const std::vector<DeviceEntry>& entries, int selection) {
        const QSignalBlocker quiet(list);
        list->clear();
        for (const DeviceEntry& entry : entries) {
            list->addItem(QString::fromStdString(entry.name), entry.data);
        }
        list->setCurrentIndex(selection);
    };
    fill(c_comboBox_playbackDevice_, session_.playbackEntries(), session_.playbackSelection());
    fill(c_comboBox_recordingDevice_, session_.captureEntries(), session_.captureSelection());
    // The Internet stream, after the sound cards.
    const QSignalBlocker quiet(c_comboBox_recordingDevice_);
    // The stream item is recognised by its data, not its position. A stored address selects it,
    // overriding the session's capture selection.
    c_comboBox_recordingDevice_->addItem(tr("Internet stream"), kStreamEntry);
    const SessionSettings& config = session_.config();
    if (!config.captureUrl.empty()) {
        c_comboBox_recordingDevice_->setCurrentIndex(c_comboBox_recordingDevice_->count() - 1);
    }
    fillStreamUrls();
}

void Tc_form_kp2DemoMain::fillStreamUrls() {
    const SessionSettings& config = session_.config();
    const QSignalBlocker quiet(c_comboBox_streamUrl_);
    c_comboBox_streamUrl_->clear();
    for (const std::string& url : config.recentUrls) {
        c_comboBox_streamUrl_->addItem(QString::fromStdString(url));
    }
    // Shows the current address, or, when there is none, the most recent one: with no address and
    // recent URLs a and b, the text is a.
    c_comboBox_streamUrl_->setEditText(QString::fromStdString(
        config.captureUrl.empty() && !config.recentUrls.empty() ? config.recentUrls.front()
                                                                : config.captureUrl));
    c_comboBox_streamUrl_->setVisible(streamChosen());
}

bool Tc_form_kp2DemoMain::streamChosen() const {
    // Sound-card items carry index + 10, so none of them can equal kStreamEntry. An item without
    // number data gives 0.
    return c_comboBox_recordingDevice_->currentData().toInt() == kStreamEntry;
}

void Tc_form_kp2DemoMain::c_comboBox_playbackDeviceChange() {
    // An index of -1, meaning an empty or unselected list, is ignored.
    if (c_comboBox_playbackDevice_->currentIndex() >= 0) {
        session_.selectPlaybackEntry(c_comboBox_playbackDevice_->currentIndex());
    }
}

void Tc_form_kp2DemoMain::c_comboBox_recordingDeviceChange() {
    const bool stream = streamChosen();
    c_comboBox_streamUrl_->setVisible(stream);
    // Choosing the stream applies the typed address now. Choosing a card clears the address, so
    // the next start records from the card and fillDeviceLists does not reselect the stream.
    if (stream) {
        c_comboBox_streamUrlChange(c_comboBox_streamUrl_->currentText());
        return;
    }
    session_.config().captureUrl.clear();
    if (c_comboBox_recordingDevice_->currentIndex() >= 0) {
        session_.selectCaptureEntry(c_comboBox_recordingDevice_->currentIndex());
    }
}

void Tc_form_kp2DemoMain::c_comboBox_streamUrlChange(const QString& text) {
    if (streamChosen()) {
        // The address is kept trimmed. Text changes while a sound card is chosen are ignored.
        session_.config().captureUrl = text.trimmed().toStdString();
    }
}

void Tc_form_kp2DemoMain::showStreamChanges() {
    const auto report = session_.streamReport();
    if (!report) {
        return;
    }
    const StreamLines lines = streamLines(*report, streamShown_);
    // Each notice replaces the previous one with no timeout, so only the last notice stays
    // visible.
    for (const auto& line : lines.notices) {
        c_statusBar_main_->showMessage(QString::fromStdString(line));
    }
    if (!lines.info.empty() && report->connected) {
        // What plays now stays in view until the next message.
        QString playing = QString::fromStdString(report->tags.station);
        if (!report->tags.title.empty()) {
            playing += (playing.isEmpty() ? QString() : QStringLiteral(": ")) +
                       QString::fromStdString(report->tags.title);
        }
        c_statusBar_main_->showMessage(playing);
        c_comboBox_streamUrl_->setToolTip(playing);
    }
}

void Tc_form_kp2DemoMain::updateDeviceControls() {
    // Every enabled state comes from the session. recordingControls covers the five controls for
    // the recording source and the WAV file.
    const ActionStates states = session_.actionStates();
    ac_openIn_->setEnabled(states.openIn);
    ac_closeIn_->setEnabled(states.closeIn);
    ac_chooseIn_->setEnabled(states.chooseIn);
    ac_openOut_->setEnabled(states.openOut);
    ac_closeOut_->setEnabled(states.closeOut);
    ac_chooseOut_->setEnabled(states.chooseOut);
    c_comboBox_playbackDevice_->setEnabled(states.playbackList);
    for (QWidget* control :
         {static_cast<QWidget*>(c_comboBox_recordingDevice_),
          static_cast<QWidget*>(c_comboBox_streamUrl_),
          static_cast<QWidget*>(c_checkBox_saveIn2File_), static_cast<QWidget*>(c_edit_waveInFile_),
          static_cast<QWidget*>(c_speedButton_inFileOpen_)}) {
        control->setEnabled(states.recordingControls);
    }
    tracksegons_->setEnabled(states.delayControls);
    Currencys_->setEnabled(states.delayControls);
    c_staticText_outFormat_->setText(session_.playbackFormatText());
    c_staticText_inFormat_->setText(session_.captureFormatText());
}

void Tc_form_kp2DemoMain::updateMeters() {
    const DelaySession::Meters& levels = session_.meters();
    inMeters_[0]->setValue(levels.inLeft);
    inMeters_[1]->setValue(levels.inRight);
    outMeters_[0]->setValue(levels.outLeft);
    outMeters_[1]->setValue(levels.outRight);
    statusPanels_[0]->setText(session_.memoryText());
    c_statusBar_main_->setToolTip(session_.faultsText());
    // The heard delay is shown with three decimals only when statistics exist, playback is playing
    // and the playback device is open; otherwise it shows "-".
    const auto stats = session_.delayStatistics();
    heardDelay_->setText(stats && stats->playing && session_.playbackOpen()
                             ? locale().toString(stats->heard, 'f', 3) + QStringLiteral(" s")
                             : QStringLiteral("-"));
}

void Tc_form_kp2DemoMain::setRecordingSourceDialog(QDialog* dialog) {
    // The dialog runs modally. A null dialog turns the button into a no-op.
    openRecordingSource_ = [dialog] {
        if (dialog != nullptr) {
            dialog->exec();
        }
    };
}

void Tc_form_kp2DemoMain::SpeedButton1Click() {
    // Does nothing until setRecordingSourceDialog has been called.
    if (openRecordingSource_) {
        openRecordingSource_();
    }
}

// ---- the WAV file option ----

void Tc_form_kp2DemoMain::c_edit_waveInFileChange() {
    session_.config().captureFileName = c_edit_waveInFile_->text().toStdString();
    // The save checkbox follows the name: any text checks it, and an empty text unchecks it.
    c_checkBox_saveIn2File_->setChecked(!c_edit_waveInFile_->text().isEmpty());
}

void Tc_form_kp2DemoMain::c_checkBox_saveIn2FileClick() {
    session_.config().saveToFile = c_checkBox_saveIn2File_->isChecked();
    // Checking the box while the name is blank, once trimmed of controls, unchecks it again and
    // opens the file chooser instead.
    if (c_checkBox_saveIn2File_->isChecked() &&
        trimmedOfControls(c_edit_waveInFile_->text()).isEmpty()) {
        c_checkBox_saveIn2File_->setChecked(false);
        c_speedButton_inFileOpenClick();
    }
}

void Tc_form_kp2DemoMain::c_speedButton_inFileOpenClick() {
    // Without an askWavFileName service, or when the chooser is cancelled, the name and the folder
    // stay as they were.
    const QString chosen = services_.askWavFileName
                               ? services_.askWavFileName(
                                     this, QString::fromStdString(session_.config().initialSaveDir))
                               : QString();
    if (chosen.isEmpty()) {
        return;
    }
    session_.config().captureFileName = chosen.toStdString();
    c_edit_waveInFile_->setText(chosen);
    // The folder keeps a trailing slash: "/data/a.wav" gives "/data/". It is written to the
    // settings at once, not only at destruction.
    const std::string folder = (QFileInfo(chosen).absolutePath() + QLatin1Char('/')).toStdString();
    session_.config().initialSaveDir = folder;
    if (settings_) {
        writeInitialSaveDir(*settings_, folder);
    }
}

// ---- the delay edit and slider ----

void Tc_form_kp2DemoMain::CurrencysExit() {
    // The rules return the seconds to keep, the slider's maximum and the slider's position. The
    // edit, the slider and the session all get the ruled values.
    const delay_rules::EditResult rules = delay_rules::onEditExit(Currencys_->value());
    Currencys_->setValue(rules.seconds);
    {
        // The slider follows the edit; it must not write its coarser value back.
        const QSignalBlocker quiet(tracksegons_);
        tracksegons_->setMaximum(rules.sliderMax);
        tracksegons_->setValue(rules.sliderValue);  // the slider keeps it within its range
    }
    session_.setDelay(rules.seconds);
}

void Tc_form_kp2DemoMain::nudgeDelay(double step) {
    // From the value set, not from a half-typed text.
    applyDelay(session_.delay() + step);
}

void Tc_form_kp2DemoMain::applyDelay(double seconds) {
    // Takes the same path as leaving the edit, so nudges, presets and taps all pass the delay
    // rules. While the edit is focused, setValue writes the bare number, so value() reads it back
    // unchanged.
    Currencys_->setValue(seconds);
    CurrencysExit();
}

void Tc_form_kp2DemoMain::CurrencysKeyPress() {
    // Moving the focus away makes the edit run its focus-out, which stores the typed number and
    // emits exited.
    tracksegons_->setFocus(Qt::OtherFocusReason);
}

void Tc_form_kp2DemoMain::tracksegonsEnter() {
    // sliderFocused_ lets only changes made while the slider has the focus write back to the edit.
    // CurrencysExit also blocks the slider's signals when it sets the slider.
    sliderFocused_ = true;
}

void Tc_form_kp2DemoMain::tracksegonsExit() {
    sliderFocused_ = false;
}

void Tc_form_kp2DemoMain::tracksegonsChange() {
    if (sliderFocused_) {
        // The slider position is converted by secondsForSlider and goes to the edit and the
        // session without passing onEditExit.
        Currencys_->setValue(delay_rules::secondsForSlider(tracksegons_->value()));
        session_.setDelay(Currencys_->value());
    }
}

bool Tc_form_kp2DemoMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tracksegons_) {
        if (event->type() == QEvent::FocusIn) {
            tracksegonsEnter();
        } else if (event->type() == QEvent::FocusOut) {
            tracksegonsExit();
        }
    }
    // Focus events only update the flag; every event still goes on to the base filter.
    return QMainWindow::eventFilter(watched, event);
}
