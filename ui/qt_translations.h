// Qt's own texts in the user's language: the buttons and questions of its dialogs.
#pragma once

class QCoreApplication;

namespace zcod {

// Installs Qt's translation (qtbase_*.qm of Qt's translations folder) for the user's locale,
// owned by application. The tool's own captions and messages have no translation and stay as
// they are. Nothing happens when the locale has no translation installed.
void installQtTranslations(QCoreApplication& application);

}  // namespace zcod
