#pragma once

class QCoreApplication;

namespace kestrel {

// Installs Qt's own Chinese translations (qtbase_zh_CN from Qt's translations folder, Debian's
// qt6-translations-l10n) so that the toolkit's dialogs, standard buttons and messages speak the
// window's language whatever the system locale. False when the file is not there: the toolkit
// then stays in English and everything else works as before.
bool installChineseTranslations(QCoreApplication &app);

} // namespace kestrel
