/*
 * Loads the catalogue into a new translator and registers it only on success, so a failed load
 * leaves the application's translators unchanged.
 */
#include "bench/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace zcod::bench {

std::unique_ptr<QTranslator> installQtTranslations() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    // Qt keeps only the raw pointer; ownership stays here.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace zcod::bench
