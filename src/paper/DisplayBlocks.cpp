#include "paper/DisplayBlocks.h"

#include <algorithm>

namespace tf {

bool SameComposeKey(const SComposeKey& a, const SComposeKey& b) {
  const SComposeSettings& x = a.settings;
  const SComposeSettings& y = b.settings;
  return a.grid == b.grid && x.showCanvasColor == y.showCanvasColor && x.paperColor == y.paperColor &&
         x.modernEngine == y.modernEngine && x.grid.visible == y.grid.visible && x.grid.stepX == y.grid.stepX &&
         x.grid.stepY == y.grid.stepY && x.grid.colour == y.grid.colour;
}

void CDisplayBlocks::Reset(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + kBlockWidth - 1) / kBlockWidth;
  rows_ = (height_ + kBlockHeight - 1) / kBlockHeight;
  blocks_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), SBlock{});
  rowInfo_.assign(static_cast<size_t>(rows_), SRow{});
  cellColumns_ = (width_ + kCellWidth - 1) / kCellWidth;
  unread_.assign(static_cast<size_t>(cellColumns_) * static_cast<size_t>(rows_), 1);
  // Room for the keys a document goes through, so that noting one takes no allocation.
  keys_.reserve(kKeyRoom);
  keys_.assign(1, SComposeKey{});  // index 0: fresh
  composed_ = 0;
  stale_ = 0;
  free_ = 0;
  settledMark_ = -1;
}

uint16_t CDisplayBlocks::KeyIndex(const SComposeKey& key) {
  for (size_t i = 1; i < keys_.size(); ++i)
    if (SameComposeKey(keys_[i], key)) return static_cast<uint16_t>(i);
  // The settings a document goes through are few; should they not be, unused ones make room.
  if (keys_.size() >= keys_.capacity() || keys_.size() >= 0xFFFF) {
    std::vector<uint8_t> used(keys_.size(), 0);
    for (const SBlock& b : blocks_) used[b.key] = 1;
    used[0] = 1;
    for (size_t i = 1; i < keys_.size(); ++i)
      if (used[i] == 0) {
        keys_[i] = key;
        return static_cast<uint16_t>(i);
      }
  }
  keys_.push_back(key);
  return static_cast<uint16_t>(keys_.size() - 1);
}

void CDisplayBlocks::MarkUnread(const SRectWH& rect) {
  // rect is clipped to the buffer.
  const int32_t a = rect.left / kCellWidth, b = (rect.left + rect.width - 1) / kCellWidth;
  const int32_t top = rect.top / kBlockHeight, bottom = (rect.top + rect.height - 1) / kBlockHeight;
  for (int32_t r = top; r <= bottom; ++r) {
    uint8_t* row = unread_.data() + static_cast<size_t>(r) * static_cast<size_t>(cellColumns_);
    std::fill(row + a, row + b + 1, uint8_t{1});
  }
}

SRectWH CDisplayBlocks::BlockRect(int32_t column, int32_t row) const {
  const int32_t left = column * kBlockWidth, top = row * kBlockHeight;
  return SRectWH{left, top, std::min(kBlockWidth, width_ - left), std::min(kBlockHeight, height_ - top)};
}

bool CDisplayBlocks::Clip(SRectWH& rect, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) const {
  const int64_t left = std::max<int64_t>(rect.left, 0), top = std::max<int64_t>(rect.top, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect.left} + rect.width, width_);
  const int64_t bottom = std::min<int64_t>(int64_t{rect.top} + rect.height, height_);
  if (rect.width <= 0 || rect.height <= 0 || left >= right || top >= bottom) return false;
  rect = SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                 static_cast<int32_t>(bottom - top)};
  c0 = rect.left / kBlockWidth;
  c1 = (rect.left + rect.width - 1) / kBlockWidth;
  r0 = rect.top / kBlockHeight;
  r1 = (rect.top + rect.height - 1) / kBlockHeight;
  return true;
}

namespace {

bool Contains(const SRectWH& outer, const SRectWH& inner) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         int64_t{inner.left} + inner.width <= int64_t{outer.left} + outer.width &&
         int64_t{inner.top} + inner.height <= int64_t{outer.top} + outer.height;
}

struct SRun {
  int32_t c0, c1;
  uint16_t key;
  bool operator==(const SRun& o) const { return c0 == o.c0 && c1 == o.c1 && key == o.key; }
};

}  // namespace

void CDisplayBlocks::SetComposed(SBlock& block, bool composed) {
  if (block.composed == composed) return;
  if (composed) {
    ++composed_;
    if (block.key != kFresh) --stale_;
  } else {
    --composed_;
    if (block.key != kFresh) ++stale_;
  }
  block.composed = composed;
}

// Runs of blocks picked in each row; rows with the same runs go together into one rectangle per
// run. emit(columns c0..c1, rows top..bottom, key).
template <class Pick, class Emit>
static void RunsOfBlocks(int32_t c0, int32_t c1, int32_t r0, int32_t r1, Pick pick, Emit emit) {
  std::vector<SRun> open, now;
  int32_t openTop = r0;
  const auto flush = [&](int32_t lastRow) {
    for (const SRun& run : open) emit(run.c0, run.c1, openTop, lastRow, run.key);
  };
  for (int32_t r = r0; r <= r1; ++r) {
    now.clear();
    for (int32_t c = c0; c <= c1;) {
      uint16_t key = 0;
      if (!pick(c, r, key)) {
        ++c;
        continue;
      }
      int32_t end = c;
      uint16_t next = 0;
      while (end + 1 <= c1 && pick(end + 1, r, next) && next == key) ++end;
      now.push_back(SRun{c, end, key});
      c = end + 1;
    }
    if (now != open) {
      flush(r - 1);
      open.swap(now);
      openTop = r;
    }
  }
  flush(r1);
}

bool CDisplayBlocks::BareRows(SRectWH rect, std::vector<uint8_t>& bare) const {
  int32_t c0, c1, r0, r1;
  bare.clear();
  if (!Clip(rect, c0, c1, r0, r1)) return false;
  bool any = false;
  for (int32_t r = r0; r <= r1; ++r) {
    bool is = true;
    for (int32_t c = c0; c <= c1 && is; ++c) {
      const SBlock& b = At(c, r);
      // The older engine over the canvas colour, and alpha bytes a composition over transparent
      // white left, read what the buffer held before: those are composed in the buffer.
      is = !b.composed && (b.key == kFresh || (!Older(b.key) && !(b.tainted && !Transparent(b.key))));
    }
    bare.push_back(is ? 1 : 0);
    any = any || is;
  }
  return any;
}

void CDisplayBlocks::ComposeBare(SRectWH rect, const std::vector<uint8_t>& bare, const ComposeFn& compose) const {
  int32_t c0, c1, r0, r1;
  if (!Clip(rect, c0, c1, r0, r1)) return;
  const auto pick = [&](int32_t c, int32_t r, uint16_t& key) {
    if (bare[static_cast<size_t>(r - r0)] == 0) return false;
    const SBlock& b = At(c, r);
    if (b.composed || b.key == kFresh) return false;
    key = b.key;
    return true;
  };
  RunsOfBlocks(c0, c1, r0, r1, pick, [&](int32_t a, int32_t b, int32_t top, int32_t bottom, uint16_t key) {
    const SRectWH first = BlockRect(a, top), last = BlockRect(b, bottom);
    compose(SRectWH{first.left, first.top, last.left + last.width - first.left, last.top + last.height - first.top},
            keys_[key]);
  });
}

void CDisplayBlocks::ComposeStale(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const ComposeFn& compose,
                                  const std::function<bool(int32_t, int32_t)>& skip) {
  const auto pick = [&](int32_t c, int32_t r, uint16_t& key) {
    const SBlock& b = At(c, r);
    if (b.composed || b.key == kFresh) return false;
    if (skip && skip(c, r)) return false;
    key = b.key;
    return true;
  };
  std::vector<std::pair<SRectWH, uint16_t>> rects;
  RunsOfBlocks(c0, c1, r0, r1, pick, [&](int32_t a, int32_t b, int32_t top, int32_t bottom, uint16_t key) {
    const SRectWH first = BlockRect(a, top), last = BlockRect(b, bottom);
    rects.push_back({SRectWH{first.left, first.top, last.left + last.width - first.left,
                             last.top + last.height - first.top},
                     key});
  });
  for (const auto& [rect, key] : rects) {
    compose(rect, keys_[key]);
    const int32_t a = rect.left / kBlockWidth, b = (rect.left + rect.width - 1) / kBlockWidth;
    const int32_t top = rect.top / kBlockHeight, bottom = (rect.top + rect.height - 1) / kBlockHeight;
    for (int32_t r = top; r <= bottom; ++r) {
      for (int32_t c = a; c <= b; ++c) {
        SetComposed(At(c, r), true);
        SetFree(At(c, r), false);
        if (Transparent(key)) At(c, r).tainted = true;
      }
    }
  }
}

void CDisplayBlocks::Compose(SRectWH rect, const SComposeKey& key, bool now, const ComposeFn& compose, bool cheap) {
  int32_t c0, c1, r0, r1;
  if (!Clip(rect, c0, c1, r0, r1)) return;
  settledMark_ = -1;
  MarkUnread(rect);
  const uint16_t k = KeyIndex(key);
  // Blocks the rect covers in part and that cannot keep a note of this key: a stale block of
  // other settings is composed now with its own; a fresh one keeps its zeros outside the rect.
  bool all = true;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      SBlock& b = At(c, r);
      const bool full = Contains(rect, BlockRect(c, r));
      // A block composed from fills alone (its pages mapped, costing nothing) that the rect covers
      // whole is noted like a stale one rather than composed now: composing it would make every
      // page of it the buffer's own, read or not.
      if (!now && full && b.composed && b.free && !(Transparent(b.key) && !Transparent(k))) {
        SetFree(b, false);
        SetComposed(b, false);
      }
      if (b.composed) continue;
      // A note of this key replaces the block's own, but for a composition over the canvas colour
      // replacing one over transparent white: that one's alpha bytes are kept by this one.
      const bool note = full ? !(Transparent(b.key) && !Transparent(k)) : b.key == k;
      if (note && now && (full || b.key == kFresh)) {
        // Composed below with the rect; a fresh block keeps its zeros outside it.
        SetComposed(b, true);
        if (!full) b.pinned = true;
        continue;
      }
      if (note && !now) {
        all = false;
        continue;
      }
      if (b.key == kFresh) {
        SetComposed(b, true);
        b.pinned = true;
      } else {
        const int32_t top = r, col = c;
        ComposeStale(col, col, top, top, compose, nullptr);
      }
    }
  // The parts of composed blocks now.
  if (all) {
    compose(rect, key);
  } else {
    const auto pick = [&](int32_t c, int32_t r, uint16_t& key) {
      key = 0;
      return At(c, r).composed;
    };
    RunsOfBlocks(c0, c1, r0, r1, pick, [&](int32_t a, int32_t b, int32_t top, int32_t bottom, uint16_t) {
      const SRectWH first = BlockRect(a, top), last = BlockRect(b, bottom);
      const int32_t left = std::max(first.left, rect.left), t = std::max(first.top, rect.top);
      const int32_t right = std::min(last.left + last.width, rect.left + rect.width);
      const int32_t bot = std::min(last.top + last.height, rect.top + rect.height);
      compose(SRectWH{left, t, right - left, bot - t}, key);
    });
  }
  for (int32_t r = r0; r <= r1; ++r) {
    rowInfo_[static_cast<size_t>(r)].used = ++clock_;
    for (int32_t c = c0; c <= c1; ++c) {
      SBlock& b = At(c, r);
      if (b.composed && Transparent(k)) b.tainted = true;
      SetFree(b, b.composed && cheap && now && Contains(rect, BlockRect(c, r)));
      if (Contains(rect, BlockRect(c, r))) {
        if (!b.composed && b.key == kFresh) ++stale_;
        b.key = k;
        b.pinned = false;
      } else if (b.composed && b.key != k) {
        b.pinned = true;  // two compositions share it
      }
    }
  }
}

void CDisplayBlocks::Ensure(SRectWH rect, const ComposeFn& compose) {
  int32_t c0, c1, r0, r1;
  if (!Clip(rect, c0, c1, r0, r1)) return;
  for (int32_t r = r0; r <= r1; ++r) rowInfo_[static_cast<size_t>(r)].used = ++clock_;
  if (stale_ != 0) ComposeStale(c0, c1, r0, r1, compose, nullptr);
}

void CDisplayBlocks::Write(SRectWH rect, bool overwrites, const ComposeFn& compose) {
  int32_t c0, c1, r0, r1;
  if (!Clip(rect, c0, c1, r0, r1)) return;
  // A block the writer covers whole needs nothing first, unless the writer keeps the alpha bytes
  // of a composition over transparent white.
  const auto skip = [&](int32_t c, int32_t r) {
    return overwrites && Contains(rect, BlockRect(c, r)) && (writerTransparent_ || !Transparent(At(c, r).key));
  };
  if (stale_ != 0) ComposeStale(c0, c1, r0, r1, compose, skip);
  MarkUnread(rect);
  for (int32_t r = r0; r <= r1; ++r) {
    rowInfo_[static_cast<size_t>(r)].used = ++clock_;
    for (int32_t c = c0; c <= c1; ++c) {
      SBlock& b = At(c, r);
      SetComposed(b, true);
      SetFree(b, false);
      b.pinned = true;
      if (writerTransparent_) b.tainted = true;
    }
  }
}

int64_t CDisplayBlocks::Unpin(SRectWH rect, const SameFn& same) {
  int32_t c0, c1, r0, r1;
  if (!Clip(rect, c0, c1, r0, r1)) return 0;
  // Blocks that would be kept anyway are not asked about: fresh ones (their zeros are no
  // composition), free ones, and those whose alpha bytes a composition over transparent white
  // left while they are composed over the canvas colour.
  const auto candidate = [&](const SBlock& b) {
    return b.pinned && b.composed && !b.free && b.key != kFresh && !(b.tainted && !Transparent(b.key)) && !Older(b.key);
  };
  int64_t unpinned = 0;
  settledMark_ = -1;
  for (int32_t r = r0; r <= r1; ++r) {
    if (rowInfo_[static_cast<size_t>(r)].pass == 0) continue;
    for (int32_t c = c0; c <= c1;) {
      const SBlock& first = At(c, r);
      if (!candidate(first)) {
        ++c;
        continue;
      }
      int32_t end = c;
      while (end + 1 <= c1 && end + 1 - c < 64 && candidate(At(end + 1, r)) && At(end + 1, r).key == first.key) ++end;
      const SRectWH a = BlockRect(c, r), b = BlockRect(end, r);
      const uint64_t equal = same(SRectWH{a.left, a.top, b.left + b.width - a.left, a.height}, keys_[first.key]);
      for (int32_t k = c; k <= end; ++k)
        if ((equal >> (k - c)) & 1) {
          At(k, r).pinned = false;
          ++unpinned;
        }
      c = end + 1;
    }
  }
  return unpinned;
}

int32_t CDisplayBlocks::Trim(int64_t budget, int32_t keepTop, int32_t keepHeight, const ReleaseFn& release,
                             bool settledOnly) {
  // Settling again right after settling finds next to nothing: it waits for a quarter of the
  // budget more to be composed (or a smaller budget).
  if (settledOnly && settledMark_ >= 0 && budget >= settledBudget_ && ComposedBytes() <= settledMark_ + budget / 4)
    return 0;
  if (!settledOnly && ComposedBytes() <= budget) return 0;
  const int64_t keep0 = keepHeight > 0 ? keepTop / kBlockHeight : -1;
  const int64_t keep1 = keepHeight > 0 ? (int64_t{keepTop} + keepHeight - 1) / kBlockHeight : -2;
  constexpr int64_t kBlockBytes = int64_t{kBlockWidth} * kBlockHeight * 4;
  // The rows that can go, least recently read first (the lower row first among equals), with
  // the bytes they hold composed. Past the budget, a row goes when it holds a composed block and
  // nothing that must stay (pinned, alpha bytes of a composition over transparent white under
  // the canvas colour, free blocks). Settling, free blocks go with their row (composing them
  // again maps their pages again) but the older engine's compositions over the canvas colour
  // stay, and only the rows that can go count for the budget.
  struct SCandidate {
    uint64_t used;
    int32_t row;
    int64_t bytes;
  };
  std::vector<SCandidate> candidates;
  int64_t releasable = 0;
  for (int32_t r = 0; r < rows_; ++r) {
    const SRow& info = rowInfo_[static_cast<size_t>(r)];
    if (info.pass == 0 || (r >= keep0 && r <= keep1)) continue;
    bool any = false, held = false;
    int64_t blocks = 0;
    for (int32_t c = 0; c < columns_ && !held; ++c) {
      const SBlock& b = At(c, r);
      if (!b.composed) continue;
      if (!settledOnly || !b.free) any = true;
      if (!b.free) ++blocks;
      held = b.pinned || (b.tainted && !Transparent(b.key)) || (settledOnly ? Older(b.key) : b.free);
    }
    if (!any || held) continue;
    candidates.push_back(SCandidate{info.used, r, blocks * kBlockBytes});
    releasable += blocks * kBlockBytes;
  }
  std::sort(candidates.begin(), candidates.end(), [](const SCandidate& a, const SCandidate& b) {
    return a.used != b.used ? a.used < b.used : a.row < b.row;
  });
  // The rows that go, in the order above until the budget is met; then given back in runs of
  // neighbouring rows (one call for each run), a run that cannot go row by row.
  int32_t released = 0;
  const auto drop = [&](int32_t row) {
    for (int32_t c = 0; c < columns_; ++c) {
      SetFree(At(c, row), false);
      SetComposed(At(c, row), false);
    }
    ++released;
  };
  size_t next = 0;
  while (next < candidates.size()) {
    std::vector<SCandidate> going;
    int64_t composed = ComposedBytes();
    for (; next < candidates.size() && (settledOnly ? releasable : composed) > budget; ++next) {
      going.push_back(candidates[next]);
      releasable -= candidates[next].bytes;
      composed -= candidates[next].bytes;
    }
    if (going.empty()) break;
    std::sort(going.begin(), going.end(), [](const SCandidate& a, const SCandidate& b) { return a.row < b.row; });
    for (size_t i = 0; i < going.size();) {
      size_t end = i + 1;
      while (end < going.size() && going[end].row == going[end - 1].row + 1) ++end;
      const SRectWH first = BlockRect(0, going[i].row), last = BlockRect(0, going[end - 1].row);
      if (release(first.top, last.top + last.height - first.top)) {
        for (size_t k = i; k < end; ++k) drop(going[k].row);
      } else {
        for (size_t k = i; k < end; ++k) {
          const SRectWH row = BlockRect(0, going[k].row);
          if (end - i > 1 && release(row.top, row.height)) {
            drop(going[k].row);
          } else {
            rowInfo_[static_cast<size_t>(going[k].row)].pass = 0;  // its pages cannot go: kept from now on
            releasable += going[k].bytes;
          }
        }
      }
      i = end;
    }
  }
  if (settledOnly) {
    settledMark_ = ComposedBytes();
    settledBudget_ = budget;
  }
  return released;
}

}  // namespace tf
