// What Qt's own translation file for a locale says, read apart from the program: one line a
// text, without its mnemonic's ampersand, as a screen reader names a button.
//   qt_texts LOCALE CONTEXT|SOURCE...
// Fails when the locale has no qtbase file or a text has no translation in it.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        qWarning("usage: qt_texts LOCALE CONTEXT|SOURCE...");
        return 2;
    }
    QTranslator qt;
    if (!qt.load(QLocale(arguments[1]), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("no qtbase translation for %s", qPrintable(arguments[1]));
        return 1;
    }
    for (const QString& text : arguments.mid(2)) {
        const QByteArray context = text.section(u'|', 0, 0).toUtf8();
        const QByteArray source = text.section(u'|', 1).toUtf8();
        const QString translated = qt.translate(context.constData(), source.constData());
        if (translated.isEmpty() || translated == QString::fromUtf8(source)) {
            qWarning("%s has no translation", qPrintable(text));
            return 1;
        }
        std::printf("%s\n", qPrintable(QString(translated).remove(u'&')));
    }
    return 0;
}
