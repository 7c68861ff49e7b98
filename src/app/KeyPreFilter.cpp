/*
 * Decides whether a key message stops at the tool window's or the document window's handlers
 * before the rest of the program sees it.
 */
#include "app/KeyPreFilter.h"

namespace tf {

bool KeyPreFilter(const SKeyMessage& m, KeyRouteHost& host) {
  // Messages for other windows that are not repeats also refresh the document's cursor.
  const bool otherWindow = !m.forMainOrDocument && !m.autoRepeat;
  switch (m.kind) {
    case KeyMessageKind::kKeyUp:
    case KeyMessageKind::kSysKeyUp:
      if (host.HasActiveDocument()) host.UpdateDocumentCursor();
      return false;
    case KeyMessageKind::kSysKeyDown: {
      if (otherWindow && host.HasActiveDocument()) host.UpdateDocumentCursor();
      if (host.HasActiveDocument() && host.DocumentSysKey(m.key, m.shift)) return true;
      return host.ToolKey(m.key, m.shift);
    }
    case KeyMessageKind::kKeyDown: break;
  }
  // Keys pass on untouched while the document is busy.
  if (host.HasActiveDocument() && host.ActiveDocumentBusy()) return false;
  if (!m.forMainOrDocument && !m.forToolWindow) return false;
  // Typing into an edit is the edit's; Ctrl+Tab turns a tab control's pages.
  if (!m.autoRepeat && m.focusIsEdit) return false;
  if (m.focusIsTabControl && (m.shift & 4) != 0 && m.key == kVkTab) return false;
  bool handled = host.ToolKey(m.key, m.shift);
  // Both handlers run, but with an active document its answer replaces the tool window's.
  if (host.HasActiveDocument()) handled = host.DocumentKey(m.key, m.autoRepeat, m.shift);
  if (otherWindow && host.HasActiveDocument()) host.UpdateDocumentCursor();
  return handled;
}

}  // namespace tf
