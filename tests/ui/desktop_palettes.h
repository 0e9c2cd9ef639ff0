// The colours of common Linux desktop themes, as Qt receives them: the light palette the
// program designs for and dark ones from GNOME, qt6ct and KDE.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <array>

namespace zcod::test {

struct ThemeColours {
    const char* name;
    QRgb window;
    QRgb windowText;
    QRgb button;
    QRgb buttonText;
    QRgb base;
    QRgb text;
    QRgb highlight;
    QRgb highlightedText;
};

// Published theme colours: GTK 3 Adwaita-dark (theme_bg/fg, base, selected bg/fg), qt6ct's
// "darker" colour scheme and KDE Plasma's Breeze Dark (Window, Button, View, Selection).
inline constexpr std::array<ThemeColours, 3> kDarkThemes{{
    {"Adwaita-dark", 0xff353535, 0xffeeeeec, 0xff353535, 0xffeeeeec, 0xff2d2d2d, 0xffeeeeec,
     0xff15539e, 0xffffffff},
    {"qt6ct darker", 0xff222020, 0xffffffff, 0xff424245, 0xffffffff, 0xff3d3d3d, 0xffffffff,
     0xff12608a, 0xfff9f9f9},
    {"Breeze Dark", 0xff202326, 0xfffcfcfc, 0xff292c30, 0xfffcfcfc, 0xff141618, 0xfffcfcfc,
     0xff3daee9, 0xfffcfcfc},
}};

// A dark theme as a full palette: the theme's colours, the bevel shades derived from its
// button colour as Qt's own palette constructor does.
inline QPalette paletteOf(const ThemeColours& theme) {
    QPalette palette(QColor(theme.windowText), QColor(theme.button),
                     QColor(theme.button).lighter(150), QColor(theme.button).darker(200),
                     QColor(theme.button).darker(150), QColor(theme.text), QColor(theme.text),
                     QColor(theme.base), QColor(theme.window));
    palette.setColor(QPalette::ButtonText, QColor(theme.buttonText));
    palette.setColor(QPalette::Highlight, QColor(theme.highlight));
    palette.setColor(QPalette::HighlightedText, QColor(theme.highlightedText));
    return palette;
}

// The light palette: the Fusion style's own, which the windows are designed on.
inline QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

// "light" or one of the dark themes' names; false when there is none of that name.
inline bool paletteNamed(const QString& name, QPalette& palette) {
    if (name == QLatin1String("light")) {
        palette = lightPalette();
        return true;
    }
    for (const ThemeColours& theme : kDarkThemes) {
        if (name == QLatin1String(theme.name)) {
            palette = paletteOf(theme);
            return true;
        }
    }
    return false;
}

}  // namespace zcod::test
