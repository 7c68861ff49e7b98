/*
 * Keeps the document dialog host in a HostSlot typed with NoDocumentDialogHost. That class's
 * dialogs each write one developer-output line through Refuse and answer false, meaning cancelled.
 */
#include "docwindow/DocumentDialogHost.h"

#include "platform/Debug.h"
#include "platform/HostSlot.h"

namespace tf {
namespace {
using Slot = HostSlot<DocumentDialogHost, NoDocumentDialogHost>;
}  // namespace

bool NoDocumentDialogHost::Refuse(const char* dialog) {
  DebugOutF("The %s dialog was not shown: no dialogs are installed; answered as cancelled.\n", dialog);
  return false;
}

DocumentDialogHost* SetDocumentDialogHost(DocumentDialogHost* host) { return Slot::Install(host); }
DocumentDialogHost& GetDocumentDialogHost() { return Slot::Get(); }

}  // namespace tf
