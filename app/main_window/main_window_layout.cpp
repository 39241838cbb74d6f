// The window's controls: kinds, names, texts and places.
#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window/delay_edit.h"
#include "app/main_window/delay_nudges.h"
#include "app/main_window/delay_tools.h"
#include "app/main_window/main_window.h"
#include "app/main_window/pictures.h"
#include "app/main_window/product_links.h"

namespace {

// The top of the range meter() gives all four level bars, so a level equal to this value fills a
// bar completely.
constexpr int kMeterMaximum = 300;
// PanelWeb keeps this width whenever it shows; the other column takes the rest of the row through
// its stretch of 1.
constexpr int kPanelWebWidth = 185;
// The text colour of Panel1, the address line under the logo row.
const QColor kMaroon(0x80, 0x00, 0x00);
// The memory figure of a heap below 10 GB.
const QString kWidestMemoryText = QStringLiteral("Mem: 9,999,999 KB");
// A status panel's frame plus a skin's border and padding around its text.
constexpr int kPanelAllowance = 16;
// How long a tap's message stays: the second tap may take up to a minute.
constexpr int kTapStatusMs = 60000;

// Every named control in this file comes through here; the object name is read as Latin-1 and lets
// the other steps and the tests find the control with findChild.
template <typename Widget>
Widget* named(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);  // owned by its parent widget
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A named label with its text set at creation.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* created = named<QLabel>(parent, name);
    created->setText(text);
    return created;
}

// Only WindowText changes in the copied palette, so every other colour role still follows the
// window's palette; used for the Device and Format captions.
QLabel* greyLabel(QWidget* parent, const char* name, const QString& text) {
    QLabel* created = label(parent, name, text);
    QPalette palette = created->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    created->setPalette(palette);
    return created;
}

// An empty sunken label for a format text; the minimum width keeps the frame visible before any
// text arrives.
QLabel* sunkenText(QWidget* parent, const char* name) {
    QLabel* created = named<QLabel>(parent, name);
    created->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    created->setMinimumWidth(40);
    return created;
}

// With no hint the empty default clears the tooltip, so plain calls leave no stale hint.
QToolButton* button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = {}) {
    auto* created = named<QToolButton>(parent, name);
    created->setText(text);
    created->setToolTip(hint);
    created->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    return created;
}

// Text, icon, tooltip and enabled state come from the action and follow it afterwards, so changing
// the action changes every button bound to it.
QToolButton* actionButton(QWidget* parent, const char* name, QAction* action) {
    auto* created = named<QToolButton>(parent, name);
    created->setDefaultAction(action);
    created->setFocusPolicy(Qt::NoFocus);
    return created;
}

// The width a panel needs to show `text` whole; 0 for no text.
int widthFor(const QLabel& panel, const QString& text) {
    // For example, if the font measures the widest memory text at 110 pixels, the panel needs 110
    // + 16 = 126.
    return text.isEmpty() ? 0 : panel.fontMetrics().horizontalAdvance(text) + kPanelAllowance;
}

// Numbers are hidden so only the fill shows, and each bar starts empty.
QProgressBar* meter(QWidget* parent, const char* name, Qt::Orientation orientation) {
    auto* created = named<QProgressBar>(parent, name);
    created->setOrientation(orientation);
    created->setRange(0, kMeterMaximum);
    created->setValue(0);
    created->setTextVisible(false);
    return created;
}

// If the family is not installed, Qt substitutes the closest font it finds.
QFont fontOf(const QString& family, int points, bool bold = false) {
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

}  // namespace

// Must run before the groups are built, because actionButton binds these pointers; buildControls
// calls it first. Each action's hint also serves as its text.
void Tc_form_kp2DemoMain::buildActions() {
    const auto action = [this](const char* name, const QString& hint) {
        auto* created = new QAction(hint, this);
        created->setObjectName(QString::fromLatin1(name));
        created->setToolTip(hint);
        return created;
    };
    ac_openIn_ = action("ac_openIn", QStringLiteral("Start recording"));
    ac_closeIn_ = action("ac_closeIn", QStringLiteral("Stop recording"));
    ac_openOut_ = action("ac_openOut", QStringLiteral("Start playback"));
    ac_closeOut_ = action("ac_closeOut", QStringLiteral("Stop playback"));
    ac_chooseIn_ = action("ac_chooseIn", QStringLiteral("Choose recording format"));
    ac_chooseOut_ = action("ac_chooseOut", QStringLiteral("Choose playback format"));
    // Only the two recording actions get their icons here; the playback buttons stay hidden, and
    // ac_chooseIn receives its icon in buildRecordingGroup.
    ac_openIn_->setIcon(pictures::recordIcon());
    ac_closeIn_->setIcon(pictures::stopIcon());
}

// Menu_ serves both as the window's right-click menu and, in buildTrayIcon, as the tray's menu, so
// it must exist before the tray is built.
void Tc_form_kp2DemoMain::buildMenus() {
    const auto item = [this](QMenu* menu, const char* name, const QString& text) {
        auto* created = new QAction(text, this);  // a child of the window, found by name
        created->setObjectName(QString::fromLatin1(name));
        menu->addAction(created);
        return created;
    };
    Menu_ = new QMenu(this);
    Menu_->setObjectName(QStringLiteral("Menu"));
    Maximizar1_ = item(Menu_, "Maximizar1", QStringLiteral("M&aximizar"));
    // Hidden at creation, so a fresh menu offers minimising only.
    Maximizar1_->setVisible(false);
    Minimizar1_ = item(Menu_, "Minimizar1", QStringLiteral("&Minimizar"));
    QAction* loadSkin = item(Menu_, "LoadSkin1", QStringLiteral("&Load Skin"));
    QAction* defaultSkin = item(Menu_, "DefaultSkin1", QStringLiteral("&Default Skin"));
    Intensity1_ = item(Menu_, "Intensity1", QStringLiteral("&Opaco 50%"));
    QAction* language = item(Menu_, "Idioma1", QStringLiteral("&Idioma"));
    // The separator is also named, so it can be found like the items.
    Menu_->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction* exit = item(Menu_, "Sortir1", QStringLiteral("&Salir"));

    // Not a submenu of Menu_: it pops up from the delay edit's right-click, while Idioma1 runs
    // SpeedlangClick instead.
    MenuLanguage_ = new QMenu(this);
    MenuLanguage_->setObjectName(QStringLiteral("MenuLanguage"));
    QAction* spanish = item(MenuLanguage_, "Espaol1", QStringLiteral("E&spañol"));
    QAction* english = item(MenuLanguage_, "English1", QStringLiteral("&English"));

    connect(Maximizar1_, &QAction::triggered, this, &Tc_form_kp2DemoMain::Maximizar1Click);
    connect(Minimizar1_, &QAction::triggered, this, &Tc_form_kp2DemoMain::Minimizar1Click);
    connect(loadSkin, &QAction::triggered, this, &Tc_form_kp2DemoMain::LoadBtnClick);
    connect(defaultSkin, &QAction::triggered, this, &Tc_form_kp2DemoMain::DefaultSkin1Click);
    connect(Intensity1_, &QAction::triggered, this, &Tc_form_kp2DemoMain::Intensity1Click);
    connect(language, &QAction::triggered, this, &Tc_form_kp2DemoMain::SpeedlangClick);
    connect(exit, &QAction::triggered, this, &Tc_form_kp2DemoMain::Sortir1Click);
    connect(spanish, &QAction::triggered, this, &Tc_form_kp2DemoMain::Espaol1Click);
    connect(english, &QAction::triggered, this, &Tc_form_kp2DemoMain::English1Click);

    // With a custom policy Qt emits customContextMenuRequested in widget coordinates; mapToGlobal
    // turns them into screen coordinates for popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Menu_->popup(mapToGlobal(at)); });
}

// The parent must already have its layout; buildControls creates the rows before calling this.
// Adds a 65-pixel button row, then the address line below it.
void Tc_form_kp2DemoMain::buildLogoPanel(QWidget* parent) {
    auto* panel = named<QFrame>(parent, "Panellogo");
    panel->setFixedHeight(65);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);

    // Icon only: the empty caption leaves the logo picture alone on the button.
    QToolButton* logo = button(panel, "Speedlogo", {});
    logo->setIcon(QIcon(pictures::productLogo()));
    logo->setIconSize(QSize(225, 56));
    logo->setFixedSize(225, 56);
    logo->setAutoRaise(true);
    row->addWidget(logo);
    row->addStretch(1);

    QToolButton* manual = button(panel, "PdfManual", {}, QStringLiteral("Manual de instrucciones"));
    manual->setIcon(QIcon(pictures::manualPicture()));
    manual->setIconSize(QSize(35, 33));
    manual->setFixedSize(35, 33);
    manual->setAutoRaise(true);
    row->addWidget(manual);

    // Percent opacity from 20 to 100; the start value is set before the connect below, so building
    // the slider never runs TrackOpacitiChange.
    TrackOpaciti_ = named<QSlider>(panel, "TrackOpaciti");
    TrackOpaciti_->setOrientation(Qt::Horizontal);
    TrackOpaciti_->setRange(20, 100);
    TrackOpaciti_->setTickInterval(10);
    TrackOpaciti_->setTickPosition(QSlider::TicksBelow);
    TrackOpaciti_->setValue(20);
    TrackOpaciti_->setFixedWidth(70);
    TrackOpaciti_->setToolTip(QStringLiteral("% Opacidad"));
    row->addWidget(TrackOpaciti_);

    // This button and the menu's Load Skin item both run LoadBtnClick.
    auto* load = named<QPushButton>(panel, "LoadBtn");
    load->setText(QStringLiteral("&Load Skin"));
    load->setToolTip(QStringLiteral("Cambiar caratula (skin)"));
    row->addWidget(load);
    Speedlang_ = button(panel, "Speedlang", QStringLiteral("L&anguage"));
    row->addWidget(Speedlang_);
    // This button and the menu's Minimizar item both run Minimizar1Click.
    QToolButton* minimise =
        button(panel, "SpeedMin", {}, QStringLiteral("Minimizar en barra de tareas"));
    minimise->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    row->addWidget(minimise);

    connect(logo, &QToolButton::clicked, this, &Tc_form_kp2DemoMain::SpeedlogoClick);
    connect(manual, &QToolButton::clicked, this, &Tc_form_kp2DemoMain::PdfManualClick);
    connect(TrackOpaciti_, &QSlider::valueChanged, this, &Tc_form_kp2DemoMain::TrackOpacitiChange);
    connect(load, &QPushButton::clicked, this, &Tc_form_kp2DemoMain::LoadBtnClick);
    connect(Speedlang_, &QToolButton::clicked, this, &Tc_form_kp2DemoMain::SpeedlangClick);
    connect(minimise, &QToolButton::clicked, this, &Tc_form_kp2DemoMain::Minimizar1Click);
    parent->layout()->addWidget(panel);

    // The base address shows as plain label text, not as a link.
    Panel1_ = label(parent, "Panel1", product_links::kBaseUrl);
    Panel1_->setFixedHeight(24);
    Panel1_->setFont(fontOf(QStringLiteral("Arial"), 10, true));
    QPalette palette = Panel1_->palette();
    palette.setColor(QPalette::WindowText, kMaroon);
    Panel1_->setPalette(palette);
    parent->layout()->addWidget(Panel1_);
}

// A three-row grid: the bold title, then device and format rows whose second column takes the
// spare width.
void Tc_form_kp2DemoMain::buildPlaybackGroup(QWidget* parent) {
    auto* group = named<QGroupBox>(parent, "c_groupBox_top");
    group->setFixedHeight(84);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    QLabel* title = label(group, "LalbelRep", QStringLiteral("Reproducir"));
    // Bold in the window's own font, which buildControls sets before building any group.
    title->setFont(fontOf(font().family(), font().pointSize(), true));
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(greyLabel(group, "LabelOutDevice", QStringLiteral("Device")), 1, 0);
    c_comboBox_playbackDevice_ = named<QComboBox>(group, "c_comboBox_playbackDevice");
    c_comboBox_playbackDevice_->setToolTip(QStringLiteral("Seleccionar dispositivo de salida"));
    grid->addWidget(c_comboBox_playbackDevice_, 1, 1);
    grid->addWidget(greyLabel(group, "LabelOutFormat", QStringLiteral("Format")), 2, 0);
    c_staticText_outFormat_ = sunkenText(group, "c_staticText_outFormat");
    grid->addWidget(c_staticText_outFormat_, 2, 1);
    grid->setColumnStretch(1, 1);

    // Designed beyond the group's right edge, so never seen: kept hidden.
    for (QWidget* unseen :
         {static_cast<QWidget*>(actionButton(group, "c_sb_waveOutStart", ac_openOut_)),
          static_cast<QWidget*>(actionButton(group, "c_sb_waveOutStop", ac_closeOut_)),
          static_cast<QWidget*>(actionButton(group, "c_sb_waveOutChoose", ac_chooseOut_))}) {
        unseen->setVisible(false);
    }
    // These are kept outside the grid as well; a visible child outside the layout would be drawn
    // at the group's top-left corner, so each one is hidden.
    outMeters_ = {meter(group, "c_progressBar_outLeft", Qt::Horizontal),
                  meter(group, "c_progressBar_outRight", Qt::Horizontal)};
    for (QProgressBar* bar : outMeters_) {
        bar->setVisible(false);
    }
    // Adding the first item to the empty list moves the index from -1 to 0, so filling the list
    // already runs the handler.
    connect(c_comboBox_playbackDevice_, &QComboBox::currentIndexChanged, this,
            &Tc_form_kp2DemoMain::c_comboBox_playbackDeviceChange);
    parent->layout()->addWidget(group);
}

// A five-row grid: source, format, file, then the start/stop row, with the two input meters in
// columns 3 and 4 spanning rows 1 to 4.
void Tc_form_kp2DemoMain::buildRecordingGroup(QWidget* parent) {
    auto* group = named<QGroupBox>(parent, "c_groupBox_bottom");
    group->setMinimumHeight(144);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    QLabel* title = label(group, "Labelsave", QStringLiteral("Grabar"));
    title->setFont(fontOf(font().family(), font().pointSize(), true));
    grid->addWidget(title, 0, 0, 1, 3);

    grid->addWidget(greyLabel(group, "LabelInDevice", QStringLiteral("Device")), 1, 0);
    c_comboBox_recordingDevice_ = named<QComboBox>(group, "c_comboBox_recordingDevice");
    c_comboBox_recordingDevice_->setToolTip(QStringLiteral("Seleccionar dispositivo de entrada"));
    // With "Internet stream" chosen, the list gives room to the stream's address.
    c_comboBox_streamUrl_ = named<QComboBox>(group, "c_comboBox_streamUrl");
    // Typed addresses are not added to the list on Enter; the list comes only from fillStreamUrls.
    c_comboBox_streamUrl_->setEditable(true);
    c_comboBox_streamUrl_->setInsertPolicy(QComboBox::NoInsert);
    c_comboBox_streamUrl_->lineEdit()->setPlaceholderText(QStringLiteral("http://..."));
    c_comboBox_streamUrl_->setVisible(false);
    auto* source = new QHBoxLayout;
    source->setSpacing(4);
    // Stretches 1 and 2: while the address field shows, it gets about two thirds of the row; while
    // hidden, the device list takes it all.
    source->addWidget(c_comboBox_recordingDevice_, 1);
    source->addWidget(c_comboBox_streamUrl_, 2);
    grid->addLayout(source, 1, 1);
    QToolButton* sourceDialog = button(group, "SpeedButton1", QStringLiteral("..."),
                                       QStringLiteral("Seleccionar dispositivo entrada"));
    grid->addWidget(sourceDialog, 1, 2);

    grid->addWidget(greyLabel(group, "LabelInFormat", QStringLiteral("Format")), 2, 0);
    c_staticText_inFormat_ = sunkenText(group, "c_staticText_inFormat");
    grid->addWidget(c_staticText_inFormat_, 2, 1);
    // The icon goes on the action: the button takes it from there again whenever
    // the action changes (disabled while recording).
    ac_chooseIn_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Icon only, so the action's text remains a tooltip.
    QToolButton* chooseIn = actionButton(group, "c_sb_waveInChoose", ac_chooseIn_);
    chooseIn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    grid->addWidget(chooseIn, 2, 2);

    // Each keystroke runs c_edit_waveInFileChange through textChanged.
    c_edit_waveInFile_ = named<QLineEdit>(group, "c_edit_waveInFile");
    grid->addWidget(c_edit_waveInFile_, 3, 1);
    c_speedButton_inFileOpen_ = button(group, "c_speedButton_inFileOpen", QStringLiteral("..."),
                                       QStringLiteral("Seleccionar fichero grabación..."));
    grid->addWidget(c_speedButton_inFileOpen_, 3, 2);

    auto* controls = new QHBoxLayout;
    // Fixed sizes with 28-pixel icons keep the record and stop buttons large next to the check
    // boxes.
    QToolButton* start = actionButton(group, "c_sb_waveInStart", ac_openIn_);
    start->setFixedSize(44, 38);
    start->setIconSize(QSize(28, 28));
    QToolButton* stop = actionButton(group, "c_sb_waveInStop", ac_closeIn_);
    stop->setFixedSize(40, 38);
    stop->setIconSize(QSize(28, 28));
    controls->addWidget(start);
    controls->addWidget(stop);
    auto* options = new QVBoxLayout;
    c_checkBox_loop2Playback_ = named<QCheckBox>(group, "c_checkBox_loop2Playback");
    c_checkBox_loop2Playback_->setText(QStringLiteral("Grabar y reproducir &directamente"));
    // Checked before the toggled connection below exists, so this line does not set
    // session_.passThrough; the session keeps its own value until the user toggles the box.
    c_checkBox_loop2Playback_->setChecked(true);
    c_checkBox_saveIn2File_ = named<QCheckBox>(group, "c_checkBox_saveIn2File");
    c_checkBox_saveIn2File_->setText(QStringLiteral("&Grabar en Fichero *.Wav"));
    options->addWidget(c_checkBox_loop2Playback_);
    options->addWidget(c_checkBox_saveIn2File_);
    controls->addLayout(options, 1);
    grid->addLayout(controls, 4, 0, 1, 3);

    inMeters_ = {meter(group, "c_progressBar_inLeft", Qt::Vertical),
                 meter(group, "c_progressBar_inRight", Qt::Vertical)};
    for (int channel = 0; channel < 2; ++channel) {
        // The size_t casts only index the array; each meter is 12 pixels wide.
        inMeters_[size_t(channel)]->setFixedWidth(12);
        grid->addWidget(inMeters_[size_t(channel)], 1, 3 + channel, 4, 1);
    }
    grid->setColumnStretch(1, 1);

    connect(c_comboBox_recordingDevice_, &QComboBox::currentIndexChanged, this,
            &Tc_form_kp2DemoMain::c_comboBox_recordingDeviceChange);
    connect(sourceDialog, &QToolButton::clicked, this, &Tc_form_kp2DemoMain::SpeedButton1Click);
    connect(c_comboBox_streamUrl_, &QComboBox::currentTextChanged, this,
            &Tc_form_kp2DemoMain::c_comboBox_streamUrlChange);
    connect(c_edit_waveInFile_, &QLineEdit::textChanged, this,
            &Tc_form_kp2DemoMain::c_edit_waveInFileChange);
    connect(c_speedButton_inFileOpen_, &QToolButton::clicked, this,
            &Tc_form_kp2DemoMain::c_speedButton_inFileOpenClick);
    // toggled fires for both user clicks and programmatic setChecked calls.
    connect(c_checkBox_saveIn2File_, &QCheckBox::toggled, this,
            &Tc_form_kp2DemoMain::c_checkBox_saveIn2FileClick);
    // No named handler: the box writes straight into the session's flag.
    connect(c_checkBox_loop2Playback_, &QCheckBox::toggled, this,
            [this](bool on) { session_.passThrough = on; });
    parent->layout()->addWidget(group);
}

// One 53-pixel row: title, delay slider, a column with the countdown label, the edit and the heard
// delay, then the nudge buttons and the delay tools.
void Tc_form_kp2DemoMain::buildDelayPanel(QWidget* parent) {
    auto* panel = named<QFrame>(parent, "Panel2");
    panel->setFixedHeight(53);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 2, 8, 2);
    QLabel* title = label(panel, "Labelret", QStringLiteral("Retardo"));
    title->setFont(fontOf(font().family(), font().pointSize(), true));
    row->addWidget(title);

    // The window's eventFilter sees the slider's events before the slider does.
    tracksegons_ = named<QSlider>(panel, "tracksegons");
    tracksegons_->setOrientation(Qt::Horizontal);
    tracksegons_->setRange(1, 80);
    tracksegons_->setSingleStep(1);
    // Equals the minimum, and the valueChanged connection comes later, so tracksegonsChange does
    // not run during building.
    tracksegons_->setValue(1);
    tracksegons_->installEventFilter(this);
    row->addWidget(tracksegons_, 1);

    auto* countdown = new QVBoxLayout;
    countdown->setSpacing(1);
    Ldesseg_ = label(panel, "Ldesseg", QStringLiteral("..."));
    Ldesseg_->setFixedSize(60, 12);
    Ldesseg_->setAlignment(Qt::AlignCenter);
    Ldesseg_->setFont(fontOf(QStringLiteral("Arial"), 7));
    Ldesseg_->setAutoFillBackground(true);
    QPalette palette = Ldesseg_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::gray);
    Ldesseg_->setPalette(palette);
    Currencys_ = named<DelayEdit>(panel, "Currencys");
    Currencys_->setFixedSize(60, 21);
    // Its right-click opens MenuLanguage_ through the connection below.
    Currencys_->setContextMenuPolicy(Qt::CustomContextMenu);
    countdown->addWidget(Ldesseg_);
    countdown->addWidget(Currencys_);
    // The delay the listener hears, measured, beside the one set.
    auto* heard = new QHBoxLayout;
    heard->setSpacing(2);
    QLabel* heardTitle = label(panel, "LabelHeard", QStringLiteral("O\u00eddo"));
    heardTitle->setFont(fontOf(QStringLiteral("Arial"), 7));
    heardDelay_ = label(panel, "heardDelay", QStringLiteral("-"));
    heardDelay_->setFont(fontOf(QStringLiteral("Arial"), 7));
    // Sized for the widest expected reading in the label's own 7-point font; it must follow
    // setFont, because fontMetrics reads the current font.
    heardDelay_->setMinimumWidth(
        heardDelay_->fontMetrics().horizontalAdvance(QStringLiteral("600,000 s")));
    heard->addWidget(heardTitle);
    heard->addWidget(heardDelay_);
    countdown->addLayout(heard);
    row->addLayout(countdown);
    // Order sets the layout: the nudge buttons sit right of the edit column, and the delay tools
    // sit right of them.
    buildNudgeButtons(panel, *row);
    buildDelayTools(panel, *row);

    connect(tracksegons_, &QSlider::valueChanged, this, &Tc_form_kp2DemoMain::tracksegonsChange);
    connect(Currencys_, &DelayEdit::exited, this, &Tc_form_kp2DemoMain::CurrencysExit);
    connect(Currencys_, &DelayEdit::enterPressed, this, &Tc_form_kp2DemoMain::CurrencysKeyPress);
    connect(Currencys_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MenuLanguage_->popup(Currencys_->mapToGlobal(at)); });
    parent->layout()->addWidget(panel);
}

void Tc_form_kp2DemoMain::buildNudgeButtons(QWidget* panel, QBoxLayout& row) {
    // Two rows beside the edit: more delay above, less below. Captions and
    // hints (with the keys) come from the caption table.
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    int column = 0;
    // The row comes from the sign and the column from the running index modulo 3. For instance, if
    // the table lists three increases then three decreases, the top row uses columns 0, 1, 2 and
    // the bottom row uses 3%3=0, 4%3=1, 5%3=2.
    for (const DelayNudge& nudge : delayNudges()) {
        auto* button = named<QToolButton>(panel, nudge.button);
        // Sign then magnitude: a step of -0.5 gives the minus sign U+2212 followed by 0.5.
        button->setText((nudge.step > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
                        QString::number(std::abs(nudge.step)));
        button->setFont(fontOf(QStringLiteral("Arial"), 7));
        // As wide as the caption needs (the style's padding included).
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 1px; }"));
        button->setFixedHeight(16);
        button->setFocusPolicy(Qt::NoFocus);  // the focus stays where the user typed
        // Held down, the button keeps emitting clicked, and each emission nudges again.
        button->setAutoRepeat(true);
        // Copied so the lambda does not refer back into the table.
        const double step = nudge.step;
        connect(button, &QToolButton::clicked, this, [this, step] { nudgeDelay(step); });
        grid->addWidget(button, nudge.step > 0 ? 0 : 1, column % 3);
        ++column;
    }
    row.addLayout(grid);
}

// The hooks let DelayTools read and set the delay and the change mode without knowing the session.
// showStatus uses c_statusBar_main_, which buildStatusBar creates after this, so no hook may run
// before the build finishes.
void Tc_form_kp2DemoMain::buildDelayTools(QWidget* panel, QBoxLayout& row) {
    DelayTools::Hooks hooks;
    hooks.delay = [this] { return session_.delay(); };
    hooks.applyDelay = [this](double seconds) { applyDelay(seconds); };
    hooks.setChangeMode = [this](DelayChangeMode mode) { session_.setChangeMode(mode); };
    hooks.showStatus = [this](const QString& text) {
        c_statusBar_main_->showMessage(text, kTapStatusMs);
    };
    // A copy of the services' function; it may be empty if the services supply none.
    hooks.askName = services_.askPresetName;
    delayTools_ = new DelayTools(panel, std::move(hooks));  // owned by its parent widget
    row.addWidget(delayTools_);
    // The keys of the delay, whatever control has the focus: the nudges, F7
    // heard, F8 seen, Esc to cancel a first tap.
    new DelayNudgeKeys(  // owned by the window
        *this, [this](double step) { nudgeDelay(step); },
        [this](const QKeyEvent& key) {
            // Alt, Ctrl or Shift with the key leaves it unhandled, so those combinations reach the
            // other handlers; Meta is not checked.
            if (key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier)) {
                return false;
            }
            switch (key.key()) {
                case Qt::Key_F7:
                    delayTools_->tap(TapSync::Tap::heard);
                    return true;
                case Qt::Key_F8:
                    delayTools_->tap(TapSync::Tap::seen);
                    return true;
                case Qt::Key_Escape:
                    // The result reports whether a first tap was pending; false lets Esc continue
                    // to the other handlers.
                    return delayTools_->cancelTap();
                default:
                    return false;
            }
        });
}

// Four panels in a fixed-height bar without a size grip; the first three have fixed widths and the
// last one stretches.
void Tc_form_kp2DemoMain::buildStatusBar() {
    c_statusBar_main_ = new QStatusBar(this);
    c_statusBar_main_->setObjectName(QStringLiteral("c_statusBar_main"));
    c_statusBar_main_->setFixedHeight(19);
    c_statusBar_main_->setFont(fontOf(QStringLiteral("Tahoma"), 8));
    c_statusBar_main_->setSizeGripEnabled(false);
    struct PanelDesign {
        const char* name;
        int width;
        Qt::Alignment alignment;
        QString text;
        QString widest;  // the longest text the panel must show whole
    };
    // Exactly one design per entry of statusPanels_; the loop indexes these designs by that
    // array's size.
    const PanelDesign designs[] = {
        {"StatusMemory", 100, Qt::AlignLeft, QString(), kWidestMemoryText},
        {"StatusConnection", 150, Qt::AlignHCenter, QStringLiteral("Not connected"), QString()},
        {"StatusVersion", 50, Qt::AlignRight, QString(), QString()},
        {"StatusMaker", 320, Qt::AlignRight, QStringLiteral("Quillanvero Software, radio in step"),
         QString()},
    };
    for (size_t i = 0; i < statusPanels_.size(); ++i) {
        QLabel* panel = label(c_statusBar_main_, designs[i].name, designs[i].text);
        panel->setAlignment(designs[i].alignment | Qt::AlignVCenter);
        if (i + 1 < statusPanels_.size()) {
            // The larger of the designed width and the widest text: with a measured width of 126
            // the memory panel gets 126 rather than 100, while the version panel, with no widest
            // text, gets widthFor 0 and keeps 50.
            panel->setFixedWidth(std::max(designs[i].width, widthFor(*panel, designs[i].widest)));
        } else {
            panel->setMinimumWidth(0);  // the last panel takes what is left
        }
        // Stretch 0 for the fixed panels and 1 for the last one, which fills the rest of the bar.
        c_statusBar_main_->addWidget(panel, i + 1 < statusPanels_.size() ? 0 : 1);
        statusPanels_[i] = panel;
    }
    setStatusBar(c_statusBar_main_);
}

// tray_ stays null when no system tray exists, and callers of trayIcon() must handle that. This
// needs Menu_ from buildMenus.
void Tc_form_kp2DemoMain::buildTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    tray_ = new QSystemTrayIcon(pictures::programIcon(), this);
    tray_->setObjectName(QStringLiteral("JvTrayIcon1"));
    tray_->setContextMenu(Menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a double click restores the window; the tray itself shows the context menu
                // on a right-click.
                if (why == QSystemTrayIcon::DoubleClick) {
                    JvTrayIcon1DblClick();
                }
            });
}

// The order matters: actions before the menus and groups that use them, the groups before the
// status bar that the delay tools' hooks use, and the menus before the tray.
void Tc_form_kp2DemoMain::buildControls() {
    setObjectName(QStringLiteral("c_form_kp2DemoMain"));
    setWindowTitle(QStringLiteral("  Quillanvero Software v.1.0.10"));
    setWindowIcon(pictures::programIcon());
    // The title bar has close and system-menu buttons but no minimise or maximise buttons;
    // minimising goes through the menu and the SpeedMin button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont designed;
    // The first family in the list that is installed is used.
    designed.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")});
    designed.setPointSize(8);
    setFont(designed);

    buildActions();
    buildMenus();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Stretch 1 gives the controls column all width beyond PanelWeb's fixed width.
    PanelPlayRecord_ = named<QFrame>(client, "PanelPlayRecord");
    auto* rows = new QVBoxLayout(PanelPlayRecord_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    buildLogoPanel(PanelPlayRecord_);
    buildPlaybackGroup(PanelPlayRecord_);
    buildRecordingGroup(PanelPlayRecord_);
    buildDelayPanel(PanelPlayRecord_);
    columns->addWidget(PanelPlayRecord_, 1);

    // The advertising panel; its browser arrives with the advertising step.
    PanelWeb_ = named<QFrame>(client, "PanelWeb");
    PanelWeb_->setFixedWidth(kPanelWebWidth);
    PanelWeb_->setContentsMargins(5, 5, 5, 5);
    PanelWeb_->setVisible(false);
    columns->addWidget(PanelWeb_);
    setCentralWidget(client);

    buildStatusBar();
    buildTrayIcon();

    // The banner ticks every 200 ms from creation on; the advertising timer is only configured
    // here, single-shot at 1.5 s, and is neither connected nor started.
    Timer_banner_.setObjectName(QStringLiteral("Timer_banner"));
    Timer_banner_.setInterval(200);
    timerpublicitat_.setObjectName(QStringLiteral("timerpublicitat"));
    timerpublicitat_.setInterval(1500);
    timerpublicitat_.setSingleShot(true);
    connect(&Timer_banner_, &QTimer::timeout, this, &Tc_form_kp2DemoMain::Timer_bannerTimer);
    Timer_banner_.start();
}
