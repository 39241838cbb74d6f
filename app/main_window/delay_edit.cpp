/*
 * Line edit for a delay in seconds, holding value_ rounded to thousandths. While focused it shows
 * a bare number in the locale's format for typing; otherwise it shows two decimals plus a suffix.
 * Focus-in writes the bare number. Focus-out parses what was typed, stores it, redisplays it and
 * emits exited. value() reads the live text while the edit is focused. Return and Enter emit
 * enterPressed and are kept from the base edit.
 */
#include "app/main_window/delay_edit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <cmath>

namespace {

const QString kSuffix = QStringLiteral(" s.");

// Lets a display text still parse: "2,35 s." loses its trimmed suffix "s." and becomes "2,35".
QString strippedOfSuffix(QString text) {
    text = text.trimmed();
    if (text.endsWith(kSuffix.trimmed())) {
        text.chop(kSuffix.trimmed().size());
    }
    return text.trimmed();
}

}  // namespace

DelayEdit::DelayEdit(QWidget* parent) : QLineEdit(parent) {
    // Digits, one decimal separator (the system's) and a sign.
    const QString separator = QRegularExpression::escape(QLocale().decimalPoint());
    // Every part of the pattern is optional, so half-typed texts such as "", "-" or "3," are
    // accepted while typing.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[+-]?[0-9]*(%1[0-9]*)?").arg(separator)), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(0.0);
}

QString DelayEdit::numberText(double seconds) {
    // Two decimals, and the third one when it is not zero: leaving the edit
    // without typing must not round the value.
    const QLocale locale;
    // For 1.234, the hundredths value is 1.23 and the difference is 0.004, so three decimals give
    // "1.234". For 2.5, the difference is 0, so the text is "2.50".
    const double hundredths = std::round(seconds * 100.0) / 100.0;
    return locale.toString(seconds, 'f', std::fabs(seconds - hundredths) < 1e-9 ? 2 : 3);
}

QString DelayEdit::displayText(double seconds) {
    return QLocale().toString(seconds, 'f', 2) + kSuffix;
}

double DelayEdit::value() const {
    // While focused, the text wins over value_: text that is no number gives 0, not the stored
    // value.
    if (!hasFocus()) {
        return value_;
    }
    bool ok = false;
    const double typed = QLocale().toDouble(strippedOfSuffix(text()), &ok);
    return ok && std::isfinite(typed) ? typed : 0.0;
}

void DelayEdit::setValue(double seconds) {
    // Rounded to the millisecond: 1.2346 becomes 1.235.
    value_ = std::round(seconds * 1000.0) / 1000.0;
    setText(hasFocus() ? numberText(value_) : displayText(value_));
}

void DelayEdit::focusInEvent(QFocusEvent* event) {
    setText(numberText(value_));
    QLineEdit::focusInEvent(event);
}

void DelayEdit::focusOutEvent(QFocusEvent* event) {
    // The typed number becomes the value before the rules see it.
    bool ok = false;
    const double typed = QLocale().toDouble(strippedOfSuffix(text()), &ok);
    // value_ is set before exited is emitted, so listeners reading value() see the typed number.
    // Text that is no number, or not finite, becomes 0.
    value_ = ok && std::isfinite(typed) ? std::round(typed * 1000.0) / 1000.0 : 0.0;
    QLineEdit::focusOutEvent(event);
    setText(displayText(value_));
    emit exited();
}

void DelayEdit::keyPressEvent(QKeyEvent* event) {
    // Return and Enter never reach the base edit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
