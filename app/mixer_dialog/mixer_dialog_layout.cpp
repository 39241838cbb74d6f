// The dialog's controls: kinds, names, texts and positions at 96 dpi.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include "app/mixer_dialog/clickable_image.h"
#include "app/mixer_dialog/mixer_dialog.h"

namespace {

// Fixed client size in pixels. setFixedSize uses it, the three horizontal separators span its
// width, and fitCaptions stops the right column's captions 4 pixels short of it. The status bar's
// 357 + 19 also ends at the height, 376.
constexpr int kClientWidth = 359;
constexpr int kClientHeight = 376;
// Top of each level meter's range. DelaySession::onUpdateTick clamps every meter value to the same
// 300, so a full-scale level fills the bar exactly.
constexpr int kMeterMaximum = 300;
// The interval only: c_timer_update is created and named in buildControls but not started there.
constexpr int kTimerIntervalMs = 150;
const QColor kPaleYellow(0xFF, 0xFF, 0xB7);

// Creates a child widget with a name and an absolute position. No layout manager moves it
// afterwards, so every coordinate below is a final pixel position in the fixed-size client area.
template <typename Widget>
Widget* place(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new Widget(parent);  // owned by its parent widget
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* created = place<QLabel>(parent, name, geometry);
    created->setText(text);
    return created;
}

// A horizontal slider from 0 to 100 with a tick every 5, which gives 21 marks. The integer "tag"
// property (0 to 3 in buildControls) is the only thing that tells the four sliders apart apart
// from their object names.
QSlider* trackBar(QWidget* parent, const char* name, int tag, QRect geometry) {
    auto* bar = place<QSlider>(parent, name, geometry);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setTickInterval(5);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setProperty("tag", tag);
    return bar;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* box = place<QCheckBox>(parent, name, geometry);
    box->setText(text);
    return box;
}

// Starts empty and shows no percentage text, so only the bar's length shows the level.
QProgressBar* meter(QWidget* parent, const char* name, QRect geometry) {
    auto* bar = place<QProgressBar>(parent, name, geometry);
    bar->setRange(0, kMeterMaximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Gives a caption the width its text needs: to the right up to `limit` (the
// next control or the column's end), then by moving left; a right-aligned
// label keeps its right edge.
void fitCaption(QWidget* caption, int limit) {
    const int needed = caption->sizeHint().width();
    QRect place = caption->geometry();
    // Captions are never shrunk: one that already fits keeps its designed width.
    if (needed <= place.width()) {
        return;
    }
    const auto* label = qobject_cast<QLabel*>(caption);
    if (label != nullptr && (label->alignment() & Qt::AlignRight) != 0) {
        // Grows to the left. Example: Label3 "Left" at x 63 with width 18 has right() 80; if it
        // needs 22 pixels, its left becomes 80 + 1 - 22 = 59, its right edge stays 80, and it
        // stays flush with the meters at 92.
        place.setLeft(std::max(0, place.right() + 1 - needed));
    } else {
        // Grows to the right, then slides back if it would reach `limit`, which is exclusive.
        // Example: c_label_out at x 20 needing 160 pixels ends at 179 ≥ 172, so it moves to end at
        // 171 and starts at 12.
        place.setWidth(needed);
        if (place.right() >= limit) {
            place.moveRight(limit - 1);
        }
        // A caption wider than the space left of its limit is pinned at x 0 instead, and its right
        // edge can then pass the limit.
        place.moveLeft(std::max(0, place.left()));
    }
    caption->setGeometry(place);
}

// The frame is not kept anywhere; its parent owns it and deletes it.
void separator(QWidget* parent, QFrame::Shape shape, QRect geometry) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(geometry);
}

}  // namespace

// Pairs each caption with the x it must stop before: the next control's left edge, with a 4-pixel
// gap where one is given, or the column's end. It reads positions of controls that buildControls
// creates, so it can only run after buildControls.
void Tc_form_main::fitCaptions() {
    // Two pixels left of the vertical separator placed at x 174, so left-column captions never
    // touch it.
    constexpr int kLeftColumnEnd = 172;  // the separator between the columns
    // Example: Label5 must end before 100 - 4 = 96, where the mixer combo starts. Label3 and
    // Label4 are bounded by the meters at 92, but being right-aligned they grow leftwards and
    // ignore the limit.
    const std::pair<QWidget*, int> captions[] = {
        {Label5, c_comboBox_mixerIndex->x() - 4}, {c_label_out, kLeftColumnEnd},
        {c_checkBox_outMute, kLeftColumnEnd},     {c_label_in, kClientWidth - 4},
        {c_checkBox_micForce, kClientWidth - 4},  {Label1, kClientWidth - 4},
        {c_checkBox_inMute, kClientWidth - 4},    {Label3, c_progressBar_left->x()},
        {Label4, c_progressBar_right->x()},       {c_button_recStart, c_button_recStop->x() - 4},
        {c_button_recStop, ImageMixer->x() - 4},  {Label2, kClientWidth},
    };
    for (const auto& [caption, limit] : captions) {
        fitCaption(caption, limit);
    }
}

// The picture lives in this static library: register it explicitly.
static void registerPictures() {
    // Must run before the QPixmap load of ":/mixer_dialog/image_mixer.xpm"; that is why
    // buildControls calls this first.
    Q_INIT_RESOURCE(mixer_dialog);
}

// Creates every control at its 96-dpi position with its texts, fonts and initial states, then the
// separators, actions and update timer. Captions keep their designed widths until fitCaptions
// runs.
void Tc_form_main::buildControls() {
    registerPictures();
    setObjectName("c_form_main");
    setWindowTitle("Audio Input select");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Fixed size: the absolute geometries below assume exactly this client area.
    setFixedSize(kClientWidth, kClientHeight);
    QFont font("MS Sans Serif");
    // A pixel size rather than a point size, so text keeps the metrics the fixed geometries were
    // laid out for, whatever the screen's dpi.
    font.setPixelSize(11);
    setFont(font);

    Label5 = label(this, "Label5", "Entrada:", {48, 16, 40, 13});
    c_comboBox_mixerIndex = place<QComboBox>(this, "c_comboBox_mixerIndex", {100, 12, 209, 21});

    c_label_out = label(this, "c_label_out", "Playback Line", {20, 56, 67, 13});
    c_trackBar_outMain = trackBar(this, "c_trackBar_outMain", 0, {12, 72, 145, 33});
    c_label_out->setBuddy(c_trackBar_outMain);
    c_comboBox_outConn = place<QComboBox>(this, "c_comboBox_outConn", {20, 132, 129, 21});
    c_trackBar_out = trackBar(this, "c_trackBar_out", 1, {13, 156, 141, 33});
    c_checkBox_outMute = checkBox(this, "c_checkBox_outMute", "&Muted", {20, 192, 109, 17});

    c_label_in = label(this, "c_label_in", "Recording Source Line", {204, 56, 109, 13});
    c_trackBar_inMain = trackBar(this, "c_trackBar_inMain", 2, {196, 72, 145, 33});
    c_label_in->setBuddy(c_trackBar_inMain);
    c_checkBox_micForce =
        checkBox(this, "c_checkBox_micForce", "Force to Microphone", {204, 119, 129, 17});
    Label1 = label(this, "Label1", "Dispositivo entrada", {208, 144, 90, 13});
    c_comboBox_inConn = place<QComboBox>(this, "c_comboBox_inConn", {204, 161, 129, 21});
    c_trackBar_in = trackBar(this, "c_trackBar_in", 3, {197, 191, 141, 33});
    c_checkBox_inMute = checkBox(this, "c_checkBox_inMute", "Mu&ted", {204, 227, 125, 17});
    // The recording line starts checked as muted; the playback mute box starts unchecked.
    c_checkBox_inMute->setChecked(true);

    Label3 = label(this, "Label3", "Left", {63, 267, 18, 13});
    // Right-aligned, so fitCaption grows these labels leftwards and keeps them against the meters.
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4 = label(this, "Label4", "Right", {58, 283, 25, 13});
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c_progressBar_left = meter(this, "c_progressBar_left", {92, 267, 177, 13});
    c_progressBar_right = meter(this, "c_progressBar_right", {92, 283, 177, 13});
    c_button_recStart = place<QPushButton>(this, "c_button_recStart", {92, 307, 75, 25});
    c_button_recStart->setText("Prue&ba");
    c_button_recStop = place<QPushButton>(this, "c_button_recStop", {192, 307, 75, 25});
    c_button_recStop->setText("&Parar");

    ImageMixer = place<ClickableImage>(this, "ImageMixer", {302, 260, 41, 49});
    ImageMixer->setPixmap(QPixmap(":/mixer_dialog/image_mixer.xpm"));
    ImageMixer->setAlignment(Qt::AlignCenter);
    ImageMixer->setToolTip("Control Mixer");
    ImageMixer->setCursor(Qt::PointingHandCursor);
    // The line break gives two centred lines in a 24-pixel-high box, using the 9-pixel font set
    // below.
    Label2 = label(this, "Label2", "Control \nMixer", {309, 311, 33, 24});
    Label2->setAlignment(Qt::AlignCenter);
    QFont small("Arial");
    small.setPixelSize(9);
    Label2->setFont(small);

    // Placed by geometry, not as a main-window status bar, across the bottom 19 pixels of the
    // client area.
    c_statusBar_main = place<QStatusBar>(this, "c_statusBar_main", {0, 357, 359, 19});
    c_statusBar_main->setSizeGripEnabled(false);
    QPalette statusColours = c_statusBar_main->palette();
    statusColours.setColor(QPalette::WindowText, kPaleYellow);
    c_statusBar_main->setPalette(statusColours);
    // The two labels are kept in statusPanels_ for text set elsewhere. The first has a fixed 100
    // pixels and stretch 0; the second has stretch 1.
    for (int panel = 0; panel < 2; ++panel) {
        statusPanels_[panel] = new QLabel(c_statusBar_main);
        // The last panel takes the rest of the bar, as messages are longer than 50 pixels.
        if (panel == 0) {
            statusPanels_[panel]->setFixedWidth(100);
        } else {
            statusPanels_[panel]->setMinimumWidth(50);
        }
        c_statusBar_main->addWidget(statusPanels_[panel], panel == 0 ? 0 : 1);
    }

    separator(this, QFrame::HLine, {0, 43, kClientWidth, 3});
    separator(this, QFrame::HLine, {0, 251, kClientWidth, 3});
    separator(this, QFrame::HLine, {0, 342, kClientWidth, 3});
    // Runs from y 52 down to 217 between the two columns, at the x that kLeftColumnEnd in
    // fitCaptions stays clear of.
    separator(this, QFrame::VLine, {174, 52, 3, 217 - 52});

    // Both actions are owned by the form. Stop starts disabled, since nothing is recording when
    // the dialog is built.
    a_record = new QAction("R&ecord", this);
    a_record->setObjectName("a_record");
    a_stop = new QAction("&Stop", this);
    a_stop->setObjectName("a_stop");
    a_stop->setEnabled(false);
    c_timer_update = new QTimer(this);
    c_timer_update->setObjectName("c_timer_update");
    c_timer_update->setInterval(kTimerIntervalMs);
}
