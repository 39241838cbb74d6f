/*
 * Tests the main window's delay edit "Currencys" and its slider "tracksegons" through the
 * MainWindowTest fixture. Leaving the edit through CurrencysExit keeps the value between 0.05 and
 * 600 s to the millisecond, shows it with two decimals and " s." in the default locale, and sets
 * the slider's maximum and position. The other tests cover the decimal separator, reading typed
 * text, the full value shown while focused, and the slider writing the edit only while it holds
 * the focus.
 */
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTest>

#include "app/main_window/delay_edit.h"
#include "main_window_fixture.h"

namespace {

struct EditCase {
    const char* name;
    double typed;
    double value;       // kept to the millisecond
    const char* shown;  // in the C locale
    int sliderMax;
    int sliderValue;
};

// Lets googletest print a case as its name and typed value.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name << " (" << c.typed << ")";
}

class DelayEditRules : public MainWindowTest, public ::testing::WithParamInterface<EditCase> {};

// After the rules run, the focus must not have moved to the slider.
TEST_P(DelayEditRules, LeavingTheEditAppliesTheRules) {
    createWindow();
    auto* edit = child<DelayEdit>("Currencys");
    auto* slider = child<QSlider>("tracksegons");
    edit->setValue(GetParam().typed);
    window().CurrencysExit();
    EXPECT_DOUBLE_EQ(edit->value(), GetParam().value);
    EXPECT_EQ(edit->text(), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(slider->maximum(), GetParam().sliderMax);
    EXPECT_EQ(slider->value(), GetParam().sliderValue);
    EXPECT_FALSE(window().sliderFocused());
}

// Traced slider numbers: values up to 8.01 s give a maximum of 80, while 12.5 gives 125 and 600
// gives 6000. 12.5 sits at 125, 2.35 and 2.345 at 24, 2.999 at 31, 1.234 at 13, and 0.05 at 2.
const EditCase kEditCases[] = {
    {"Zero", 0, 0.05, "0.05 s.", 80, 2},
    {"AboveTheMaximum", 700, 600, "600.00 s.", 6000, 6000},
    {"HalfSeconds", 12.5, 12.5, "12.50 s.", 125, 125},
    {"EightSeconds", 8, 8, "8.00 s.", 80, 80},
    {"JustAboveEight", 8.01, 8.01, "8.01 s.", 80, 80},
    {"Hundredths", 2.35, 2.35, "2.35 s.", 80, 24},
    // The value keeps the thousandths; the edit shows two decimals.
    {"Thousandths", 2.345, 2.345, "2.35 s.", 80, 24},
    {"ThousandthsRoundingUp", 2.999, 2.999, "3.00 s.", 80, 31},
    {"BelowTheMinimum", 0.004, 0.05, "0.05 s.", 80, 2},
    {"BelowAMillisecond", 1.2344, 1.234, "1.23 s.", 80, 13},
};

INSTANTIATE_TEST_SUITE_P(Values, DelayEditRules, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the default locale for one scope and then always restores the C locale, which the other
// tests' expected texts are written in.
class LocaleScope {
  public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// In the Spanish locale the same 0.05 s shows as "0,05 s.", and the slider position does not
// change.
TEST_F(MainWindowTest, DelayEditUsesTheSystemDecimalSeparator) {
    const LocaleScope spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    createWindow();
    auto* edit = child<DelayEdit>("Currencys");
    edit->setValue(0);
    window().CurrencysExit();
    EXPECT_EQ(edit->text(), QStringLiteral("0,05 s."));
    EXPECT_EQ(child<QSlider>("tracksegons")->value(), 2);
}

// Skipped where the platform grants no active window or focus. The text is read as typed (12.5),
// and Enter formats it, sets the maximum to 125 and moves the focus to the slider.
TEST_F(MainWindowTest, TypedValueIsReadWhenTheEditLosesTheFocus) {
    createWindow();
    if (!showActive()) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* edit = child<DelayEdit>("Currencys");
    edit->setFocus();
    if (!edit->hasFocus()) {
        GTEST_SKIP() << "the platform gives no keyboard focus";
    }
    edit->setText(QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(edit->value(), 12.5);  // read as it stands while typing
    window().CurrencysKeyPress();           // Enter: the focus moves to the slider
    EXPECT_EQ(edit->text(), QStringLiteral("12.50 s."));
    EXPECT_EQ(child<QSlider>("tracksegons")->maximum(), 125);
    EXPECT_TRUE(window().sliderFocused());
}

// While focused, the edit shows the whole value, 2.345, so it can be typed over. Leaving without
// typing keeps the thousandths and shows 2.35 again.
TEST_F(MainWindowTest, FocusingAndLeavingTheEditKeepsTheThousandths) {
    createWindow();
    if (!showActive()) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* edit = child<DelayEdit>("Currencys");
    edit->setValue(2.345);
    window().CurrencysExit();
    edit->setFocus();
    if (!edit->hasFocus()) {
        GTEST_SKIP() << "the platform gives no keyboard focus";
    }
    EXPECT_EQ(edit->text(), QStringLiteral("2.345"));  // the whole value, for typing
    window().CurrencysKeyPress();                      // leaves without typing
    EXPECT_DOUBLE_EQ(edit->value(), 2.345);
    EXPECT_EQ(edit->text(), QStringLiteral("2.35 s."));
}

// The slider writes the edit only between tracksegonsEnter and tracksegonsExit; there, position 37
// becomes 3.70 s, one tenth of a second per step.
TEST_F(MainWindowTest, DraggingTheFocusedSliderWritesTheEdit) {
    createWindow();
    auto* edit = child<DelayEdit>("Currencys");
    auto* slider = child<QSlider>("tracksegons");
    slider->setValue(50);  // without the focus: the edit keeps its value
    EXPECT_EQ(edit->text(), QStringLiteral("0.05 s."));
    window().tracksegonsEnter();
    slider->setValue(37);
    EXPECT_EQ(edit->text(), QStringLiteral("3.70 s."));
    EXPECT_DOUBLE_EQ(edit->value(), 3.7);
    window().tracksegonsExit();
    slider->setValue(20);
    EXPECT_EQ(edit->text(), QStringLiteral("3.70 s."));
}

}  // namespace
