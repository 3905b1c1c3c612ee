// The two documents of the EULA tab, built from plain paragraphs so their text stays readable here.
#include "ui/EulaTexts.h"

#include <cstdio>

namespace zanvo {

namespace {

// The byte of code page 1251 for `unit`, or 0 when it has none above ASCII.
unsigned char Cp1251Byte(char16_t unit) {
    // The 64 letters from А to я stand in the same order in both codes, so a shift is enough: а,
    // U+0430, gives 0x20 + 0xC0 = 0xE0. Ё and ё lie outside that run and have their own cases.
    if (unit >= 0x0410 && unit <= 0x044F) return static_cast<unsigned char>(unit - 0x0410 + 0xC0);
    switch (unit) {
    case 0x0401:
        return 0xA8; // Ё
    case 0x0451:
        return 0xB8; // ё
    case 0x00AB:
        return 0xAB; // «
    case 0x00BB:
        return 0xBB; // »
    case 0x00A9:
        return 0xA9; // ©
    case 0x2013:
        return 0x96; // en dash
    case 0x2014:
        return 0x97; // em dash
    case 0x2116:
        return 0xB9; // №
    case 0x00A0:
        return 0xA0; // no-break space
    default:
        return 0;
    }
}

const char16_t* const kEnglishParagraphs[] = {
    u"All rights to the program belong to its author.",
    u"The program is free of charge. You may use it for any purpose, at home, at work or anywhere "
    u"else. Selling or reselling the program is forbidden.",
    u"Presets and configuration files are not part of the program.",
    u"Presets are made and shared under the GNU General Public License (GPL). Selling or reselling "
    u"presets is forbidden.",
    u"You use the program and the presets entirely at your own risk and on your own responsibility.",
    u"Neither the author of the program nor the author of any preset is liable for any damage or loss "
    u"that comes from using them.",
};

// Neighbouring literals without a comma form one paragraph, so a piece that continues needs its
// space at the end, and a lost comma would merge two paragraphs.
const char16_t* const kRussianParagraphs[] = {
    u"Все права на программу принадлежат её автору.",
    u"Программа бесплатна. Её можно использовать для любых целей: дома, на работе и в любой другой "
    u"обстановке. Продавать и перепродавать программу запрещено.",
    u"Пресеты и файлы настроек не входят в состав программы.",
    u"Пресеты создаются и распространяются на условиях лицензии GNU GPL. Продавать и перепродавать "
    u"пресеты запрещено.",
    u"Всю ответственность за использование программы и пресетов несёт пользователь.",
    u"Ни автор программы, ни автор пресета не несут ответственности за любой ущерб или потери, "
    u"возникшие в результате их использования.",
};

constexpr const char* kHeader = "{\\rtf1\\ansi\\ansicpg1251\\deff0"
                                "{\\fonttbl{\\f0\\fswiss\\fcharset204 Tahoma;}}"
                                "\\viewkind4\\uc1\\f0\\fs17\\sa120\n";

// \pard resets the paragraph settings, so the spacing is given again each time. The space after it
// ends the control word and is not shown; without it, a text starting with a digit would change
// the number.
void AppendParagraph(Bytes& rtf, const char16_t* text) {
    rtf += "\\pard\\sa120 ";
    rtf += RtfTextCp1251(text);
    rtf += "\\par\n";
}

} // namespace

Bytes RtfTextCp1251(const String& text) {
    Bytes out;
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\n') {
            out += "\\line ";
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else if (unsigned char byte = Cp1251Byte(unit)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\'%02x", byte);
            out += escaped;
        } else {
            // \uN takes a signed 16-bit number; the "?" is what readers without Unicode show.
            out += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?";
        }
    }
    return out;
}

Bytes EulaRtf(bool russian) {
    Bytes rtf = kHeader;
    if (russian) {
        rtf += "\\pard\\qc\\sa60\\b\\fs24 Zanvo Tints\\b0\\par\n";
        // \pard leaves character formatting alone, so the size of the title has to be set back
        // here.
        rtf += "\\pard\\qc\\sa60\\fs17 ";
        rtf += RtfTextCp1251(u"Часть семейства программ для работы с пресетами");
        rtf += "\\par\n\\pard\\qc\\sa240 ";
        rtf += RtfTextCp1251(u"Автор: команда Zanvo");
        rtf += "\\par\n";
        for (const char16_t* paragraph : kRussianParagraphs)
            AppendParagraph(rtf, paragraph);
    } else {
        rtf += "\\pard\\sa240\\b Terms of use\\b0\\par\n";
        for (const char16_t* paragraph : kEnglishParagraphs)
            AppendParagraph(rtf, paragraph);
    }
    rtf += "}";
    return rtf;
}

} // namespace zanvo
