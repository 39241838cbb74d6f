/*
 * Runs a capture-to-playback delay over one device graph. buildDeviceGraph creates capture, mixer
 * and playback devices. startRecording links capture to an optional resampler that feeds a
 * delay-line stream in the mixer, and to an optional WAV writer, then opens capture. The
 * single-shot delay timer opens playback once the delay has passed. A 200 ms update tick detects
 * lost devices and revives the driver's device watch. One-second retry timers reopen lost devices.
 * Overrun/underrun counts are added up across closes, and outage spans are timed while either
 * device is lost. stopRecording and releaseDeviceGraph take the graph down.
 */
#include "app/session/delay_session.h"

#include <malloc.h>

#include <algorithm>

#include "app/session/delay_rules.h"
#include "audio/acm/ms_acm.h"
#include "audio/delay/delay_clocks.h"
#include "audio/delay/delay_plan.h"
#include "audio/format/format_chooser.h"
#include "audio/format/format_text.h"
#include "audio/format/pcm_samples.h"
#include "audio/resampler/wave_resampler.h"
#include "audio/riff/riff_stream.h"
#include "audio/software/mixer_device.h"
#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"
#include "platform/netstream/network_stream_driver.h"
#include "platform/wave/wave_driver.h"
#include "platform/wave/wave_types.h"

namespace {

// Timeout in milliseconds for every device and stream open or close below.
constexpr int kOpenTimeoutMs = 10000;
constexpr int kPlaybackOverflowChunks = 10;
constexpr int kPlaybackRetryMs = 1000;
constexpr int kCaptureRetryMs = 1000;
// How far behind the present fillOutage fills silence while the capture device is lost.
constexpr auto kOutageFillLag = std::chrono::milliseconds(200);

WAVEFORMATEX pcmRecord(const PcmSampling& sampling) {
    WAVEFORMATEX record{};
    buildPcmFormat(record, sampling);
    return record;
}

// Stands for a watch whose server is gone, until a new one can start.
class DeadDeviceWatch final : public platform::DeviceWatch {
  public:
    bool watching() const override { return false; }
};

QString countdownLabel(int seconds) {
    return QString::number(seconds) + QStringLiteral(" s.");
}

}  // namespace

DelaySession::DelaySession(QObject* parent) : QObject(parent) {
    delayTimer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early or late: 30 s at a 600 s delay.
    delayTimer_.setTimerType(Qt::PreciseTimer);
    countdownTimer_.setTimerType(Qt::PreciseTimer);
    countdownTimer_.setInterval(1000);
    updateTimer_.setInterval(200);
    // Both the single-shot delay timer and the repeating retry timer end in startPlayback, which
    // stops the delay timer itself. The retry timer keeps firing each second until an open
    // succeeds.
    connect(&delayTimer_, &QTimer::timeout, this, &DelaySession::startPlayback);
    connect(&countdownTimer_, &QTimer::timeout, this, &DelaySession::countdownStep);
    playbackRetryTimer_.setInterval(kPlaybackRetryMs);
    connect(&playbackRetryTimer_, &QTimer::timeout, this, &DelaySession::startPlayback);
    captureRetryTimer_.setInterval(kCaptureRetryMs);
    connect(&captureRetryTimer_, &QTimer::timeout, this, &DelaySession::retryLostCapture);
    connect(&updateTimer_, &QTimer::timeout, this, &DelaySession::onUpdateTick);
}

DelaySession::~DelaySession() {
    releaseDeviceGraph();
}

// ---- the graph ----

void DelaySession::buildDeviceGraph() {
    codecRoot_ = std::make_unique<unaMsAcm>();
    codecRoot_->enumDrivers(0);

    // Built for the wave mapper; the selected entry's device index is set just before each open.
    playback_ = std::make_unique<unaWaveOutDevice>(platform::WAVE_MAPPER, false, false,
                                                   kPlaybackOverflowChunks);
    playback_->setPcmSampling(config_.playbackSampling);
    playback_->setMetering(true);

    capture_ = std::make_unique<unaWaveInDevice>(platform::WAVE_MAPPER, false, false, 0);
    capture_->setPcmSampling(config_.captureSampling);
    capture_->setStream(false, nullptr, false);
    capture_->setMetering(true);

    mixer_ = std::make_unique<unaWaveMixerDevice>(true, true, 0);
    mixer_->linkConsumer(playback_.get(), true);
    // The playback card's clock paces the mixer: it takes what the card played.
    mixer_->setPacer(playbackPacer(*playback_, DelayPlan{}.playbackCushionChunks));
    mixer_->setPcmSampling(config_.playbackSampling);

    // The watch is started before the lists are filled, so a change notice can arrive while or
    // after they are built.
    startDeviceWatch();
    fillDeviceList(playbackEntries_, playbackSelection_, config_.playbackDeviceId,
                   config_.playbackDeviceName, true);
    fillDeviceList(captureEntries_, captureSelection_, config_.captureDeviceId,
                   config_.captureDeviceName, false);
    emit devicesChanged();
}

void DelaySession::startDeviceWatch() {
    // The driver's notice comes on its own thread; it is handled on this one.
    deviceWatch_ = platform::waveDriver()->watchDevices([this] {
        // Posts retryOnNotice as an event to this object's thread instead of calling it on the
        // driver's thread.
        QMetaObject::invokeMethod(this, &DelaySession::retryOnNotice, Qt::QueuedConnection);
    });
}

void DelaySession::reviveDeviceWatch() {
    if (!deviceWatch_ || deviceWatch_->watching()) {
        return;  // a driver that cannot tell, or a watch that still hears
    }
    // The old watch is dropped before a new one is asked for.
    deviceWatch_.reset();
    startDeviceWatch();
    if (deviceWatch_ && deviceWatch_->watching()) {
        retryOnNotice();  // the server is back: its devices may be too
    } else if (!deviceWatch_) {
        // Still no server: a dead watch, so that the next tick tries again.
        deviceWatch_ = std::make_unique<DeadDeviceWatch>();
    }
}

void DelaySession::retryOnNotice() {
    // Also guards against a posted call that runs after releaseDeviceGraph.
    if (!playback_) {
        return;  // a notice that arrived after the graph was released
    }
    refreshDeviceLists();
    if (captureLost_) {
        retryLostCapture();
    }
    // Only when a playback open failed and is waiting for its next try.
    if (playbackRetryTimer_.isActive()) {
        startPlayback();
    }
}

void DelaySession::refreshDeviceLists() {
    if (!playback_) {
        return;
    }
    fillDeviceList(playbackEntries_, playbackSelection_, config_.playbackDeviceId,
                   config_.playbackDeviceName, true);
    fillDeviceList(captureEntries_, captureSelection_, config_.captureDeviceId,
                   config_.captureDeviceName, false);
    emit deviceListsChanged();
}

void DelaySession::fillDeviceList(std::vector<DeviceEntry>& entries, int& selection, int& storedId,
                                  const std::string& storedName, bool playback) {
    const auto driver = platform::waveDriver();
    const auto direction =
        playback ? platform::WaveDirection::playback : platform::WaveDirection::capture;
    entries.clear();
    const int count =
        playback ? unaWaveOutDevice::getDeviceCount() : unaWaveInDevice::getDeviceCount();
    // Entry n stands for device index n - 1, so entry 0 is index -1. selectPlaybackEntry and
    // selectCaptureEntry turn an entry back into an id by subtracting 1.
    for (int index = -1; index < count; ++index) {
        platform::WaveDeviceCaps caps;
        const bool known = playback ? unaWaveOutDevice::queryDeviceCaps(index, caps)
                                    : unaWaveInDevice::queryDeviceCaps(index, caps);
        // A device whose caps cannot be read gets an empty product name but still has an entry,
        // keeping entry positions aligned with indices.
        entries.push_back({known ? caps.productName : std::string(), index + 10,
                           driver->deviceName(direction, index)});
    }
    // The stored name wins when its device is there; its index is the one kept.
    if (!storedName.empty()) {
        const auto named =
            std::find_if(entries.begin(), entries.end(),
                         [&](const DeviceEntry& entry) { return entry.deviceName == storedName; });
        if (named != entries.end()) {
            selection = int(named - entries.begin());
            // The stored id follows the named device, so a device that moved to another index is
            // still selected.
            storedId = named->deviceIndex();
            return;
        }
    }
    // Compared as unsigned: a stored index past the end, or below -1, selects the last entry.
    const uint32_t last = uint32_t(entries.size() - 1);
    // Example with 3 devices, giving 4 entries and last = 3: id -1 selects 0, id 1 selects 2, id 7
    // selects min(3, 8) = 3, and id -5 wraps to a huge unsigned value and also selects 3.
    selection = storedId == -1 ? 0 : int(std::min(last, uint32_t(storedId) + 1u));
}

void DelaySession::releaseDeviceGraph() {
    // The watch goes first, so no notice can arrive while the graph is taken down.
    deviceWatch_.reset();
    if (playbackOpen() || playbackLost_) {
        stopPlayback();
    }
    if (captureOpen() || captureLost_) {
        stopRecording();
    }
    // Consumers are unlinked from capture before capture_ is reset. Playback is reset before the
    // mixer that feeds it, and the codec root last.
    freeRecordingObjects();  // also after a start that never opened the capture device
    capture_.reset();
    playback_.reset();
    mixer_.reset();
    codecRoot_.reset();
}

void DelaySession::selectPlaybackEntry(int entry) {
    playbackSelection_ = entry;
    config_.playbackDeviceId = entry - 1;
    // An entry out of range stores an empty name, so the next fillDeviceList falls back to the
    // stored id.
    config_.playbackDeviceName = size_t(entry) < playbackEntries_.size()
                                     ? playbackEntries_[size_t(entry)].deviceName
                                     : std::string();
}

void DelaySession::selectCaptureEntry(int entry) {
    captureSelection_ = entry;
    config_.captureDeviceId = entry - 1;
    config_.captureDeviceName = size_t(entry) < captureEntries_.size()
                                    ? captureEntries_[size_t(entry)].deviceName
                                    : std::string();
}

// ---- recording and playback ----

void DelaySession::startRecording(double seconds) {
    // Nothing to do without a graph, with capture already open, or while a lost capture is waiting
    // to come back.
    if (!capture_ || captureOpen() || captureLost_) {
        return;
    }
    clearLosses();
    // Counters and outage time start fresh for each recording; faults() reports from here on.
    overrunsBefore_ = underrunsBefore_ = 0;
    outages_ = 0;
    outageTime_ = {};
    delaySeconds_ = delay_rules::onEditExit(seconds).seconds;
    if (config_.captureUrl.empty()) {
        streamDriver_.reset();
        capture_->useDriver(nullptr);
        capture_->deviceId = captureEntries_[size_t(captureSelection_)].deviceIndex();
    } else {
        // The stream is a recording device of its own, the only one of its driver.
        if (!streamDriver_ || streamDriver_->url() != config_.captureUrl) {
            streamDriver_ = std::make_shared<platform::NetworkStreamDriver>(config_.captureUrl);
        }
        capture_->useDriver(streamDriver_);
        capture_->deviceId = 0;
        // With 0 stored, the next tick emits streamChanged for any report whose serial is not
        // zero.
        streamSerialShown_ = 0;
    }
    // Runs before any consumer or device opens, so chunk rates, formats and buffers match this
    // delay.
    applyDelayPlan(delaySeconds_);
    const WAVEFORMATEX recording = pcmRecord(config_.captureSampling);
    if (passThrough) {
        const WAVEFORMATEX playbackRecord = pcmRecord(config_.playbackSampling);
        resampler_ = std::make_unique<unaWaveResampler>(false, 0);
        resampler_->setPreferredChunksPerSecond(capture_->chunksPerSecond());
        // It waits for the next recorded chunk in one sleep, not in short polls.
        resampler_->dataWait = int(1000 / capture_->chunksPerSecond());
        resampler_->setFormat(true, recording);
        resampler_->setFormat(false, playbackRecord);
        resampler_->setOnChunkReady([this](unaMsAcmStreamDevice&, const void* data, int size) {
            // The check matters because freeRecordingObjects clears delayStream_ while the
            // resampler may still deliver.
            if (delayStream_ != nullptr) {
                delayStream_->write(data, size);
            }
        });
        resampler_->setStream(false, nullptr, false);
        capture_->linkConsumer(resampler_.get(), true);
        lastStatistics_.reset();
        // The mixer takes ownership of the delay line; delayLine_ keeps a non-owning pointer, set
        // in makeDelayLine.
        delayStream_ = mixer_->addStream(makeDelayLine(seconds).release());
        // Opened before capture, so it is running when the first recorded chunk arrives.
        resampler_->open(false, kOpenTimeoutMs);
    }
    if (config_.saveToFile) {
        wavWriter_ =
            std::make_unique<unaRiffStream>(config_.captureFileName, recording, WAVE_FORMAT_PCM);
        const MMRESULT writerResult = wavWriter_->open(false, kOpenTimeoutMs);
        // A file that cannot be written is only reported: the writer stays linked and recording
        // goes on.
        if (writerResult != mmresult::noError) {
            emit statusMessage(tr("WAV file: cannot write %1")
                                   .arg(QString::fromStdString(config_.captureFileName)));
        }
        capture_->linkConsumer(wavWriter_.get(), true);
    }
    // Capture opens last, after every consumer is linked and running.
    const MMRESULT result = capture_->open(false, kOpenTimeoutMs);
    if (result != mmresult::noError) {
        // Undo the whole start, so that the next Start begins clean.
        reportOpenFailure(tr("Recording device"), *capture_, result);
        capture_->close(kOpenTimeoutMs);  // a device that opened but did not start
        freeRecordingObjects();
        emit devicesChanged();
        return;
    }
    // The URL is remembered only after a successful open.
    rememberUrl(config_.recentUrls, config_.captureUrl);
    // setDelay measures the time already waited from this clock.
    recordingClock_.start();
    if (passThrough) {
        // Playback waits only in pass-through mode; the countdown runs in both modes.
        delayTimer_.setInterval(int(delay_rules::delayMilliseconds(seconds)));
        delayTimer_.start();
    }
    updateTimer_.start();  // the meters and the memory figure follow any recording
    // Example: a 4.5 s delay counts down from 4 and a 5.5 s delay from 6, since halves round to
    // even.
    setCountdown(delay_rules::countdownStart(seconds));
    countdownTimer_.start();
    emit devicesChanged();
}

double DelaySession::setDelay(double seconds) {
    const double delay = delay_rules::onEditExit(seconds).seconds;
    // An unchanged value returns without retiming or emitting delayChanged.
    if (delay == delaySeconds_) {
        return delay;
    }
    delaySeconds_ = delay;
    if (delayLine_ != nullptr) {
        delayLine_->setDelay(double(delay_rules::delayMilliseconds(delay)) / 1000.0);
    }
    if (countdownTimer_.isActive()) {
        // Still waiting: playback opens, and the countdown ends, at the new delay.
        const qint64 left =
            std::max<qint64>(0, delay_rules::delayMilliseconds(delay) - recordingClock_.elapsed());
        if (delayTimer_.isActive()) {
            delayTimer_.start(int(left));
        }
        setCountdown(delay_rules::countdownStart(double(left) / 1000.0));
        countdownTimer_.start();  // its seconds count from now
    }
    emit delayChanged(delay);
    return delay;
}

void DelaySession::setChangeMode(DelayChangeMode mode) {
    changeMode_ = mode;
    if (delayLine_ != nullptr) {
        // A live line switches modes now; makeDelayLine reads changeMode_ for later lines.
        delayLine_->setGlide(mode == DelayChangeMode::glide);
    }
}

// Applies the same chunk rate to all three devices. It then sets the formats again, because chunk
// sizes follow from them, and sets device buffers and the mixer's pacer from the plan.
void DelaySession::applyDelayPlan(double seconds) {
    const DelayPlan plan = delayPlanFor(seconds);
    for (unaMsAcmStreamDevice* node : {static_cast<unaMsAcmStreamDevice*>(capture_.get()),
                                       static_cast<unaMsAcmStreamDevice*>(playback_.get()),
                                       static_cast<unaMsAcmStreamDevice*>(mixer_.get())}) {
        node->setPreferredChunksPerSecond(plan.chunksPerSecond);
    }
    // The chunk sizes follow from the formats: set again.
    capture_->setPcmSampling(config_.captureSampling);
    playback_->setPcmSampling(config_.playbackSampling);
    mixer_->setPcmSampling(config_.playbackSampling);
    capture_->setDeviceBuffer(plan.captureFragment);
    playback_->setDeviceBuffer(plan.playbackBuffer);
    mixer_->setPacer(playbackPacer(*playback_, plan.playbackCushionChunks));
}

std::unique_ptr<unaDelayLine> DelaySession::makeDelayLine(double seconds) {
    const PcmSampling& out = config_.playbackSampling;
    // Example: 48 000 Hz capture into 44 100 Hz playback gives about 1.088 capture frames per
    // output frame for the capture clock.
    const double captureFramesPerFrame =
        double(config_.captureSampling.samplesPerSec) / double(out.samplesPerSec);
    // The line holds audio in the playback format, which is what the resampler writes into it.
    unaDelayLine::Format format{std::uint32_t(out.samplesPerSec), unsigned(out.bitsPerSample),
                                unsigned(out.channels)};
    auto line = std::make_unique<unaDelayLine>(
        format, double(delay_rules::delayMilliseconds(seconds)) / 1000.0,
        captureClockOf(*capture_, captureFramesPerFrame), playbackClockOf(*playback_));
    line->setGlide(changeMode_ == DelayChangeMode::glide);
    // The pointer stays valid until freeRecordingObjects removes the stream, which frees the line.
    delayLine_ = line.get();
    return line;
}

std::optional<unaDelayLine::Statistics> DelaySession::delayStatistics() const {
    if (delayLine_ == nullptr) {
        // After a stop, these are the figures saved in freeRecordingObjects; before any recording,
        // nullopt.
        return lastStatistics_;
    }
    return delayLine_->statistics();
}

void DelaySession::startPlayback() {
    delayTimer_.stop();
    countdownTimer_.stop();
    countdownText_ = QStringLiteral("...");
    emit countdownChanged(countdownText_);
    // Playback that is already open only re-emits devicesChanged.
    if (playback_ && !playbackOpen()) {
        playback_->deviceId = playbackEntries_[size_t(playbackSelection_)].deviceIndex();
        const MMRESULT result = playback_->open(false, kOpenTimeoutMs);
        if (result != mmresult::noError) {
            // The recording and its file go on (the delay line holds one delay
            // and no more); playback is tried again every second.
            if (!playbackRetryTimer_.isActive()) {
                reportOpenFailure(tr("Playback device"), *playback_, result);
                playbackRetryTimer_.start();
            }
            emit devicesChanged();
            return;
        }
        playbackRetryTimer_.stop();
        // The mixer opens after the playback device it feeds.
        mixer_->open(false, kOpenTimeoutMs);
        if (playbackLost_) {
            playbackLost_ = false;
            // The outage ends only if capture is not lost as well.
            endOutageIfOver();
            emit statusMessage(tr("Playback device back"));
        }
        emit playbackStarted();
    }
    emit devicesChanged();
}

void DelaySession::stopRecording() {
    countdownTimer_.stop();
    delayTimer_.stop();
    playbackRetryTimer_.stop();
    captureRetryTimer_.stop();
    captureLost_ = false;
    if (capture_) {
        // Added before the close, so the counts of each opened device survive into faults().
        overrunsBefore_ += capture_->xrunCount();
        capture_->close(kOpenTimeoutMs);
    }
    freeRecordingObjects();
    stopPlayback();
    // On the usual path both devices are closed by now, so the timer stops and one last tick
    // brings the meters down.
    if (!captureOpen() && !playbackOpen()) {
        updateTimer_.stop();
        onUpdateTick();  // meters fall to zero
    }
    emit devicesChanged();
    emit recordingStopped();
}

void DelaySession::freeRecordingObjects() {
    // The resampler goes before the stream it writes into.
    if (capture_) {
        if (resampler_) {
            capture_->unlinkConsumer(resampler_.get());
        }
        if (wavWriter_) {
            capture_->unlinkConsumer(wavWriter_.get());
        }
    }
    resampler_.reset();
    wavWriter_.reset();  // closing completes the file
    if (delayLine_ != nullptr) {
        lastStatistics_ = delayLine_->statistics();  // for the report after a stop
    }
    delayLine_ = nullptr;
    if (delayStream_ != nullptr && mixer_) {
        mixer_->removeStream(delayStream_);  // frees the delay line
    }
    delayStream_ = nullptr;
    // Lets the next recording report its shortest possible delay again.
    shortestReported_ = false;
}

void DelaySession::stopPlayback() {
    playbackRetryTimer_.stop();
    playbackLost_ = false;
    if (!captureLost_) {
        endOutageIfOver();
    }
    if (mixer_) {
        mixer_->close(kOpenTimeoutMs);
    }
    if (playback_) {
        // Only an open device is counted: a lost playback's count was already added in
        // watchDevices when it was closed.
        underrunsBefore_ += playback_->isOpen() ? playback_->xrunCount() : 0;
        playback_->close(kOpenTimeoutMs);
    }
    emit devicesChanged();
}

void DelaySession::reportOpenFailure(const QString& which, const unaMsAcmStreamDevice& device,
                                     MMRESULT result) {
    emit statusMessage(which + QStringLiteral(": ") +
                       QString::fromStdString(device.getErrorText(result)));
}

// ---- formats ----

MMRESULT DelaySession::choosePlaybackFormat() {
    if (!playback_ || playbackOpen()) {
        // Formats cannot change while the device is open; the allocated result tells the caller
        // so.
        return mmresult::allocated;
    }
    FormatPtr record = allocateFormat(extendedFormatHeaderSize);
    buildPcmFormat(*record, config_.playbackSampling);
    const MMRESULT result = playback_->chooseFormat(record, "Choose playback format");
    if (result == mmresult::noError && record) {
        config_.playbackSampling = samplingOf(*record);
        // The mixer feeds playback, so it takes the same format.
        mixer_->setFormat(*record);
        emit devicesChanged();
    }
    return result;
}

MMRESULT DelaySession::chooseCaptureFormat() {
    if (!capture_ || captureOpen()) {
        return mmresult::allocated;
    }
    FormatPtr record = allocateFormat(extendedFormatHeaderSize);
    buildPcmFormat(*record, config_.captureSampling);
    const MMRESULT result = capture_->chooseFormat(record, "Choose recording format");
    if (result == mmresult::noError && record) {
        config_.captureSampling = samplingOf(*record);
        emit devicesChanged();
    }
    return result;
}

// ---- state ----

bool DelaySession::captureOpen() const {
    return capture_ && capture_->isOpen();
}
bool DelaySession::playbackOpen() const {
    return playback_ && playback_->isOpen();
}

ActionStates DelaySession::actionStates() const {
    ActionStates s;
    // A lost device is still in use: the session waits for it to come back.
    const bool in = captureOpen() || captureLost_;
    const bool out = playbackOpen() || playbackLost_;
    // Example: while capture is open or lost, opening and choosing its format are disabled and
    // closing is enabled; playback is handled the same way.
    s.openIn = s.chooseIn = s.recordingControls = !in;
    s.closeIn = in;
    s.openOut = s.chooseOut = s.playbackList = !out;
    s.closeOut = out;
    s.delayControls = true;  // the delay changes live while recording
    return s;
}

QString DelaySession::captureFormatText() const {
    return capture_ ? QString::fromStdString(capture_->dstFormatText()) : QString();
}

QString DelaySession::playbackFormatText() const {
    return playback_ ? QString::fromStdString(playback_->srcFormatText()) : QString();
}

unsigned DelaySession::captureLevel(unsigned channel) const {
    return captureOpen() ? capture_->getVolume(channel) : 0;
}

unsigned DelaySession::playbackLevel(unsigned channel) const {
    return playbackOpen() ? playback_->getVolume(channel) : 0;
}

int DelaySession::delayStreamBytes() const {
    return delayStream_ != nullptr ? delayStream_->getSize() : 0;
}

void DelaySession::setCountdown(int seconds) {
    // countdownStep lowers this by one each second until startPlayback or stopRecording stops the
    // countdown timer.
    countdown_ = seconds;
    countdownText_ = countdownLabel(seconds);
    emit countdownChanged(countdownText_);
}

void DelaySession::countdownStep() {
    setCountdown(countdown_ - 1);
}

void DelaySession::reportShortestDelay() {
    // Only about the recording under way: after a stop the last figures stay
    // readable, but they were said already.
    if (delayLine_ == nullptr) {
        return;
    }
    const auto stats = delayStatistics();
    // Reported at most once per recording, and only when the line says the devices cannot go below
    // its shortest delay.
    if (!stats || !stats->belowShortest || shortestReported_) {
        return;
    }
    shortestReported_ = true;
    emit statusMessage(tr("The devices cannot delay less than %1 s: playing at that delay")
                           .arg(stats->shortestPossible, 0, 'f', 3));
}

QString DelaySession::deviceLostText(bool capture, const QString& reason) {
    return (capture ? QStringLiteral("Recording device lost: ")
                    : QStringLiteral("Playback device lost: ")) +
           reason;
}

void DelaySession::beginOutage() {
    // A loss that begins while another device is already lost adds no new outage. The span ends
    // only when both devices are back.
    if (!outageStart_) {
        outageStart_ = std::chrono::steady_clock::now();
        ++outages_;
    }
}

void DelaySession::endOutageIfOver() {
    if (outageStart_ && !captureLost_ && !playbackLost_) {
        outageTime_ += std::chrono::steady_clock::now() - *outageStart_;
        outageStart_.reset();
    }
}

void DelaySession::clearLosses() {
    captureLost_ = playbackLost_ = false;
    endOutageIfOver();
}

void DelaySession::watchDevices() {
    // A device counts as lost when its stream status is not noError; each loss is announced once.
    if (!captureLost_ && captureOpen() && capture_->streamStatus() != mmresult::noError) {
        const QString reason = QString::fromStdString(capture_->lossReason());
        captureLost_ = true;
        beginOutage();
        emit deviceLost(true, reason);
        captureRetryTimer_.start();
        emit devicesChanged();
    }
    if (!playbackLost_ && playbackOpen() && playback_->streamStatus() != mmresult::noError) {
        const QString reason = QString::fromStdString(playback_->lossReason());
        // Closed with the mixer, so the delay line keeps what it holds; the
        // retry timer opens both again (startPlayback).
        mixer_->close(kOpenTimeoutMs);
        underrunsBefore_ += playback_->xrunCount();
        playback_->close(kOpenTimeoutMs);
        playbackLost_ = true;
        beginOutage();
        emit deviceLost(false, reason);
        playbackRetryTimer_.start();
        emit devicesChanged();
    }
    // Both losses are said before a try to open again (which may take a while).
    if (captureLost_ && captureOpen()) {
        // An open but halted capture is closed and retried at once, after both losses have been
        // announced.
        retryLostCapture();  // closes the halted stream now: the silence can flow
    }
    if (captureLost_ && !captureOpen()) {
        // The delay and the WAV file go on in time, with silence; what is
        // filled stays a little behind now, so the device's first frame
        // after its return still comes after it.
        capture_->fillOutage(platform::PlatformClock::now() - kOutageFillLag);
    }
}

void DelaySession::retryLostCapture() {
    if (!captureLost_ || !capture_) {
        captureRetryTimer_.stop();
        return;
    }
    // retryLostCapture runs every second while a capture is lost, so this adds the halted stream's
    // count on every call.
    overrunsBefore_ += capture_->xrunCount();  // the halted stream's, before it goes
    // The lists follow the chosen device by name: a server that came back may
    // have given it another index.
    capture_->deviceId = captureEntries_[size_t(captureSelection_)].deviceIndex();
    // On failure the retry timer keeps running and tries again each second.
    if (capture_->reopen(kOpenTimeoutMs) != mmresult::noError) {
        return;  // tried again in a second
    }
    captureRetryTimer_.stop();
    captureLost_ = false;
    endOutageIfOver();
    emit statusMessage(tr("Recording device back"));
    emit devicesChanged();
}

DelaySession::Faults DelaySession::faults() const {
    Faults f;
    // Counts from closed devices plus the running count of an open one.
    f.captureOverruns = overrunsBefore_ + (captureOpen() ? capture_->xrunCount() : 0);
    f.playbackUnderruns = underrunsBefore_ + (playbackOpen() ? playback_->xrunCount() : 0);
    f.outages = outages_;
    auto total = outageTime_;
    if (outageStart_) {
        // An outage still under way counts up to now.
        total += std::chrono::steady_clock::now() - *outageStart_;
    }
    f.outageSeconds = std::chrono::duration<double>(total).count();
    return f;
}

QString DelaySession::faultsText() const {
    const Faults f = faults();
    QString text = tr("%1 overruns, %2 underruns, %3 outages (%4 s)")
                       .arg(f.captureOverruns)
                       .arg(f.playbackUnderruns)
                       .arg(f.outages)
                       .arg(f.outageSeconds, 0, 'f', 1);
    if (const auto stream = streamReport()) {
        text +=
            tr(", %1 stream drop-outs (%2 s)").arg(stream->gaps).arg(stream->gapSeconds, 0, 'f', 1);
    }
    return text;
}

std::optional<platform::StreamReport> DelaySession::streamReport() const {
    if (!streamDriver_) {
        return std::nullopt;
    }
    return streamDriver_->report();
}

void DelaySession::onUpdateTick() {
    // Losses are detected before anything that reads the devices, so the statistics and meters
    // below see the current state.
    watchDevices();
    reviveDeviceWatch();
    if (streamDriver_ && streamDriver_->report().serial != streamSerialShown_) {
        // streamChanged is emitted only when the stream report's serial has moved.
        streamSerialShown_ = streamDriver_->report().serial;
        emit streamChanged();
    }
    if (!captureLost_ && !playbackLost_) {
        reportShortestDelay();  // what the devices need is not measured without them
    }
    // Heap bytes in use from malloc. Example: 5 242 880 bytes show as "Mem: 5,120 KB" with a comma
    // as the locale's thousands separator.
    const size_t heapBytes = mallinfo2().uordblks;
    memoryText_ = QStringLiteral("Mem: ") +
                  QString::fromStdString(
                      groupThousands(uint32_t(heapBytes / 1024), localeThousandsSeparator())) +
                  QStringLiteral(" KB");
    // Clamped to 300, the dialog meters' maximum.
    meters_.inLeft = std::min(300, levelToLog(captureLevel(0)));
    meters_.inRight = std::min(300, levelToLog(captureLevel(1)));
    meters_.outLeft = std::min(300, levelToLog(playbackLevel(0)));
    meters_.outRight = std::min(300, levelToLog(playbackLevel(1)));
    emit metersUpdated();
}
