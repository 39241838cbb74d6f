// Every caption shows whole: in both windows, in the designed texts and in
// both languages, at the default font, each label's and button's text fits
// its width.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include "tests/app_captions/captions_fixture.h"

namespace {

// The width the text of a caption needs, mnemonic marks left out, the widest
// line of a multi-line text.
int textWidth(const QWidget& widget, const QString& text) {
    return QFontMetrics(widget.font())
        .boundingRect(QRect(0, 0, 10000, 10000), Qt::TextShowMnemonic, text)
        .width();
}

// The room a control leaves for its text.
int roomForText(QWidget& widget) {
    if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        return label->contentsRect().width();
    }
    if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    // Tool buttons: their own size hint holds the text and the margins.
    const int needed = widget.sizeHint().width();
    const int text = textWidth(widget, qobject_cast<QAbstractButton*>(&widget)->text());
    return widget.width() - (needed - text);
}

// "window/control: 'text' needs N pixels, has M" for every caption cut short.
QStringList clippedCaptions(const QString& window, QWidget& root) {
    QStringList clipped;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText) {
                continue;
            }
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            auto* tool = qobject_cast<QToolButton*>(button);
            const bool iconOnly = tool != nullptr && !tool->icon().isNull() &&
                                  tool->toolButtonStyle() == Qt::ToolButtonIconOnly;
            if (!iconOnly) {
                text = button->text();
            }
        }
        if (text.trimmed().isEmpty()) {
            continue;
        }
        const int needed = textWidth(*widget, text);
        const int room = roomForText(*widget);
        if (needed > room) {
            clipped << QStringLiteral("%1/%2: '%3' needs %4 pixels, has %5")
                           .arg(window, widget->objectName(), text)
                           .arg(needed)
                           .arg(room);
        }
    }
    return clipped;
}

class NoClippedCaption : public CaptionsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoClippedCaption, InEitherWindow) {
    // The language step runs again at every show, with the stored language.
    storeLanguage(GetParam());
    createWindows();
    window_->show();
    dialog_->show();
    QApplication::processEvents();
    const QStringList clipped = clippedCaptions(QStringLiteral("main"), *window_) +
                                clippedCaptions(QStringLiteral("recording source"), *dialog_);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();

    // The other language chosen while both windows show.
    const QString other = QString::fromLatin1(GetParam()) == QStringLiteral("uk")
                              ? QStringLiteral("es")
                              : QStringLiteral("uk");
    captions::applyLanguage(other, *window_, dialog_.get());
    QApplication::processEvents();
    const QStringList afterChange = clippedCaptions(QStringLiteral("main"), *window_) +
                                    clippedCaptions(QStringLiteral("recording source"), *dialog_);
    EXPECT_TRUE(afterChange.isEmpty()) << afterChange.join(QLatin1Char('\n')).toStdString();
    dialog_->hide();
}

// "": a first start, with no language stored.
INSTANTIATE_TEST_SUITE_P(Captions, NoClippedCaption, ::testing::Values("", "es", "uk"));

}  // namespace
