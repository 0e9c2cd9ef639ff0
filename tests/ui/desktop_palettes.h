// The palettes Qt really receives on common Linux desktops, read at run time from their own
// sources: qt6ct's colour scheme files, the styles installed as Qt plugins (adwaita-qt6's
// among them) and Qt's GTK 3 platform theme, which a child program reports.
#pragma once

#include <QHash>
#include <QList>
#include <QPalette>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace zcod::test {

struct DesktopPalette {
    QString name;  // e.g. "qt6ct dusk", "style Adwaita-Dark", "gtk3 Adwaita:dark"
    QPalette palette;
};

// The Fusion style's own palette, which the windows are designed on.
QPalette lightPalette();

// A qt6ct colour scheme file: active, inactive and disabled colours in QPalette's role order.
std::optional<QPalette> qt6ctPalette(const QString& file);

// Every colour scheme qt6ct ships (/usr/share/qt6ct/colors).
QList<DesktopPalette> qt6ctPalettes();

// The standard palette of every style Qt's plugins offer, Fusion's excepted.
QList<DesktopPalette> stylePalettes();

// The argument that makes a program built with runPaletteProbe() print its palette.
inline constexpr const char* kPaletteProbeArgument = "--print-palette";

// In main, before anything else: when the first argument is kPaletteProbeArgument, starts the
// application as the program's main does, prints the style's name, the application palette and
// the text colour of each coloured control of both windows ("About Label2 #0000ff") to standard
// output and returns true.
bool runPaletteProbe(int argc, char** argv);

struct ProbedPalette {
    QString styleName;
    QPalette palette;
    QHash<QString, QRgb> designColours;  // by "About Label2"
};

// What command (a program built with runPaletteProbe, or a wrapper and that program) reports
// when started with env and extra Qt arguments; nullopt when it fails.
std::optional<ProbedPalette> probePalette(const QStringList& command,
                                          const QProcessEnvironment& env,
                                          const QStringList& arguments = {});

// Qt's GTK 3 platform theme under GTK_THEME=Adwaita and Adwaita:dark, as the probe receives it
// on an X server of its own (GTK needs a display); a theme that does not load is left out.
QList<DesktopPalette> gtkPalettes(const QString& probe);

// "light", "qt6ct NAME" or "style NAME"; nullopt when there is none of that name.
std::optional<QPalette> paletteNamed(const QString& name);

}  // namespace zcod::test
