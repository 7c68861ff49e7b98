#include "files/OldDocument.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "events/OldEventPacket.h"
#include "paper/Paper.h"
#include "platform/ByteOrder.h"
#include "platform/Debug.h"
#include "platform/DenseMemory.h"
#include "platform/ResourceText.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/BlockAverage.h"
#include "raster/BlockImage.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"
#include "raster/MyStream.h"

namespace tf {

namespace {

constexpr uint8_t kRunLiteralFrom = 125;

struct SOldHeader {
  uint32_t layerFlag;
  uint32_t width;
  uint32_t height;
  uint32_t paperColour;
  uint8_t lastLayer;
  uint8_t activeLayer;
  uint32_t eventLength;
};

SOldHeader ParseHeader(const uint8_t* h) {
  SOldHeader header{};
  header.layerFlag = LoadLE<uint32_t>(h + 4);
  header.width = LoadLE<uint32_t>(h + 8);
  header.height = LoadLE<uint32_t>(h + 12);
  header.paperColour = LoadLE<uint32_t>(h + 16);
  header.lastLayer = h[20];
  header.activeLayer = h[21];
  header.eventLength = LoadLE<uint32_t>(h + 24);
  return header;
}

// The runs of one layer as pixels in the file's order (the picture's rows from the bottom up),
// never past the data: a run whose colour bytes are cut short ends the pixels.
class CRunReader {
 public:
  explicit CRunReader(const std::vector<uint8_t>& data) : p_(data.data()), end_(data.data() + data.size()) {}

  // Up to count pixels into out; fewer only at the end of the data.
  int32_t Take(uint32_t* out, int32_t count) {
    int32_t n = 0;
    while (n < count) {
      if (repeatLeft_ > 0) {
        const int32_t k = std::min(repeatLeft_, count - n);
        std::fill(out + n, out + n + k, colour_);
        n += k;
        repeatLeft_ -= k;
      } else if (literalLeft_ > 0) {
        if (end_ - p_ < 3) {
          ended_ = true;
          break;
        }
        out[n++] = ColourAt(p_);
        p_ += 3;
        --literalLeft_;
      } else {
        if (ended_ || p_ >= end_) break;
        const uint8_t b = *p_++;
        if (b < kRunLiteralFrom) {
          if (end_ - p_ < 3) {
            ended_ = true;
            break;
          }
          colour_ = ColourAt(p_);
          p_ += 3;
          repeatLeft_ = b;
        } else {
          literalLeft_ = 255 - b;
        }
      }
    }
    return n;
  }

 private:
  static uint32_t ColourAt(const uint8_t* c) {
    return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | uint32_t{c[2]};
  }

  const uint8_t* p_;
  const uint8_t* end_;
  uint32_t colour_ = 0;
  int32_t repeatLeft_ = 0;
  int32_t literalLeft_ = 0;
  bool ended_ = false;
};

// Whether the w x h pixels from (x, y) of the picture are all one colour (then in colour).
bool TileHoldsOneColour(const TMTC& picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t& colour) {
  const uint32_t first = *picture.Pixel(x, y);
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* row = picture.Pixel(x, y + j);
    uint32_t diff = 0;
    for (int32_t i = 0; i < w; ++i) diff |= row[i] ^ first;
    if (diff != 0) return false;
  }
  colour = first;
  return true;
}

}  // namespace

void DecodeOldLayerRuns(const std::vector<uint8_t>& data, CBlockVMTC& store, TMTC& band, bool uniformTilesAsFills) {
  // Band by band of tile rows from the bottom, as the file's rows run; pixels the data never
  // reaches are 0. Each band lands on whole tile rows, so every tile gets the one piece it
  // would get from a flat picture of the layer. A band holds about 8 MB: enough tiles side by
  // side for the store to prepare their memory at once, little enough to stay near the cache.
  const int32_t width = store.Width();
  const int32_t height = store.Height();
  const int32_t tile = store.TileHeight();
  if (width <= 0 || height <= 0 || tile <= 0) return;
  constexpr int64_t kBandBytes = int64_t{8} << 20;
  const int64_t tileRowBytes = int64_t{4} * width * tile;
  const int32_t bandRows =
      static_cast<int32_t>(std::clamp<int64_t>(kBandBytes / tileRowBytes, 1, (height + tile - 1) / tile)) * tile;
  if (band.Width() != width || band.Height() != bandRows) {
    if (!band.Resize(width, bandRows) || !band.IsValid()) throw std::bad_alloc();
    PrepareDenseMemory(band.Bits(), static_cast<size_t>(int64_t{4} * width * bandRows));
  }
  CRunReader reader(data);
  bool more = true;
  int32_t bottom = height;
  int32_t top = std::max(0, ((height - 1) / tile) * tile - (bandRows - tile));
  while (bottom > 0) {
    for (int32_t y = bottom - 1; y >= top; --y) {
      uint32_t* line = band.Pixel(0, y - top);
      const int32_t got = more ? reader.Take(line, width) : 0;
      if (got < width) {
        std::memset(line + got, 0, sizeof(uint32_t) * static_cast<size_t>(width - got));
        more = false;
      }
    }
    // Whole tiles of one colour become fills of it, what Compact would make of them, without
    // their memory being written; the copy then passes over them (they read as the band does).
    const int32_t across = store.TileWidth();
    for (int32_t ty = top; uniformTilesAsFills && ty + tile <= bottom; ty += tile)
      for (int32_t tx = 0; tx + across <= width; tx += across) {
        uint32_t colour = 0;
        if (!TileHoldsOneColour(band, tx, ty - top, across, tile, colour)) continue;
        SRectWH whole{tx, ty, across, tile};
        WriteUniformPieces(
            store, whole, [colour](uint32_t& fill) { fill = colour; },
            [colour](TVMTC& view, SRectWH& local) { view.FillRectRaw(local, colour); });
      }
    TPoint dest{0, top};
    SRectWH source{0, 0, width, bottom - top};
    if (uniformTilesAsFills)
      store.CopyChangesFromImage(band, dest, source);
    else
      store.CopyFromImage(band, dest, source, 255);
    bottom = top;
    top = std::max(0, top - bandRows);
  }
}

namespace {

// The box averages of a scaled copy of the picture (DrawBlockScaledTo: each output pixel the
// average of a (bw + 1) x (bh + 1) box of samples, positions clamped to the picture's edges),
// summed row by row as the rows come, in any order: the sums are integers, so the result is the
// same whatever order the samples arrive in.
class CThumbnailSums {
 public:
  CThumbnailSums(const SOldLayerThumbnail& t, int32_t width, int32_t height) : image_(t.image), w_(width), h_(height) {
    if (image_ == nullptr || !image_->IsValid() || t.sourceWidth <= 0 || t.sourceHeight <= 0) {
      image_ = nullptr;
      return;
    }
    const int64_t iw = image_->Width(), ih = image_->Height();
    const int64_t xStep = int64_t{t.sourceWidth} * 1024 / iw;
    const int64_t yStep = int64_t{t.sourceHeight} * 1024 / ih;
    bw_ = t.sourceWidth / iw;
    bh_ = t.sourceHeight / ih;
    ox_.resize(static_cast<size_t>(iw));
    oy_.resize(static_cast<size_t>(ih));
    for (int64_t x = 0; x < iw; ++x) ox_[static_cast<size_t>(x)] = t.sourceX + ((xStep * x) >> 10);
    for (int64_t y = 0; y < ih; ++y) oy_[static_cast<size_t>(y)] = t.sourceY + ((yStep * y) >> 10);
    sums_.assign(static_cast<size_t>(iw * ih), SBoxSums<uint32_t>{});
    row_.resize(static_cast<size_t>(iw));
  }

  bool Active() const { return image_ != nullptr; }

  // Picture row y, whose pixels read as line[x] | alpha; oneColour[c] is set when the row's
  // pixels of tile column c (tileWidth wide) are all one colour.
  void AddRow(int32_t y, const uint32_t* line, uint32_t alpha, const uint8_t* oneColour, int32_t tileWidth) {
    const int64_t lo = y == 0 ? INT64_MIN / 4 : y;
    const int64_t hi = y == h_ - 1 ? INT64_MAX / 4 : y;
    bool summed = false;
    const size_t iw = ox_.size();
    for (size_t ty = 0; ty < oy_.size(); ++ty) {
      const int64_t times = std::min(hi, oy_[ty] + bh_) - std::max(lo, oy_[ty]) + 1;
      if (times <= 0) continue;
      if (!summed) {
        SumRow(line, alpha, oneColour, tileWidth);
        summed = true;
      }
      SBoxSums<uint32_t>* out = &sums_[ty * iw];
      for (size_t tx = 0; tx < iw; ++tx) out[tx].AddScaled(row_[tx], times);
    }
  }

  void Write() {
    if (image_ == nullptr) return;
    const int64_t count = (bw_ + 1) * (bh_ + 1);
    const size_t iw = ox_.size();
    for (size_t ty = 0; ty < oy_.size(); ++ty) {
      uint32_t* out = image_->Pixel(0, static_cast<int32_t>(ty));
      for (size_t tx = 0; tx < iw; ++tx) out[tx] = sums_[ty * iw + tx].Average(count);
    }
  }

 private:
  // Each box's columns of the row, clamped to the picture.
  void SumRow(const uint32_t* line, uint32_t alpha, const uint8_t* oneColour, int32_t tileWidth) {
    for (size_t tx = 0; tx < ox_.size(); ++tx) {
      SBoxSums<uint32_t> s;
      const int64_t x0 = ox_[tx], x1 = x0 + bw_ + 1;  // columns x0 .. x1 - 1
      const int64_t left = std::clamp<int64_t>(x0, 0, w_);
      const int64_t right = std::clamp<int64_t>(x1, left, w_);
      const int64_t leftOf = std::min(left, x1) - x0;
      const int64_t rightOf = x1 - std::max(right, x0);
      if (leftOf > 0) s.Add(line[0] | alpha, leftOf);
      if (rightOf > 0) s.Add(line[w_ - 1] | alpha, rightOf);
      uint64_t b = 0, g = 0, r = 0, a = 0;
      for (int64_t x = left; x < right;) {
        const int64_t end = std::min<int64_t>(right, (x / tileWidth + 1) * tileWidth);
        if (oneColour[x / tileWidth] != 0) {
          s.Add(line[x] | alpha, end - x);
          x = end;
          continue;
        }
        // Up to 256 pixels at a time: blue and red, green and alpha summed two to a word, each
        // sum below 65536 (256 x 255), then split.
        while (x < end) {
          const int64_t stop = std::min<int64_t>(end, x + 256);
          uint32_t br = 0, ga = 0;
          for (; x < stop; ++x) {
            const uint32_t p = line[x] | alpha;
            br += p & 0x00FF00FFu;
            ga += (p >> 8) & 0x00FF00FFu;
          }
          b += br & 0xFFFFu, r += br >> 16, g += ga & 0xFFFFu, a += ga >> 16;
        }
      }
      s.b += static_cast<int64_t>(b), s.g += static_cast<int64_t>(g), s.r += static_cast<int64_t>(r),
          s.a += static_cast<int64_t>(a);
      row_[tx] = s;
    }
  }

  TMTC* image_;
  int32_t w_, h_;
  int64_t bw_ = 0, bh_ = 0;
  std::vector<int64_t> ox_, oy_;
  std::vector<SBoxSums<uint32_t>> sums_;
  std::vector<SBoxSums<uint32_t>> row_;
};

}  // namespace

bool DecodeOldLayerOpaque(const std::vector<uint8_t>& data, CBlockVMTC& store, TMTC& band,
                          const SOldLayerThumbnail* thumbnail) {
  const int32_t width = store.Width();
  const int32_t height = store.Height();
  const int32_t across = store.TileWidth();
  const int32_t tile = store.TileHeight();
  if (!store.IsValid() || width <= 0 || height <= 0 || across <= 0 || tile <= 0) return false;
  // One tile row of the picture: small enough to stay in the cache between its decoding and
  // its copy into the tiles.
  if (band.Width() != width || band.Height() != tile) {
    if (!band.Resize(width, tile) || !band.IsValid()) throw std::bad_alloc();
  }
  constexpr uint32_t kOpaque = 0xFF000000u;
  const int32_t columns = store.TilesAcross();
  // Per tile of the row: the fill it keeps (uncommitted), or kWrite.
  struct SPlan {
    STileInfo* tile;
    bool write;
    uint32_t fill;
  };
  std::vector<SPlan> plan(static_cast<size_t>(columns));
  std::vector<uint8_t> oneColour(static_cast<size_t>(columns));
  CThumbnailSums sums(thumbnail != nullptr ? *thumbnail : SOldLayerThumbnail{}, width, height);
  CRunReader reader(data);
  bool more = true;
  for (int32_t r = store.TilesDown() - 1; r >= 0; --r) {
    const int32_t top = r * tile;
    const int32_t rows = std::min(tile, height - top);
    // The file's rows run from the bottom up; pixels the data never reaches are 0.
    for (int32_t y = rows - 1; y >= 0; --y) {
      uint32_t* line = band.Pixel(0, y);
      const int32_t got = more ? reader.Take(line, width) : 0;
      if (got < width) {
        std::memset(line + got, 0, sizeof(uint32_t) * static_cast<size_t>(width - got));
        more = false;
      }
    }
    // Which tiles take memory: what the flat copy, Compact and the alpha fill would leave
    // uncommitted stays so (a whole tile of one colour; an edge tile reading as its fill, whose
    // overhang keeps it so it would never compact otherwise).
    CBlockImage::PendingCommits commits(store);
    for (int32_t c = 0; c < columns; ++c) {
      SPlan& p = plan[static_cast<size_t>(c)];
      p.tile = store.GetTile(c, r, false);
      if (p.tile == nullptr) return false;
      const int32_t w = std::min(across, width - c * across);
      const bool whole = w == across && rows == tile;
      uint32_t colour = 0;
      p.write = p.tile->committed || !TileHoldsOneColour(band, c * across, 0, w, rows, colour) ||
                (!whole && colour != p.tile->fill);
      p.fill = colour;
      if (p.write && !commits.Commit(*p.tile, whole)) {
        commits.Rollback();
        store.UpdateContentRects();
        return false;
      }
    }
    // The thumbnail's sums from the rows while they are at hand; a tile left as a fill adds its
    // colour times its width at once.
    if (sums.Active()) {
      for (int32_t c = 0; c < columns; ++c) oneColour[static_cast<size_t>(c)] = plan[static_cast<size_t>(c)].write ? 0 : 1;
      for (int32_t y = 0; y < rows; ++y) sums.AddRow(top + y, band.Pixel(0, y), kOpaque, oneColour.data(), across);
    }
    commits.PrepareForWrite();
    for (int32_t c = 0; c < columns; ++c) {
      SPlan& p = plan[static_cast<size_t>(c)];
      if (!p.write) {
        p.tile->fill = p.fill | kOpaque;
        continue;
      }
      TVMTC& view = *store.TileView(*p.tile);
      const int32_t left = c * across;
      const int32_t w = std::min(across, width - left);
      for (int32_t j = 0; j < rows; ++j) {
        const uint32_t* from = band.Pixel(left, j);
        uint32_t* to = view.Pixel(0, j);
        for (int32_t i = 0; i < w; ++i) to[i] = from[i] | kOpaque;
      }
    }
  }
  // As the alpha fill over the whole store leaves tiles no one has looked at.
  store.SetUntouchedFill(store.UntouchedFill() | kOpaque);
  store.UpdateContentRects();
  sums.Write();
  return true;
}

namespace {

// At most the bytes left in the file, never what a header asks for.
bool ReadPart(FileStream& file, uint32_t length, std::vector<uint8_t>& out) {
  const int64_t take = std::min<int64_t>(length, file.Remaining());
  out.resize(static_cast<size_t>(take));
  return file.ReadExact(out.data(), take);
}

bool ReadLayers(TPaper& paper, TFlowImage* flow, FileStream& file, const SOldHeader& header) {
  const int32_t width = static_cast<int32_t>(header.width);
  const int32_t height = static_cast<int32_t>(header.height);
  CLayerMngr& layers = paper.Layers();
  layers.Delete(0);
  layers.SetNameCounter(0);
  std::vector<uint8_t> data;
  TMTC band;
  const int32_t count = header.lastLayer + 1;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t record[8];
    uint32_t length = 0;
    if (!file.ReadExact(record, 8) || !file.ReadU32(length)) return false;
    const uint8_t mode = record[0];
    if (!paper.CanAddLayer(mode) || paper.InsertLayer(i, width, record[2] != 0, record[1], mode, height) != i) {
      DebugOut("LoadOldDocument: a layer of this blend mode cannot be made\n");
      return false;
    }
    layers.AssignDefaultName(i, 1);
    if (!ReadPart(file, length, data)) return false;
    CLayerData* layer = paper.GetLayer(i);
    if (layer == nullptr || layer->Store() == nullptr) return false;
    // Every layer opaque, as the older player makes them: the runs carry no alpha, and a layer
    // of mode 3 (normal) left at alpha 0 would compose as nothing. The decoding writes alpha
    // 255 as it goes and leaves the tiles of one colour as fills.
    // Its thumbnail summed from the rows as they are decoded, what UpdateLayerThumbnail would
    // draw from the store.
    const SOldLayerThumbnail thumbnail{layer->Thumbnail(), layer->offsetX, layer->offsetY, layer->canvasWidth,
                                       layer->canvasHeight};
    if (!DecodeOldLayerOpaque(data, *layer->Store(), band, &thumbnail)) {
      DebugOut("LoadOldDocument: no memory for a layer\n");
      return false;
    }
  }
  // An active index beyond the layers read: the top layer.
  const int32_t active = header.activeLayer < count ? header.activeLayer : count - 1;
  paper.SetActiveLayer(flow, active);
  return true;
}

}  // namespace

bool LoadOldDocument(TPaper& paper, TFlowImage* flow, const std::string& path, TEventPacket& packets) {
  FileStream file;
  uint8_t head[kOldDocumentHeaderSize];
  if (!file.OpenRead(path)) return false;
  if (!file.ReadExact(head, kOldDocumentHeaderSize) || std::memcmp(head, "WPB2", 4) != 0) {
    ShowWarning(Tx(TextId::OldDocumentUnknownFormat));
    return false;
  }
  const SOldHeader header = ParseHeader(head);
  if (header.width < 1 || header.width > kOldDocumentMaxSide || header.height < 1 ||
      header.height > kOldDocumentMaxSide) {
    DebugOut("LoadOldDocument: the canvas size is out of range\n");
    return false;
  }
  bool loaded = false;
  try {
    if (!paper.NewDocument(path, flow, true, false, 0, static_cast<int32_t>(header.height),
                           static_cast<int32_t>(header.width)))
      return false;
    paper.StorePaperColor(header.paperColour);
    if (header.layerFlag == 0) loaded = ReadLayers(paper, flow, file, header);
  } catch (const std::bad_alloc&) {
    DebugOut("LoadOldDocument: out of memory\n");
    return false;
  }
  if (header.eventLength != 0) {
    std::vector<uint8_t> events;
    bool valid = false;
    bool sealed = false;
    // The event data closes the file, whether or not the layers were read.
    const int64_t size = file.Size();
    const bool fits = header.eventLength <= 0x7FFFFFF0u && size - kOldDocumentHeaderSize >= header.eventLength;
    if (fits && file.SetPosition(size - header.eventLength) && ReadPart(file, header.eventLength, events) &&
        events.size() == header.eventLength) {
      TMyMemory block(65536);
      block.Write(events.data(), static_cast<int32_t>(events.size()));
      block.RewindRead();
      valid = packets.Validate(block, sealed);
    }
    if (valid) {
      if (sealed) paper.protectedDocument = 1;
      packets.DropEndCode();
    } else {
      ShowWarning(Tx(TextId::OldDocumentBrokenEvents));
      packets.Clear();
    }
  }
  return loaded;
}

}  // namespace tf
