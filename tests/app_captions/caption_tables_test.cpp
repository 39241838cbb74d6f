/*
 * Checks the static caption tables that captions::captionRows and captions::bannerLines return for
 * a language code. The Spanish ("es") and English ("uk") tables must name the same windows,
 * controls and properties in the same order, with a different text on every row. Sampled texts
 * must keep their accents, ampersand mnemonic marks, minus signs and decimal commas exactly as
 * written. The recording source rows must be exactly that dialog's controls, and any other code
 * yields empty tables. rowFor is the lookup the per-text cases share.
 */
#include <gtest/gtest.h>

#include "app/captions/caption_tables.h"
#include "app/main_window/product_links.h"

namespace {

using captions::CaptionProperty;
using captions::CaptionRow;
using captions::CaptionWindow;

// Linear search for the first row whose control name and property both match. Returns nullptr when
// none does. The pointer points into rows, so it is only good while that vector lives.
const CaptionRow* rowFor(const std::vector<CaptionRow>& rows, const char* control,
                         CaptionProperty property) {
    for (const CaptionRow& row : rows) {
        if (row.control == QLatin1String(control) && row.property == property) {
            return &row;
        }
    }
    return nullptr;
}

TEST(CaptionTables, BothLanguagesSetTheSameControlsInTheSameOrder) {
    // English is keyed as "uk"; "en" is an unknown code, as the last test shows.
    const auto spanish = captions::captionRows(u"es");
    const auto english = captions::captionRows(u"uk");
    // The 40 rows of the windows, the heard delay's two, the nudges' ten and
    // the ten of tap to sync, presets and glide.
    ASSERT_EQ(spanish.size(), 62u);
    // The sizes must match before the loop, so that english[i] stays in range; ASSERT ends the
    // test here if they differ.
    ASSERT_EQ(english.size(), spanish.size());
    for (std::size_t i = 0; i < spanish.size(); ++i) {
        EXPECT_EQ(spanish[i].window, english[i].window) << i;
        EXPECT_EQ(spanish[i].control, english[i].control) << i;
        EXPECT_EQ(spanish[i].property, english[i].property) << i;
        // Every row must be translated: a text left the same in both languages fails, and the
        // failure is reported by control name.
        EXPECT_NE(spanish[i].text, english[i].text) << spanish[i].control.toStdString();
    }
    // Pinning the first and last controls fixes both ends of the shared order.
    EXPECT_EQ(spanish.front().control, QStringLiteral("PdfManual"));
    EXPECT_EQ(spanish.back().control, QStringLiteral("ImageMixer"));
}

TEST(CaptionTables, TextsKeepTheirAccentsAmpersandsAndBlanks) {
    struct Case {
        const char16_t* code;
        const char* control;
        CaptionProperty property;
        QString text;
    };
    // U+2212 is the minus sign, not a hyphen. Spanish texts use the decimal comma and English ones
    // the point (0,01 against 0.01), and the ampersands must stay in place for the mnemonics.
    const Case cases[] = {
        {u"es", "c_sb_waveInStop", CaptionProperty::hint, QStringLiteral("Parar grabación")},
        {u"es", "Currencys", CaptionProperty::hint,
         QStringLiteral("Ajuste a milesima. 0,1 - 600s")},
        {u"uk", "Currencys", CaptionProperty::hint, QStringLiteral("Adjuste delay 0,1 - 600s")},
        {u"es", "Maximizar1", CaptionProperty::caption, QStringLiteral("M&aximizar")},
        {u"es", "SpeedNudgeDown001", CaptionProperty::caption, QStringLiteral("\u22120,01")},
        {u"uk", "SpeedNudgeDown001", CaptionProperty::caption, QStringLiteral("\u22120.01")},
        {u"es", "SpeedNudgeUp01", CaptionProperty::hint,
         QStringLiteral("Retardo +0,1 s (Alt+\u2192)")},
        {u"uk", "SpeedNudgeDown1", CaptionProperty::hint,
         QStringLiteral("Delay \u22121 s (Alt+\u2193)")},
        {u"uk", "c_button_recStart", CaptionProperty::caption, QStringLiteral("Te&st")},
        {u"uk", "c_sb_waveInStart", CaptionProperty::hint, QStringLiteral("Go to start/delay")},
        {u"es", "c_form_main", CaptionProperty::caption,
         QStringLiteral("Seleccionar Entrada de Audio")},
        {u"uk", "c_form_main", CaptionProperty::caption, QStringLiteral("Audio Input select")},
    };
    // The table is fetched again for each case's code; ASSERT_NE stops the case before a null row
    // could be read.
    for (const Case& c : cases) {
        const auto rows = captions::captionRows(c.code);
        const CaptionRow* row = rowFor(rows, c.control, c.property);
        ASSERT_NE(row, nullptr) << c.control;
        EXPECT_EQ(row->text, c.text) << c.control;
    }
}

// A row must belong to CaptionWindow::recordingSource exactly when its control is the dialog's
// form or one of the twelve listed controls. This catches a dialog control filed under the main
// window, and the reverse.
TEST(CaptionTables, RecordingSourceRowsAreTheDialogsOwn) {
    for (const CaptionRow& row : captions::captionRows(u"es")) {
        const bool dialogControl =
            row.control == captions::recordingSourceFormName() ||
            QStringList{"Label5", "c_label_out",       "c_label_in",         "c_checkBox_micForce",
                        "Label1", "c_checkBox_inMute", "c_checkBox_outMute", "Label3",
                        "Label4", "c_button_recStart", "c_button_recStop",   "ImageMixer"}
                .contains(row.control);
        EXPECT_EQ(row.window == CaptionWindow::recordingSource, dialogControl)
            << row.control.toStdString();
    }
}

TEST(CaptionTables, BannerLinesInBothLanguages) {
    const QStringList spanish = captions::bannerLines(u"es");
    const QStringList english = captions::bannerLines(u"uk");
    ASSERT_EQ(spanish.size(), 8);
    ASSERT_EQ(english.size(), 8);
    EXPECT_EQ(spanish[0], QStringLiteral("¡ Vive el fútbol en su momento !"));
    EXPECT_EQ(spanish[1], product_links::kBaseUrl);
    EXPECT_EQ(spanish[4], QStringLiteral("una transmisión deportiva por la radio y al"));
    EXPECT_EQ(english[0], product_links::kBaseUrl);
    EXPECT_EQ(english[1], QStringLiteral("¿Would you like to listen Your Favorite Radio "));
    EXPECT_EQ(english[3], QStringLiteral("Now, with \"Quillanvero\""));
    EXPECT_EQ(english[5],
              QStringLiteral("what you´re watching. (Soccer, Basquetball, F1... etc..)"));
}

// Codes match exactly: an empty code, "en", upper-case "ES", a trailing space and "fr" all give no
// rows and no banner lines.
TEST(CaptionTables, UnknownCodesHaveNoTexts) {
    for (const char16_t* code : {u"", u"en", u"ES", u"es ", u"fr"}) {
        EXPECT_TRUE(captions::captionRows(code).empty());
        EXPECT_TRUE(captions::bannerLines(code).isEmpty());
    }
}

}  // namespace
