// Qt's own texts (the file dialog's, the message boxes') in the user's language: the qtbase
// catalogue for the system locale from Qt's translations folder, as the tool loads it.
#pragma once

#include <QTranslator>
#include <memory>

namespace zcod::bench {

// Installs the catalogue on the application when Qt has one for the locale; the translator
// returned must outlive every window. Null when there is none (the C locale, for one).
std::unique_ptr<QTranslator> installQtTranslations();

}  // namespace zcod::bench
