// The key pre-filter of the main window: keys go to the tool window's shortcuts and the active
// document window's keys before any other part of the program sees them.
#pragma once
// The Qt main window turns each key event into an SKeyMessage and asks KeyPreFilter through a
// KeyRouteHost; a key it handles stops there (before menu shortcuts and focused widgets). The
// decision is headless so that tests drive it over a recording host.
#include <cstdint>

#include "platform/Host.h"

namespace tf {

enum class KeyMessageKind : uint8_t { kKeyDown, kSysKeyDown, kKeyUp, kSysKeyUp };

struct SKeyMessage {
  KeyMessageKind kind = KeyMessageKind::kKeyDown;
  int32_t key = 0;          // virtual key
  bool autoRepeat = false;  // bit 30 of the key data
  uint32_t shift = 0;       // Shift 1, Alt 2, Ctrl 4, left 8, right 16, middle 32
  // Whom the message was for: the main window, the active document window or the frame's
  // client; or a window of the tool window or its floating palettes.
  bool forMainOrDocument = false;
  bool forToolWindow = false;
  // The focused widget is a line or number edit / a tab control.
  bool focusIsEdit = false;
  bool focusIsTabControl = false;
};

class KeyRouteHost {
 public:
  virtual ~KeyRouteHost() = default;
  virtual bool HasActiveDocument() = 0;
  // A stroke is drawn or events are played in the active document window.
  virtual bool ActiveDocumentBusy() = 0;
  // The tool window's key handler; the document window's key and system-key handlers.
  virtual bool ToolKey(int32_t key, uint32_t shift) = 0;
  virtual bool DocumentKey(int32_t key, bool autoRepeat, uint32_t shift) = 0;
  virtual bool DocumentSysKey(int32_t key, uint32_t shift) = 0;
  // The active document window's tool cursor at the mouse position.
  virtual void UpdateDocumentCursor() = 0;
};



// True when the message was handled (and goes no further).
bool KeyPreFilter(const SKeyMessage& message, KeyRouteHost& host);

}  // namespace tf
