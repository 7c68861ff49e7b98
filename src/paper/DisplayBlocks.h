// Which parts of the display buffer hold the composed picture.
#pragma once
// The display buffer is the canvas-sized picture of the layer stack. It is composed for what
// is read from it (the view, a save, a copy, a thumbnail), not whole up front: the buffer is cut
// into blocks, and a composition asked for a rectangle composes at once only the blocks that
// hold a composed picture already; the others only note the settings they are to be composed
// with, and are composed when something asks to read them (Ensure). Composing is per pixel (a
// pixel's result does not depend on the rectangle it was composed in, dissolving layers apart:
// those are composed at once and their blocks pinned), so a block composed late gives the bytes
// an early composition gave, as long as the layers under it did not change in between (the
// document recomposes what a change touches before it shows it). One thing crosses compositions:
// over the canvas colour a pixel keeps the alpha byte it had, so a block whose alpha bytes a
// composition over transparent white set is never given back while it is composed over the
// canvas colour, and a note over the canvas colour never replaces a stale one over white.
//
// A block is
//  - fresh: nothing was ever written to it since the buffer was sized; it reads as zero;
//  - stale: it is to be composed with one of the noted settings before it is read;
//  - composed with noted settings: it holds the picture those settings give, and can go back to
//    the system (its rows' pages released) and become stale again;
//  - pinned: composed, and then written by something else (a stroke drawn from the working copy,
//    a layer move's backdrop, a grid drawn over, a partial composition); it holds what was shown
//    and is not released while pinned. Unpin makes it composed again once its bytes are found to
//    be what its settings compose (a stroke's blocks once the stroke is in its layer).
// Rows of blocks are released together (the pages of a flat picture run along its rows): Trim
// releases, while more than a budget of blocks is composed, the rows least recently read outside
// what is being read now, so a view of the whole canvas can be rendered a band at a time; a
// settling Trim (a view below 1:1 once rendered) keeps only a budget of rows that can go.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "paper/ViewRender.h"
#include "raster/Geometry.h"

namespace tf {

// What a block is composed with: the settings and whether the grid is drawn (a grid not
// visible is no grid).
struct SComposeKey {
  SComposeSettings settings;
  bool grid = false;
};
bool SameComposeKey(const SComposeKey& a, const SComposeKey& b);

class CDisplayBlocks {
 public:
  static constexpr int32_t kBlockWidth = 512;
  static constexpr int32_t kBlockHeight = 8;

  // compose(rect, key): composes the rect of the display with the key's settings.
  // release(top, height): gives the pages of those full rows back (their bytes become undefined);
  // false when it cannot.
  using ComposeFn = std::function<void(const SRectWH&, const SComposeKey&)>;
  using ReleaseFn = std::function<bool(int32_t, int32_t)>;

  CDisplayBlocks() { Reset(0, 0); }
  // Every block fresh, for a buffer of the size.
  void Reset(int32_t width, int32_t height);

  // A composition of the rect with the key asked for: the parts of composed blocks are composed
  // now (compose is called), others are noted; with now, every block is composed now. With every
  // block under the rect composed, the rect is composed in one call.
  // With cheap (and now), the rect is whole rows every layer draws only its fill over: composing
  // maps pages, and the blocks count for nothing.
  void Compose(SRectWH rect, const SComposeKey& key, bool now, const ComposeFn& compose, bool cheap = false);
  // Composes every stale block under the rect.
  void Ensure(SRectWH rect, const ComposeFn& compose);
  // Before a writer other than a composition changes the rect: overwrites (the writer sets every
  // pixel of the rect without reading it) or draws over what is there. The blocks under the rect
  // hold their picture first where the writer leaves some of it, and are pinned.
  void Write(SRectWH rect, bool overwrites, const ComposeFn& compose);
  // Whether the writer's pixels are made over transparent white (then their alpha bytes are its).
  void SetWriterTransparent(bool transparent) { writerTransparent_ = transparent; }

  // Pinned blocks under the rect whose bytes are what their key composes are no longer pinned:
  // their rows can be given back and composed again. same(run, key) is asked for runs of such
  // blocks along a row (at most 64 blocks, one key) and answers a bit for each block of the run
  // (bit i: the run's block i) that holds what the key composes; it leaves every block's bytes as
  // they were. Answers the blocks unpinned.
  using SameFn = std::function<uint64_t(const SRectWH&, const SComposeKey&)>;
  int64_t Unpin(SRectWH rect, const SameFn& same);

  // Rows of blocks under rect that hold nothing composed and whose blocks compose over zeros what
  // they would compose in the buffer (a row given back reads zero): bare[i] for the rect's i-th
  // row of blocks. Answers whether any is bare.
  bool BareRows(SRectWH rect, std::vector<uint8_t>& bare) const;
  // Composes through compose, noting nothing, the stale blocks of the rect's bare rows (as
  // BareRows answered them), in the runs the buffer would compose them in.
  void ComposeBare(SRectWH rect, const std::vector<uint8_t>& bare, const ComposeFn& compose) const;

  // While more than budget bytes of blocks are composed, releases rows (least recently read
  // first) outside rows keepTop .. keepTop + keepHeight - 1 that hold no pinned block. Answers the
  // rows released.
  // With settledOnly, rows holding a block composed with the older engine over the canvas colour
  // are kept (composed again, such a block need not read as before).
  int32_t Trim(int64_t budget, int32_t keepTop, int32_t keepHeight, const ReleaseFn& release, bool settledOnly = false);

  // Which cells (kCellWidth x kBlockHeight pixels) changed since a reader that keeps its own
  // picture of the whole buffer (the navigator) last took them: a composition (noted or done)
  // or a writer marks the cells under its rect; giving rows back and composing them again
  // changes nothing. Every cell is unread after Reset.
  static constexpr int32_t kCellWidth = 64;
  int32_t CellColumns() const { return cellColumns_; }
  int32_t Rows() const { return rows_; }
  bool Unread(int32_t cellColumn, int32_t row) const {
    return unread_[static_cast<size_t>(row) * static_cast<size_t>(cellColumns_) + static_cast<size_t>(cellColumn)] != 0;
  }
  void SetRead(int32_t cellColumn, int32_t row) {
    unread_[static_cast<size_t>(row) * static_cast<size_t>(cellColumns_) + static_cast<size_t>(cellColumn)] = 0;
  }
  void MarkAllUnread() { std::fill(unread_.begin(), unread_.end(), uint8_t{1}); }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Test and bench aids.
  int64_t ComposedBytes() const { return (composed_ - free_) * int64_t{kBlockWidth} * kBlockHeight * 4; }
  bool AllComposed() const { return stale_ == 0; }
  int64_t StaleBlocks() const { return stale_; }

 private:
  static constexpr uint16_t kFresh = 0;
  static constexpr size_t kKeyRoom = 64;
  struct SBlock {
    uint16_t key = kFresh;  // index into keys_ (0: fresh)
    bool composed = false;
    bool pinned = false;
    // Its alpha bytes may hold what a composition over transparent white left: a composition
    // over the canvas colour keeps every pixel's alpha byte, so such a block cannot be given back
    // and composed again over the canvas colour.
    bool tainted = false;
    // Composed from fills alone over whole rows: its pages are mapped, not its own; it costs
    // nothing, counts for no budget and is not given back.
    bool free = false;
  };
  void SetFree(SBlock& block, bool free) {
    if (block.free != free) free_ += free ? 1 : -1;
    block.free = free;
  }
  bool Transparent(uint16_t key) const { return key != kFresh && !keys_[key].settings.showCanvasColor; }
  bool Older(uint16_t key) const {
    return key != kFresh && keys_[key].settings.showCanvasColor && !keys_[key].settings.modernEngine;
  }
  struct SRow {
    uint64_t used = 0;  // stamp of the last use
    uint64_t pass = 1;  // 0: its pages cannot be given back
  };
  uint16_t KeyIndex(const SComposeKey& key);
  SBlock& At(int32_t column, int32_t row) { return blocks_[static_cast<size_t>(row) * columns_ + column]; }
  const SBlock& At(int32_t column, int32_t row) const { return blocks_[static_cast<size_t>(row) * columns_ + column]; }
  SRectWH BlockRect(int32_t column, int32_t row) const;
  bool Clip(SRectWH& rect, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) const;
  // Composes the stale blocks of columns c0..c1, rows r0..r1 in runs of one key (but those skip
  // answers true for, when given).
  void ComposeStale(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const ComposeFn& compose,
                    const std::function<bool(int32_t, int32_t)>& skip);
  void SetComposed(SBlock& block, bool composed);
  // Marks the cells under the rect (clipped) unread.
  void MarkUnread(const SRectWH& rect);

  int32_t width_ = 0, height_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  std::vector<SBlock> blocks_;
  std::vector<SRow> rowInfo_;
  std::vector<SComposeKey> keys_;
  int32_t cellColumns_ = 0;
  std::vector<uint8_t> unread_;  // a byte a cell, row by row
  int64_t composed_ = 0;  // blocks composed
  int64_t stale_ = 0;     // blocks stale
  int64_t free_ = 0;      // blocks composed free
  uint64_t clock_ = 0;
  int64_t settledMark_ = -1;  // bytes composed after the last settling trim; -1: settle next time
  int64_t settledBudget_ = 0;  // the budget of the last settling trim
  bool writerTransparent_ = false;
};

}  // namespace tf
