// A document window as the tool window sees it (a MainFormChild), over a headless window whose
// playback lock the test sets, and what the tool window's pen set-up writes, for comparing.
#pragma once
#include <cstring>
#include <string>

#include "docwindow/MainFormCore.h"
#include "paint/NibShape.h"
#include "paint/PenParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"

namespace tf::test {

class HeadlessChild final : public MainFormChild {
 public:
  HeadlessChild() {
    window.stroke = &stroke;
    window.penRender = &renderer;
    TPaper& paper = window.Paper();
    ok = paper.InitDocument("", &window.Flow(), false, false, 72, 40, 60, 40, 60) && paper.CreateStrokeMngr();
  }
  CStrokeMngr* Manager() { return window.Paper().StrokeMngr(); }

  TPaper* Paper() override { return &window.Paper(); }
  std::string Caption() const override { return "child"; }
  bool CloseQuery() override { return true; }
  void TimerTick() override {}
  void Activated(bool) override {}
  void SelectToolHandler() override {}
  bool StrokeOrPlaybackRunning() const override { return window.playing; }
  bool IsPlaying() const override { return window.playing; }
  void UseStrokeEngine(int32_t) override {}
  void ZoomAboutCentre(int32_t, int32_t) override {}
  void ActualSize() override {}
  void SetViewRotation(float) override {}
  bool ScreenToCanvas(int32_t, int32_t, TPoint&) override { return false; }
  TDrawWindow* DrawWindow() override { return nullptr; }

  HeadlessDocumentWindow window;
  TStroke stroke{2};
  CPenRender renderer{&stroke};
  bool ok = false;
};

// The stroke manager's record and a renderer's pen and nib records.
struct PenRecords {
  PenRecords(CStrokeMngr& manager, const CPenRender& render) {
    manager.GetStrokeParams(stroke);
    render.GetPenParams(pen);
    render.GetNibShape(nib);
  }
  bool operator==(const PenRecords& other) const {
    return std::memcmp(&stroke, &other.stroke, sizeof stroke) == 0 &&
           std::memcmp(&pen, &other.pen, sizeof pen) == 0 && std::memcmp(&nib, &other.nib, sizeof nib) == 0;
  }
  SStrokeParam stroke{};
  SPenParam pen{};
  SNibShape nib{};
};

// A stroke record and a nib unlike any tool's.
inline void SetOddPen(CStrokeMngr& manager, CPenRender& render) {
  manager.SetStrokeParams(SStrokeParam{0, 1, {0, 0}, 333, 77, 444, 5, 6});
  SNibShape nib{};
  nib.Init(3.25f);
  render.SetNibShape(nib);
}

}  // namespace tf::test
