// The toolkit's own texts (file, print and page dialogs, message box buttons) in the program's
// language.
#pragma once

namespace tf {

// Installs Qt's Japanese translations (the distribution's Qt translations, found where Qt keeps
// them) into the running application; false (a developer-output line) when they are not there.
// install false takes them out again.
bool InstallToolkitTranslations(bool install = true);

}  // namespace tf
