// A headless document window that paints with the oldest engine (the first version's strokes),
// its stroke bound and its recording emptied: what plays a first-version stream.
#pragma once

#include "events/EventStream.h"
#include "paint/Stroke.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"

namespace tf::test {

struct OldestEngineWindow {
  OldestEngineWindow() {
    window.stroke = &stroke;
    if (CEventMngr* events = window.Paper().EventMngr(); events != nullptr) events->resetStream();
    UseStrokeEngine0(window.Paper());
  }
  HeadlessDocumentWindow window;
  TStroke stroke{0};
};

}  // namespace tf::test
