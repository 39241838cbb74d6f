/*
 * Holds the Spanish and English texts for both windows and turns them, for a language code, into
 * caption rows, banner lines and device-lost messages. languageOf maps the code to a language, and
 * every public function returns an empty result for a code it does not know. captionRows expands
 * the static table in its own order and swaps a null control for the dialog's object name, so that
 * row sets the dialog's title. bannerLines swaps the null banner line for the product base URL.
 * The static_asserts tie both banner arrays to kBannerLineCount.
 */
#include "app/captions/caption_tables.h"

#include "app/main_window/product_links.h"

namespace captions {
namespace {

// One table row holding both languages; captionRows picks one of the two texts and turns the
// control name into a QString.
struct TableEntry {
    CaptionWindow window;
    const char* control;  // null: the recording-source dialog itself
    CaptionProperty property;
    const char16_t* spanish;
    const char16_t* english;
};

// Short aliases keep each table row on one line: M and R choose the window, C and H the property.
constexpr auto M = CaptionWindow::main;
constexpr auto R = CaptionWindow::recordingSource;
constexpr auto C = CaptionProperty::caption;
constexpr auto H = CaptionProperty::hint;

// Order matters only in that it is the order the texts are set.
constexpr TableEntry kTable[] = {
    {M, "PdfManual", H, u"Manual de instrucciones", u"Manual of instructions"},
    {M, "TrackOpaciti", H, u"% Opacidad", u"% Opacity"},
    {M, "SpeedMin", H, u"Minimizar en barra de tareas", u"Minimize on task bar"},
    {M, "LoadBtn", C, u"&Cargar Skin", u"&Load Skin"},
    {M, "LoadBtn", H, u"Cambiar caratula (skin)", u"Change skin"},
    {M, "LalbelRep", C, u"Reproducir", u"Play"},
    {M, "Labelsave", C, u"Grabar", u"Save"},
    {M, "Labelret", C, u"Retardo", u"Delay"},
    {M, "LabelHeard", C, u"O\u00eddo", u"Heard"},
    {M, "heardDelay", H, u"Retardo que se oye, medido", u"Delay heard, measured"},
    {M, "tracksegons", H, u"Ajustar retraso deseado", u"Adjust time delay"},
    {M, "Maximizar1", C, u"M&aximizar", u"M&aximize"},
    {M, "Minimizar1", C, u"&Minimizar", u"&Minimize"},
    {M, "LoadSkin1", C, u"&Cargar Skin", u"&Load Skin"},
    {M, "DefaultSkin1", C, u"&Skin por defecto", u"&Skin default"},
    {M, "Intensity1", C, u"&Opaco 50%", u"&Opacity 50%"},
    {M, "Idioma1", C, u"&Idioma", u"&Language"},
    {M, "Sortir1", C, u"&Salir", u"&Exit"},
    {M, "Speedlang", C, u"Idioma", u"Language"},
    {M, "Speedlang", H, u"Cambiar idioma", u"Change Language"},
    {M, "c_sb_waveOutStart", H, u"Reproducir playback", u"Play playback"},
    {M, "c_sb_waveOutStop", H, u"Parar playback", u"Stop playback"},
    {M, "c_comboBox_playbackDevice", H, u"Seleccionar dispositivo de salida",
     u"Select output device"},
    {M, "c_comboBox_recordingDevice", H, u"Seleccionar dispositivo de entrada",
     u"Select input device"},
    {M, "c_sb_waveInStart", H, u"Empezar a grabar", u"Go to start/delay"},
    {M, "c_sb_waveInStop", H, u"Parar grabación", u"Stop delay"},
    {M, "c_checkBox_loop2Playback", C, u"Grabar y reproducir &directamente",
     u"Save and play &directly"},
    {M, "c_checkBox_saveIn2File", C, u"&Grabar en Fichero *.wav", u"&Save to file *.wav"},
    {M, "Currencys", H, u"Ajuste a milesima. 0,1 - 600s", u"Adjuste delay 0,1 - 600s"},
    // The delay's nudges, live while recording; each hint names its key. The
    // whole seconds' captions ("+1", "\u22121") are the same in both languages.
    {M, "SpeedNudgeUp001", C, u"+0,01", u"+0.01"},
    {M, "SpeedNudgeUp001", H, u"Retardo +0,01 s (Alt+May\u00fas+\u2192)",
     u"Delay +0.01 s (Alt+Shift+\u2192)"},
    {M, "SpeedNudgeUp01", C, u"+0,1", u"+0.1"},
    {M, "SpeedNudgeUp01", H, u"Retardo +0,1 s (Alt+\u2192)", u"Delay +0.1 s (Alt+\u2192)"},
    {M, "SpeedNudgeUp1", H, u"Retardo +1 s (Alt+\u2191)", u"Delay +1 s (Alt+\u2191)"},
    {M, "SpeedNudgeDown001", C, u"\u22120,01", u"\u22120.01"},
    {M, "SpeedNudgeDown001", H, u"Retardo \u22120,01 s (Alt+May\u00fas+\u2190)",
     u"Delay \u22120.01 s (Alt+Shift+\u2190)"},
    {M, "SpeedNudgeDown01", C, u"\u22120,1", u"\u22120.1"},
    {M, "SpeedNudgeDown01", H, u"Retardo \u22120,1 s (Alt+\u2190)",
     u"Delay \u22120.1 s (Alt+\u2190)"},
    {M, "SpeedNudgeDown1", H, u"Retardo \u22121 s (Alt+\u2193)", u"Delay \u22121 s (Alt+\u2193)"},
    // Tap to sync, the presets and the way to a new delay.
    {M, "SpeedTapHeard", C, u"Lo oigo", u"Heard"},
    {M, "SpeedTapHeard", H, u"Pulse al o\u00edr un momento en la radio (F7); Esc anula",
     u"Press when you hear a moment on the radio (F7); Esc cancels"},
    {M, "SpeedTapSeen", C, u"Lo veo", u"Seen"},
    {M, "SpeedTapSeen", H, u"Pulse al ver ese momento en la tele (F8)",
     u"Press when you see that moment on TV (F8)"},
    {M, "presetList", H, u"Retardos guardados: el elegido se aplica en directo",
     u"Saved delays: the one chosen applies at once"},
    {M, "SpeedPresetSave", H, u"Guardar el retardo actual como preset",
     u"Save the current delay as a preset"},
    {M, "SpeedPresetRename", H, u"Renombrar el preset", u"Rename the preset"},
    {M, "SpeedPresetDelete", H, u"Borrar el preset", u"Delete the preset"},
    {M, "c_checkBox_glide", C, u"&Deslizar", u"&Glide"},
    {M, "c_checkBox_glide", H,
     u"Llegar al nuevo retardo acelerando o frenando (hasta 8 %, sin cambiar el tono)",
     u"Reach a new delay by playing faster or slower (up to 8 %, pitch kept)"},
    {R, nullptr, C, u"Seleccionar Entrada de Audio", u"Audio Input select"},
    {R, "Label5", C, u"Entrada", u"Input"},
    {R, "c_label_out", C, u"Linea de playback", u"Playback Line"},
    {R, "c_label_in", C, u"Linea de entrada", u"Recording Source Line"},
    {R, "c_checkBox_micForce", C, u"Forzar a microfono", u"Force to Microphone"},
    {R, "Label1", C, u"Dispositivo de entrada", u"Input device"},
    {R, "c_checkBox_inMute", C, u"&Enmudecer", u"&Muted"},
    {R, "c_checkBox_outMute", C, u"&Enmudecer", u"&Muted"},
    {R, "Label3", C, u"Izquierda", u"Left"},
    {R, "Label4", C, u"Derecha", u"Right"},
    {R, "c_button_recStart", C, u"Prue&ba", u"Te&st"},
    {R, "c_button_recStop", C, u"&Parar", u"&Stop"},
    {R, "ImageMixer", H, u"Abrir Mezclador (xp)", u"Open mixer (xp)"},
};

// Eight lines in display order; bannerLines fills the null entry at index 1 with
// product_links::kBaseUrl.
constexpr const char16_t* kSpanishBanner[] = {
    u"¡ Vive el fútbol en su momento !",
    nullptr,  // the web address
    u"Quillanvero Software ha sido concebido para",
    u"solucionar el avance de la voz al escuchar",
    u"una transmisión deportiva por la radio y al",
    u"mismo tiempo contemplarla por televisión.",
    u"Quillanvero realiza un retardo de la voz",
    u"para sincronizarla con la imagen televisiva.",
};

// The same length as the Spanish banner, but the address comes first, at index 0.
constexpr const char16_t* kEnglishBanner[] = {
    nullptr,  // the web address
    u"¿Would you like to listen Your Favorite Radio ",
    u"Broadcasters Call Games In Sync With Your TV?",
    u"Now, with \"Quillanvero\"",
    u"you can delay the radio audio to exactly match",
    u"what you´re watching. (Soccer, Basquetball, F1... etc..)",
    u"We have three products some for hardware",
    u"and other one for software.",
};

// A banner array of any other length fails to build, so bannerLines returns either eight lines or
// none.
static_assert(std::size(kSpanishBanner) == kBannerLineCount);
static_assert(std::size(kEnglishBanner) == kBannerLineCount);

// none stands for any code that is neither kSpanish nor kEnglish.
enum class Language { none, spanish, english };

// The comparison is exact and case-sensitive: "es" gives spanish, "uk" gives english, and "ES" or
// "en" give none.
Language languageOf(QStringView code) {
    if (code == QStringView(kSpanish)) {
        return Language::spanish;
    }
    if (code == QStringView(kEnglish)) {
        return Language::english;
    }
    return Language::none;
}

}  // namespace

// This must equal the dialog's object name, because applyCaptionRow sets a window's title only
// when a row names that window itself.
QString recordingSourceFormName() {
    return QStringLiteral("c_form_main");
}

std::vector<CaptionRow> captionRows(QStringView code) {
    const Language language = languageOf(code);
    std::vector<CaptionRow> rows;
    // An unknown code returns before reserving, so the caller gets an empty vector and applies
    // nothing.
    if (language == Language::none) {
        return rows;
    }
    // Each table entry yields exactly one row, so the final size is known before the loop.
    rows.reserve(std::size(kTable));
    for (const TableEntry& entry : kTable) {
        // A null control in the table stands for the dialog itself, so its row gets "c_form_main"
        // and sets the dialog's title.
        const QString control = entry.control != nullptr ? QString::fromLatin1(entry.control)
                                                         : recordingSourceFormName();
        // Every entry in the table carries both texts, so the chosen pointer is a null-terminated
        // UTF-16 string for fromUtf16.
        const char16_t* text = language == Language::spanish ? entry.spanish : entry.english;
        // The braces follow CaptionRow's field order: window, control, property, text.
        rows.push_back({entry.window, control, entry.property, QString::fromUtf16(text)});
    }
    return rows;
}

DeviceLostTexts deviceLostTexts(QStringView code) {
    // Each text keeps a %1 placeholder for the device's own reason.
    switch (languageOf(code)) {
        case Language::spanish:
            return {QStringLiteral("Dispositivo de grabaci\u00f3n perdido: %1"),
                    QStringLiteral("Dispositivo de reproducci\u00f3n perdido: %1")};
        case Language::english:
            return {QStringLiteral("Recording device lost: %1"),
                    QStringLiteral("Playback device lost: %1")};
        default:
            // Both strings are empty for an unknown code. applyLanguage never gets here with such
            // a code, because it returns first when there are no rows.
            return {};
    }
}

QStringList bannerLines(QStringView code) {
    const Language language = languageOf(code);
    if (language == Language::none) {
        return {};
    }
    QStringList lines;
    for (const char16_t* line : language == Language::spanish ? kSpanishBanner : kEnglishBanner) {
        lines.push_back(line != nullptr ? QString::fromUtf16(line) : product_links::kBaseUrl);
    }
    return lines;
}

}  // namespace captions
