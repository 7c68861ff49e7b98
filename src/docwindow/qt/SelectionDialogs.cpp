/*
 * Installs as the selection radius asker a lambda that shows TFormSelExt with the caption and the
 * current radius, runs it through the given runner (or exec() without one), and on result 1 writes
 * the entered value back as the radius. Uninstalling replaces the asker with an empty function.
 */
#include "docwindow/qt/SelectionDialogs.h"

#include <memory>

#include "docwindow/SelectionCommands.h"
#include "app/qt/FormValue.h"
#include "platform/qt/QtHosts.h"

namespace tf {

void InstallSelectionDialogs(SelectionModalRunner runner) {
  SetSelectionRadiusAsker([runner = std::move(runner)](int32_t& radius, const char* caption) {
    auto form = std::make_unique<TFormSelExt>(DialogOwner());
    form->setWindowTitle(QString::fromUtf8(caption));
    form->NumValue.SetValue(static_cast<float>(radius));
    // The track bar takes its position from the model after the value is set, so both start at the
    // radius.
    form->Track->SetPosition(form->NumValue.GetPosition());
    const int32_t result = runner ? runner(form.get()) : form->exec();
    if (result != 1) return false;
    radius = SelectionRadiusOf(form->NumValue.Value());
    return true;
  });
}

void UninstallSelectionDialogs() { SetSelectionRadiusAsker({}); }

}  // namespace tf
