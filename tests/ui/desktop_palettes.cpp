/*
 * Collects the palettes Qt gets on Linux desktops, either read in this process or reported by a
 * child. Scheme files and style plugins are loaded directly, while the GTK theme's palette comes
 * from a probe program started under a changed environment. Both ends of that exchange are here:
 * runPaletteProbe() writes a plain text report and probePalette() parses it by line position, so
 * their formats must change together. setGroup() turns colour lists from either source into a
 * palette, and a source that cannot be read yields nullopt or is left out of the list.
 */
#include "desktop_palettes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <array>
#include <cstdio>
#include <memory>

#include "ui/about.h"
#include "ui/about_layout.h"
#include "ui/accessibility.h"
#include "ui/config_form.h"
#include "ui/config_form_layout.h"
#include "ui/look_and_feel.h"
#include "ui/string_conversion.h"

namespace zcod::test {
namespace {

// The order is shared: the report's palette lines and the keys in qt6ctPalette() are matched to
// these groups by index.
constexpr std::array kGroups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};
constexpr auto kQt6ctColours = "/usr/share/qt6ct/colors";

// One line per group: the colours of every role in role order, as #aarrggbb.
QString toText(const QPalette& palette) {
    QString text;
    for (const QPalette::ColorGroup group : kGroups) {
        QStringList colours;
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // HexArgb keeps the alpha, which name() alone would drop, so translucent colours
            // survive the trip through text.
            colours << palette.color(group, QPalette::ColorRole(role)).name(QColor::HexArgb);
        }
        text += colours.join(u' ') + u'\n';
    }
    return text;
}

// Colours are matched to roles by position. False can leave the group half changed, so callers
// throw the palette away.
bool setGroup(QPalette& palette, QPalette::ColorGroup group, const QStringList& colours) {
    // A list may stop just before PlaceholderText; roles it does not reach keep the colour the
    // palette already had.
    if (colours.size() < QPalette::PlaceholderText) return false;
    // Entries beyond the roles this Qt knows are ignored.
    for (int role = 0;
         role < std::min(static_cast<int>(colours.size()), int{QPalette::NColorRoles}); ++role) {
        const QColor colour = QColor::fromString(colours[role].trimmed());
        if (!colour.isValid()) return false;
        palette.setColor(group, QPalette::ColorRole(role), colour);
    }
    return true;
}

}  // namespace

QPalette lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

std::optional<QPalette> qt6ctPalette(const QString& file) {
    const QSettings scheme(file, QSettings::IniFormat);
    // Starts from a default palette, which supplies the roles a short list leaves out.
    QPalette palette;
    const std::array keys{"ColorScheme/active_colors", "ColorScheme/inactive_colors",
                          "ColorScheme/disabled_colors"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // QSettings splits an unquoted comma-separated value into a list. A missing file or key
        // gives an empty list, which setGroup() refuses.
        if (!setGroup(palette, kGroups.at(i), scheme.value(keys.at(i)).toStringList())) {
            return std::nullopt;
        }
    }
    return palette;
}

QList<DesktopPalette> qt6ctPalettes() {
    QList<DesktopPalette> palettes;
    const QDir folder(QString::fromLatin1(kQt6ctColours));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.conf")}, QDir::Files)) {
        if (const auto palette = qt6ctPalette(file.filePath())) {
            // Only the last suffix goes, so paletteNamed() can rebuild the path from this name:
            // "a.b.conf" becomes "qt6ct a.b".
            palettes.append({u"qt6ct "_qs + file.completeBaseName(), *palette});
        }
    }
    return palettes;
}

QList<DesktopPalette> stylePalettes() {
    QList<DesktopPalette> palettes;
    for (const QString& key : QStyleFactory::keys()) {
        if (key.compare(u"Fusion", Qt::CaseInsensitive) == 0) continue;
        const std::unique_ptr<QStyle> style(QStyleFactory::create(key));
        // create() returns null for a style it cannot make; such a key is skipped.
        if (style) palettes.append({u"style "_qs + key, style->standardPalette()});
    }
    return palettes;
}

bool runPaletteProbe(int argc, char** argv) {
    // Checked before any QApplication exists, so on false the caller can still construct its own.
    if (argc < 2 || qstrcmp(argv[1], kPaletteProbeArgument) != 0) return false;
    const QApplication application(argc, argv);
    installAccessibility();
    installLookAndFeel();
    QTextStream out(stdout);
    const QStyle* style = QApplication::style();
    // A proxy would report its own name, so the style it wraps is named instead.
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) style = proxy->baseStyle();
    out << style->name() << '\n' << toText(QApplication::palette());
    ConfigForm form;
    About about;
    const auto print = [&](const QWidget& window, const auto& designs, auto&& controlNamed) {
        for (const auto& design : designs) {
            if (!design.colour) continue;
            const QWidget* label = controlNamed(toQString(design.name));
            out << window.objectName() << ' ' << label->objectName() << ' '
                << label->palette().color(QPalette::WindowText).name() << '\n';
        }
    };
    print(form, configFormControls(), [&](const QString& name) { return form.control(name); });
    print(about, aboutControls(), [&](const QString& name) { return about.control(name); });
    return true;
}

std::optional<ProbedPalette> probePalette(const QStringList& command,
                                          const QProcessEnvironment& env,
                                          const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The probe argument goes straight after the command because runPaletteProbe() looks only at
    // argv[1]. With a wrapper this runs: wrapper, probe, --print-palette, then the extra
    // arguments.
    child.start(
        command.first(),
        command.mid(1) + QStringList{QString::fromLatin1(kPaletteProbeArgument)} + arguments);
    // A child that fails to start, takes over 30 seconds, crashes or returns nonzero counts as no
    // report.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    if (lines.size() < 1 + static_cast<int>(kGroups.size())) return std::nullopt;
    ProbedPalette probed{lines[0], QPalette(), {}};
    for (std::size_t i = 0; i < kGroups.size(); ++i) {
        if (!setGroup(probed.palette, kGroups.at(i), lines[static_cast<int>(i) + 1].split(u' '))) {
            return std::nullopt;
        }
    }
    for (const QString& line : lines.mid(1 + static_cast<int>(kGroups.size()))) {
        const QStringList words = line.split(u' ');
        // Skips the empty string that split() leaves after the final newline.
        if (words.size() == 3) {
            probed.designColours.insert(words[0] + u' ' + words[1], QColor(words[2]).rgb());
        }
    }
    return probed;
}

QList<DesktopPalette> gtkPalettes(const QString& probe) {
    QList<DesktopPalette> palettes;
    for (const QString& theme : {u"Adwaita"_qs, u"Adwaita:dark"_qs}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        env.insert(QStringLiteral("GTK_THEME"), theme);
        // A style override inherited from the caller could replace the style the theme asks for.
        env.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
        if (const auto probed = probePalette({QStringLiteral(ZCOD_XVFB_WRAPPER), probe}, env)) {
            palettes.append({u"gtk3 "_qs + theme, probed->palette});
        }
    }
    return palettes;
}

std::optional<QPalette> paletteNamed(const QString& name) {
    if (name == u"light") return lightPalette();
    // Both prefixes are six characters long, hence mid(6): "qt6ct dusk" reads dusk.conf in the
    // scheme folder.
    if (name.startsWith(u"qt6ct ")) {
        return qt6ctPalette(QString::fromLatin1(kQt6ctColours) + u'/' + name.mid(6) +
                            QStringLiteral(".conf"));
    }
    if (name.startsWith(u"style ")) {
        const std::unique_ptr<QStyle> style(QStyleFactory::create(name.mid(6)));
        if (style) return style->standardPalette();
    }
    return std::nullopt;
}

}  // namespace zcod::test
