/*
 * Loads Qt's Japanese translation catalogue from Qt's translations folder and installs it into the
 * application. At most one such translator is held at a time, and each call first removes the one
 * held before.
 */
#include "platform/qt/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/Debug.h"

namespace tf {

bool InstallToolkitTranslations(bool install) {
  static std::unique_ptr<QTranslator> translator;
  // Taking the earlier translator out first keeps repeated calls from stacking two catalogues.
  if (translator) {
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
  }
  if (!install) return true;
  // "qt_ja" gathers the modules' files (qtbase_ja with the widgets' and dialogs' texts).
  auto loaded = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!loaded->load(QStringLiteral("qt_ja"), folder) && !loaded->load(QStringLiteral("qtbase_ja"), folder)) {
    DebugOutF("The toolkit's Japanese texts are not in %s: its dialogs speak English.\n",
              folder.toLocal8Bit().constData());
    return false;
  }
  if (!QCoreApplication::installTranslator(loaded.get())) return false;
  // The translator is kept only once it is installed; after a failed load or install, the
  // unique_ptr deletes it and none stays installed.
  translator = std::move(loaded);
  return true;
}

}  // namespace tf
