// Memory of documents beside the bytes of what is painted and shown (Release).
//  - Blank 10000 x 10000 document shown at fit zoom in a 1600 x 1000 window; then one stroke
//    across it, and the pause after it (the working copy's rows, then the display's); then a
//    filter (invert) on a 1000 x 1000 selection; then the whole layer flipped, nothing selected.
//  - The same blank document over the checker (transparent canvas), shown at fit zoom.
//  - A 10000 x 10000 document whose layer is one opaque colour, shown at fit zoom.
//  - Blank 4000 x 3000 document shown at fit zoom.
//  - A tiny recording (one add-layer packet asking for a 23000 x 23000 layer) rendered by the
//    program with -render: peak RSS and seconds. Then the same packet 1000 times in one recording,
//    beside the single add's render (goal: within 2 s).
//  - A 20-layer 4096 x 4096 .tfi with painted walks opened and shown at fit zoom, beside the bytes
//    of its committed tiles plus one display picture of the window; then the pause after it.
// Each case runs in a child process of its own, so one case's pages never count for the next;
// the child reports peak (VmHWM) and settled (VmRSS) resident bytes after each step. The peer of
// every figure is the bytes of one layer (w*h*4) or what is committed and shown.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChildMeasure.h"
#include "../tests/playback/PlaybackTestSupport.h"
#include "docwindow/ViewGeometry.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "files/DocFile.h"
#include "filters/FilterCommands.h"
#include "filters/FilterContext.h"
#include "filters/FilterCore.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/EventFileIO.h"
#include "paper/FlowImage.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "paper/UndoMngrEx.h"
#include "platform/PageBlock.h"
#include "platform/Surface.h"
#include "raster/BlockVCH.h"
#include "../tests/support/ProcessMemory.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kClientWidth = 1600;
constexpr int32_t kClientHeight = 1000;

std::string g_folder;

struct Figure {
  char name[64];
  double peakMB;
  double settledMB;
  double privateMB;  // settled anonymous pages (RssAnon): what the process holds alone
  double peerMB;  // one layer's bytes, or committed tiles plus one window picture
  double seconds;
};
std::vector<Figure> g_figures;

double MB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Resident pages of a picture's block, read from the page table: (anonymous, file-backed) MB.
// File-backed pages are the shared pages a lazy fill mapped and something read since.
struct PictureMB {
  double own = 0;
  double shared = 0;
};
PictureMB PicturePages(const CDibCore& image) {
  PictureMB r;
  int64_t own = 0, shared = 0;
  if (!image.IsValid() || !ResidentPageBytes(image.Bits(), static_cast<size_t>(image.GetImageSize()), own, shared))
    return r;
  r.own = MB(own);
  r.shared = MB(shared);
  return r;
}

// The resident pages of the document's large pictures, one line each on standard error.
void PrintPictures(const char* step, TPaper& paper, TFlowImage& flow) {
  struct Item {
    const char* name;
    const CDibCore* image;
  } items[] = {{"display", &paper.DisplayPixels()}, {"view", &paper.ViewBuffer()},
               {"pattern", &paper.PatternBuffer()}, {"navigator", paper.NavigatorImage()},
               {"working copy", &flow.ImageAsHeld()},    {"work channel", &flow.WorkChannel()}};
  std::fprintf(stderr, "  %s:", step);
  for (const Item& item : items) {
    if (item.image == nullptr) continue;
    const PictureMB m = PicturePages(*item.image);
    std::fprintf(stderr, " %s %.1f+%.1f", item.name, m.own, m.shared);
  }
  // What the document holds beside its pictures: the layers' committed tiles and the undo list.
  int64_t tiles = 0;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
    if (const CLayerData* layer = paper.GetLayer(i); layer != nullptr && layer->Store() != nullptr)
      tiles += layer->Store()->CommittedBytes();
  const int64_t undo = paper.UndoMngr() != nullptr ? paper.UndoMngr()->MemorySize() : 0;
  std::fprintf(stderr, " (MB own+shared); tiles %.1f undo %.1f MB\n", MB(tiles), MB(undo));
}

// With TF_BENCH_SMAPS set, each account also lists how every mapping changed since the first
// account of the process: its resident kB then and now, and for mappings of files other than
// the pattern files, and the small anonymous ones (below 64 MB), the runs of pages that came in
// or went (file offsets for files), read from the page table, so that a page that came in can
// be put to the code or data that touched it.
struct Range {
  uintptr_t first = 0;
  uintptr_t end = 0;
};
// A named range of addresses (a store's tiles, a picture) that the mappings are put to.
struct NamedRange {
  Range range;
  const char* name;
};

struct MapSnapshot {
  uintptr_t first = 0;
  uintptr_t end = 0;
  uint64_t offset = 0;  // in the file
  std::string name;
  int64_t rssKB = 0;
  std::vector<uint8_t> present;  // a byte a page, when read
};
std::vector<MapSnapshot> g_firstMaps;

std::vector<MapSnapshot> ReadMaps() {
  std::vector<MapSnapshot> maps;
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (f == nullptr) return maps;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long x = 0, y = 0, off = 0;
    int consumed = 0;
    if (std::sscanf(line, "%lx-%lx %*s %lx %*s %*s%n", &x, &y, &off, &consumed) == 3 && consumed > 0) {
      MapSnapshot m;
      m.first = x;
      m.end = y;
      m.offset = off;
      const char* rest = line + consumed;
      while (*rest == ' ') ++rest;
      m.name = rest;
      if (!m.name.empty() && m.name.back() == '\n') m.name.pop_back();
      maps.push_back(std::move(m));
    } else if (std::strncmp(line, "Rss:", 4) == 0 && !maps.empty()) {
      maps.back().rssKB = std::atoll(line + 4);
    }
  }
  std::fclose(f);
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return maps;
  for (MapSnapshot& m : maps) {
    const size_t pages = (m.end - m.first) / 4096;
    if (pages == 0 || (m.name[0] != '/' && m.name.rfind("/memfd", 0) != 0 && pages > (size_t{64} << 8))) continue;
    std::vector<uint64_t> entries(pages);
    const ssize_t want = static_cast<ssize_t>(pages * sizeof(uint64_t));
    if (::pread(fd, entries.data(), static_cast<size_t>(want), static_cast<off_t>(m.first / 4096 * 8)) != want)
      continue;
    m.present.resize(pages);
    for (size_t i = 0; i < pages; ++i) m.present[i] = (entries[i] >> 63) != 0;
  }
  ::close(fd);
  return maps;
}

void PrintMapChanges(const char* step, const std::vector<NamedRange>& named) {
  if (std::getenv("TF_BENCH_SMAPS") == nullptr) return;
  std::vector<MapSnapshot> now = ReadMaps();
  if (g_firstMaps.empty()) {
    g_firstMaps = std::move(now);
    return;
  }
  const auto nameOf = [&](const MapSnapshot& m) {
    for (const NamedRange& n : named)
      if (m.first < n.range.end && n.range.first < m.end) return n.name;
    return "";
  };
  {
    std::fprintf(stderr, "  mappings changed up to %s:\n", step);
    for (const MapSnapshot& m : now) {
      const MapSnapshot* before = nullptr;
      for (const MapSnapshot& o : g_firstMaps)
        if (o.first == m.first && o.end == m.end && o.name == m.name) before = &o;
      if (before == nullptr) {
        if (m.rssKB > 0)
          std::fprintf(stderr, "    new %lx-%lx %lld kB of %lld kB %s %s\n", static_cast<unsigned long>(m.first),
                       static_cast<unsigned long>(m.end), static_cast<long long>(m.rssKB),
                       static_cast<long long>((m.end - m.first) / 1024), m.name.c_str(), nameOf(m));
        continue;
      }
      if (before->rssKB == m.rssKB && before->present == m.present) continue;
      std::fprintf(stderr, "    %lx-%lx %lld -> %lld kB %s %s\n", static_cast<unsigned long>(m.first),
                   static_cast<unsigned long>(m.end), static_cast<long long>(before->rssKB),
                   static_cast<long long>(m.rssKB), m.name.c_str(), nameOf(m));
      if (m.present.empty() || before->present.size() != m.present.size() ||
          m.name.rfind("/memfd:", 0) == 0)
        continue;
      for (size_t i = 0; i < m.present.size();) {
        if (m.present[i] == before->present[i]) {
          ++i;
          continue;
        }
        size_t k = i;
        while (k < m.present.size() && m.present[k] != before->present[k] && m.present[k] == m.present[i]) ++k;
        std::fprintf(stderr, "      %s %zu pages at %lx (file offset %lx)\n", m.present[i] ? "in" : "out", k - i,
                     static_cast<unsigned long>(m.first + i * 4096),
                     static_cast<unsigned long>(m.offset + i * 4096));
        i = k;
      }
    }
    for (const MapSnapshot& o : g_firstMaps) {
      bool kept = false;
      for (const MapSnapshot& m : now) kept = kept || (o.first == m.first && o.end == m.end && o.name == m.name);
      if (!kept && o.rssKB > 0)
        std::fprintf(stderr, "    gone %lx-%lx %lld kB %s\n", static_cast<unsigned long>(o.first),
                     static_cast<unsigned long>(o.end), static_cast<long long>(o.rssKB), o.name.c_str());
    }
  }
}

// Where the resident pages of the process are, one line on standard error: the figures of
// /proc/self/smaps by kind of mapping, with the anonymous mappings split into the layers' tile
// ranges, the large pictures and the rest, and what the allocator holds (mallinfo2: bytes in
// use, bytes free inside its heaps, bytes of its large blocks; its heaps from malloc_info).
// The tile tables are what the stores say they hold (touched pages of records and views); their
// pages are among the other anonymous ones. With TF_BENCH_MAPS set, each other anonymous mapping
// of 64 kB or more is listed too, with the large page flags of those of 1 MB or more.
void PrintAccount(const char* step, TPaper* paper, TFlowImage* flow) {
  std::vector<Range> tiles, pictures, maskRanges;
  std::vector<NamedRange> named;
  int64_t tableBytes = 0, neededTableBytes = 0;
  if (paper != nullptr) {
    for (int32_t i = 0; i < paper->GetLayerCount(); ++i)
      if (const CLayerData* layer = paper->GetLayer(i); layer != nullptr && layer->Store() != nullptr) {
        const CBlockVMTC& store = *layer->Store();
        const auto first = reinterpret_cast<uintptr_t>(store.ReservedBase());
        tiles.push_back({first, first + store.ReservedBytes()});
        named.push_back({tiles.back(), "(a layer's tiles)"});
        tableBytes += store.TableResidentBytes();
        // The table pages that hold a committed tile, at the bytes of a touched page of records.
        const int64_t pageBytes = int64_t{sizeof(STileInfo) * kTilesPerPage};
        std::vector<uint8_t> counted(static_cast<size_t>(store.TablePages()), 0);
        for (int32_t r = 0; r < store.TilesDown(); ++r)
          for (int32_t c = 0; c < store.TilesAcross(); ++c) {
            if (store.TileCommittedAt(c, r) && !counted[static_cast<size_t>(store.TilePage(c, r))]) {
              counted[static_cast<size_t>(store.TilePage(c, r))] = 1;
              neededTableBytes += pageBytes;
            }
          }
      }
    if (const CMaskMngr* masks = paper->MaskMngr())
      for (int32_t i = 0; i < masks->GetCount(); ++i)
        if (const CMaskData* mask = masks->GetMask(i); mask != nullptr && mask->Store() != nullptr) {
          const auto first = reinterpret_cast<uintptr_t>(mask->Store()->ReservedBase());
          maskRanges.push_back({first, first + mask->Store()->ReservedBytes()});
          tableBytes += mask->Store()->TableResidentBytes();
        }
    const char* imageNames[] = {"(display)", "(view)", "(pattern)", "(navigator)", "(working copy)",
                                "(work channel)"};
    const CDibCore* images[] = {&paper->DisplayPixels(),
                                &paper->ViewBuffer(),
                                &paper->PatternBuffer(),
                                paper->NavigatorImage(),
                                flow != nullptr ? &flow->ImageAsHeld() : nullptr,
                                flow != nullptr ? &flow->WorkChannel() : nullptr};
    for (size_t i = 0; i < std::size(images); ++i)
      if (const CDibCore* image = images[i]; image != nullptr && image->IsValid()) {
        const auto first = reinterpret_cast<uintptr_t>(image->Bits());
        pictures.push_back({first, first + static_cast<uintptr_t>(image->GetImageSize())});
        named.push_back({pictures.back(), imageNames[i]});
        if (std::getenv("TF_BENCH_SMAPS") != nullptr)
          std::fprintf(stderr, "    %s %lx-%lx\n", imageNames[i], static_cast<unsigned long>(pictures.back().first),
                       static_cast<unsigned long>(pictures.back().end));
      }
  }
  const auto inside = [](const std::vector<Range>& ranges, uintptr_t a, uintptr_t b) {
    for (const Range& r : ranges)
      if (a < r.end && r.first < b) return true;
    return false;
  };
  // kB by kind: file-backed (shared pages / private pages), heap, stack, tiles, pictures, other.
  int64_t fileShared = 0, filePrivate = 0, heap = 0, stack = 0, tileKB = 0, maskKB = 0, pictureKB = 0, other = 0;
  int64_t otherCount = 0, otherLargest = 0;
  if (FILE* f = std::fopen("/proc/self/smaps", "r")) {
    char line[512];
    uintptr_t a = 0, b = 0;
    char name[256] = "";
    int64_t rss = 0, anonymous = 0;
    const auto close = [&] {
      if (b == 0) return;
      if (inside(tiles, a, b)) {
        tileKB += rss;
      } else if (inside(maskRanges, a, b)) {
        maskKB += rss;
      } else if (inside(pictures, a, b)) {
        pictureKB += rss;
      } else if (name[0] == '/') {
        fileShared += rss - anonymous;
        filePrivate += anonymous;
      } else if (std::strcmp(name, "[heap]") == 0) {
        heap += rss;
      } else if (std::strncmp(name, "[stack", 6) == 0) {
        stack += rss;
      } else {
        if (std::getenv("TF_BENCH_MAPS") != nullptr && rss >= 64)
          std::fprintf(stderr, "    other %lx-%lx %lld kB of %lld kB %s\n", static_cast<unsigned long>(a),
                       static_cast<unsigned long>(b), static_cast<long long>(rss),
                       static_cast<long long>((b - a) / 1024), name);
        other += rss;
        if (rss > 0) ++otherCount;
        otherLargest = std::max(otherLargest, rss);
      }
    };
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned long x = 0, y = 0;
      int consumed = 0;
      if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s%n", &x, &y, &consumed) == 2 && consumed > 0) {
        close();
        a = x;
        b = y;
        rss = anonymous = 0;
        name[0] = 0;
        const char* rest = line + consumed;
        while (*rest == ' ') ++rest;
        std::snprintf(name, sizeof name, "%s", rest);
        if (char* nl = std::strchr(name, '\n')) *nl = 0;
      } else if (std::strncmp(line, "Rss:", 4) == 0) {
        rss = std::atoll(line + 4);
      } else if (std::strncmp(line, "Anonymous:", 10) == 0) {
        anonymous = std::atoll(line + 10);
      } else if (std::getenv("TF_BENCH_MAPS") != nullptr && rss >= 1024 &&
                 (std::strncmp(line, "AnonHugePages:", 14) == 0 || std::strncmp(line, "VmFlags:", 8) == 0)) {
        std::fprintf(stderr, "      %lx %s", static_cast<unsigned long>(a), line);
      }
    }
    close();
    std::fclose(f);
  }
  const struct mallinfo2 m = ::mallinfo2();
  int heaps = 0;
  {
    char* text = nullptr;
    size_t length = 0;
    if (FILE* f = ::open_memstream(&text, &length)) {
      ::malloc_info(0, f);
      std::fclose(f);
      for (const char* p = text; p != nullptr && (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) ++heaps;
      std::free(text);
    }
  }
  const auto kb = [](int64_t k) { return static_cast<double>(k) / 1024.0; };
  std::fprintf(stderr, "  %s: RSS %.1f (peak %.1f) = files %.1f shared + %.1f own, heap %.1f, stack %.1f,", step,
               MB(test::ProcessStatusBytes("VmRSS:")), MB(test::ProcessStatusBytes("VmHWM:")), kb(fileShared), kb(filePrivate), kb(heap),
               kb(stack));
  std::fprintf(stderr, " tiles %.1f, masks %.1f, pictures %.1f, other anonymous %.1f (%lld maps, largest %.1f);",
               kb(tileKB), kb(maskKB), kb(pictureKB), kb(other), static_cast<long long>(otherCount),
               kb(otherLargest));
  std::fprintf(stderr, " tile tables %.1f (pages with a committed tile %.1f);", MB(tableBytes),
               MB(neededTableBytes));
  std::fprintf(stderr, " malloc: in use %.1f, free in heaps %.1f, large blocks %.1f, %d heaps (MB)\n",
               MB(static_cast<int64_t>(m.uordblks)), MB(static_cast<int64_t>(m.fordblks)),
               MB(static_cast<int64_t>(m.hblkhd)), heaps);
  if (paper != nullptr) PrintMapChanges(step, named);  // the changes since the first document's account
}

// The resident kB of the process by kind, to the kB: the figures' tenths of a MB hide the
// growth of one stroke.
struct SResident {
  int64_t rss = 0, anonymous = 0, file = 0, shmem = 0;
};
SResident ResidentNow() {
  return SResident{test::ProcessStatusBytes("VmRSS:") / 1024, test::ProcessStatusBytes("RssAnon:") / 1024, test::ProcessStatusBytes("RssFile:") / 1024,
                   test::ProcessStatusBytes("RssShmem:") / 1024};
}
void PrintGrowth(const char* step, const SResident& since) {
  const SResident now = ResidentNow();
  std::fprintf(stderr, "  growth since shown, %s: RSS %+lld kB = anonymous %+lld, files %+lld, shared memory %+lld\n",
               step, static_cast<long long>(now.rss - since.rss), static_cast<long long>(now.anonymous - since.anonymous),
               static_cast<long long>(now.file - since.file), static_cast<long long>(now.shmem - since.shmem));
}

// A child's step report: written to the pipe, read by the parent.
void Report(int fd, const char* name, double peerMB, double seconds) {
  Figure f{};
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.peakMB = MB(test::ProcessStatusBytes("VmHWM:"));
  f.settledMB = MB(test::ProcessStatusBytes("VmRSS:"));
  f.privateMB = MB(test::ProcessStatusBytes("RssAnon:"));
  f.peerMB = peerMB;
  f.seconds = seconds;
  (void)!::write(fd, &f, sizeof f);
}

// Runs body(fd) in a child; collects its reports.
template <class Body>
bool InChild(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    test::ResetPeakResident();
    body(fds[1]);
    ::close(fds[1]);
    std::_Exit(0);
  }
  ::close(fds[1]);
  Figure f{};
  while (::read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f)) g_figures.push_back(f);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The window shows the document at fit zoom, as the document window does after opening it.
void ShowAtFit(HeadlessDocumentWindow& window) {
  TPaper& paper = window.Paper();
  window.clientSize = SSize{kClientWidth, kClientHeight};
  int32_t n = 1, d = 1;
  if (FitZoomRatio(paper.canvasWidth, paper.canvasHeight, kClientWidth, kClientHeight, 0.0f, false, n, d))
    paper.SetZoomRatio(n, d);
  paper.RedrawAll(false);
  paper.RenderView();
}

// A blank document, shown; optionally one stroke across it and a filter on a 1000 x 1000 selection.
void BlankDocument(int fd, int32_t width, int32_t height, bool paintAndFilter, const char* label,
                   bool transparent = false) {
  const double layerMB = MB(int64_t{width} * height * 4);
  ResetPixelWriters();
  HeadlessDocumentWindow window;
  TStroke stroke(2);
  CPenRender renderer(&stroke);
  window.stroke = &stroke;
  window.penRender = &renderer;
  TPaper& paper = window.Paper();
  // The stroke's points, as a pen gives them: made before the document is shown, so that the
  // figures after the stroke count the program's pages, not those of the maths library that
  // makes the input (TF_BENCH_LATE_POINTS makes them while the stroke is drawn instead).
  struct Point {
    float x, y, pressure;
  };
  const int32_t points = 3000;
  const bool latePoints = std::getenv("TF_BENCH_LATE_POINTS") != nullptr;
  const auto makePoint = [&](int32_t i) {
    const float t = static_cast<float>(i) / static_cast<float>(points - 1);
    const float y0 = static_cast<float>(height) / 2.0f;
    return Point{50.0f + t * static_cast<float>(width - 100), y0 + 0.3f * y0 * std::sin(t * 12.0f),
                 0.5f + 0.4f * std::sin(t * 40.0f)};
  };
  std::vector<Point> early;
  if (paintAndFilter && !latePoints)
    for (int32_t i = 0; i < points; ++i) early.push_back(makePoint(i));
  // The bench's own account (the mappings read, the allocator asked) is printed once before the
  // document is made, so that the library pages that reading needs count with the bench's set-up,
  // not with the stroke (TF_BENCH_LATE_ACCOUNT prints it first at "shown" instead).
  if (std::getenv("TF_BENCH_LATE_ACCOUNT") == nullptr) PrintAccount("before the document", nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  if (!paper.NewDocument("bench", &window.Flow(), true, false, 72, height, width)) std::_Exit(2);
  if (transparent) paper.showCanvasColor = 0;  // shown over the checker
  if (transparent) paper.backgroundPattern = 1;
  // The pen is ready before the document is shown, as the document window sets it up for a new
  // document (TDrawWindow::InitNewDocument: the stroke manager, then the tool window's pen: nib,
  // grade and stroke settings); the colour is the tool window's, set when the program starts.
  // TF_BENCH_LATE_PEN sets the pen up after "shown" instead, just before the stroke.
  StrokeRecordSource source(&stroke);
  const auto setUpPen = [&] {
    if (!paper.CreateStrokeMngr()) std::_Exit(3);
    paper.EventMngr()->stroke = &source;
    stroke.SetColor(0x00204080u);
    test::UsePlainRoundNib(paper, renderer, 16.0f);
  };
  const bool latePen = std::getenv("TF_BENCH_LATE_PEN") != nullptr;
  if (!latePen) setUpPen();
  ShowAtFit(window);
  // The navigator pane shows the whole canvas in a small picture, as the document window's pane
  // sizes it.
  if (TMTC* navigator = paper.NavigatorImage(); navigator != nullptr && navigator->Resize(200, 200))
    paper.UpdateNavigatorRect(SRectWH{0, 0, 200, 200});
  std::string name = std::string(label) + " shown";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  const SResident shown = ResidentNow();
  PrintPictures(name.c_str(), paper, window.Flow());
  PrintAccount(name.c_str(), &paper, &window.Flow());
  PrintGrowth("the account printed", shown);
  if (!paintAndFilter) return;

  if (latePen) setUpPen();
  TFlowImage* flow = &window.Flow();
  start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < points; ++i) {
    const Point p = latePoints ? makePoint(i) : early[static_cast<size_t>(i)];
    if (i == 0)
      paper.BeginStrokeMngr(flow, stroke, true, p.x, p.y, p.pressure);
    else
      paper.StrokeToMngr(flow, stroke, true, 0, p.x, p.y, p.pressure);
  }
  name = std::string(label) + " + stroke drawn";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  SRectWH rect{};
  paper.EndStrokeMngr(flow, stroke, true, rect, 0);
  name = std::string(label) + " + stroke merged";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  // The layer's thumbnail and the navigator follow the stroke, as the document window refreshes them.
  paper.UpdateThumbnailsRect(false, paper.GetActiveLayerIndex(), rect);
  name = std::string(label) + " + stroke ended";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  paper.RenderView();
  name = std::string(label) + " + stroke";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  // The pause the document window waits for after a stroke (TDrawWindow::PauseAfterWork): the
  // working copy hands back the rows the stroke wrote, now that the layer holds them.
  window.Flow().GiveBackWritten();
  name = std::string(label) + " + stroke, pause";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  PrintAccount(name.c_str(), &paper, &window.Flow());
  // The same pause gives back the rows the display composed for the view, which holds the
  // window's picture.
  paper.GiveBackDisplay();
  name = std::string(label) + " + stroke, pause: display";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintGrowth(name.c_str(), shown);
  PrintPictures(name.c_str(), paper, window.Flow());
  PrintAccount(name.c_str(), &paper, &window.Flow());

  start = std::chrono::steady_clock::now();
  const TPoint p1{width / 2 - 500, height / 2 - 500}, p2{width / 2 + 500, height / 2 + 500};
  paper.SelectRect(flow, paper.GetActiveLayerIndex(), true, 0, p1, p2);
  name = std::string(label) + " + selection 1000^2";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());
  test::ResetPeakResident();
  auto invert = [](FilterContext& c, const void*, int32_t) {
    static uint8_t table[1024];
    for (int32_t i = 0; i < 256; ++i)
      for (int32_t ch = 0; ch < 4; ++ch) table[4 * i + ch] = static_cast<uint8_t>(ch == 3 ? i : 255 - i);
    return MapByChannelTables(c, table, true);
  };
  {
    CFlt4Core core(paper, flow, paper.GetActiveLayerIndex(), +invert, true);
    if (core.IsValid()) core.Run0(81);
  }
  paper.RenderView();
  name = std::string(label) + " + filter 1000^2";
  Report(fd, name.c_str(), layerMB, Seconds(start));
  PrintPictures(name.c_str(), paper, window.Flow());

  // The whole layer flipped from the menu, nothing selected: the blank parts whose mirrored place
  // is blank too stay unwritten.
  paper.CancelSelection(flow, paper.GetActiveLayerIndex(), false);
  start = std::chrono::steady_clock::now();
  if (!RunFilterCommand(FilterKey::FlipHorizontal, paper, flow, paper.GetActiveLayerIndex(), false)) std::_Exit(4);
  paper.RenderView();
  // A step reported as it ends and after the pause that follows it.
  const auto stepThenPause = [&](const char* step) {
    name = std::string(label) + step;
    Report(fd, name.c_str(), layerMB, Seconds(start));
    PrintPictures(name.c_str(), paper, window.Flow());
    window.Flow().GiveBackWritten();
    paper.GiveBackDisplay();
    name += ", pause";
    Report(fd, name.c_str(), layerMB, Seconds(start));
    PrintAccount(name.c_str(), &paper, &window.Flow());
  };
  stepThenPause(" + flip whole layer");
  // The flip undone: the layer as it was, read back into the working copy.
  start = std::chrono::steady_clock::now();
  SRectWH undone{};
  if (!paper.Undo(flow, paper.GetActiveLayerIndex(), undone)) std::_Exit(5);
  paper.RenderView();
  stepThenPause(" + flip undone");
}

// The tiny recording: a 64 x 48 document whose one add-layer packet asks for 23000 x 23000.
bool WriteHugeLayerRecording(const std::string& path) {
  test::RecordingDocument d(64, 48);
  if (!d.ok) return false;
  d.Events().writeAddLayer(1, 23000, false, true, 255, 3, 23000);
  CPaperEventFileDocument document(d.Paper());
  CEventMngr& events = d.Events();
  return SaveEventFile(path, document, false, events.fileFlags, events.version, false);
}

// The hostile form: the same add-layer packet again and again (a few bytes each), every add of a
// blank 23000 x 23000 layer; the program renders it in the time of the single add's recording
// plus a little per add (goal: 1000 adds within 2 s).
constexpr int32_t kRepeatedAdds = 1000;
bool WriteRepeatedHugeLayerRecording(const std::string& path) {
  test::RecordingDocument d(64, 48);
  if (!d.ok) return false;
  for (int32_t i = 0; i < kRepeatedAdds; ++i)
    d.Events().writeAddLayer(static_cast<int16_t>(1 + i), 23000, false, true, 255, 3, 23000);
  CPaperEventFileDocument document(d.Paper());
  CEventMngr& events = d.Events();
  return SaveEventFile(path, document, false, events.fileFlags, events.version, false);
}

// Runs the program in render mode on the file; peak RSS of the child and its seconds. The child
// starts from a forked copy (RunProgram): a spawned one was charged with this process's own peak.
bool RenderWithProgram(const std::string& file, const std::string& out, double& peakMB, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  int64_t peak = 0, from = 0;
  if (bench::RunProgram({TF_PROGRAM_PATH, "-render", "-o:" + out, file}, nullptr, peak, from) < 0) return false;
  seconds = Seconds(start);
  peakMB = bench::MB(peak);
  return true;
}

// 20 layers of 4096 x 4096 with walks painted into each, saved.
bool WriteLayeredDocument(const std::string& path) {
  constexpr int32_t kSide = 4096;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  if (!paper.NewDocument("bench", &window.Flow(), true, false, 72, kSide, kSide)) return false;
  for (int i = 1; i < 20; ++i) paper.Layers().AddLayer(kSide, kSide, true, 255, false, 3);
  uint64_t seed = 0x5EED1234u;
  for (int i = 0; i < 20; ++i) {
    CBlockVMTC& store = *paper.GetLayer(i)->Store();
    for (int w = 0; w < 6; ++w)
      PaintWalkStroke(store, kSide, seed, 0x00102030u * static_cast<uint32_t>(i + 1), 12, 3000);
    store.Compact();
  }
  return SaveDocFile(path, paper, 0xFFFFFFFFu);
}

void OpenLayeredDocument(int fd, const std::string& path) {
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  PrintAccount("before opening", &paper, &window.Flow());
  const auto start = std::chrono::steady_clock::now();
  if (LoadDocFile(path, paper) != 0) std::_Exit(4);
  PrintAccount("file read", &paper, &window.Flow());
  paper.SyncFlowImage(&window.Flow(), paper.GetActiveLayerIndex(), true);
  PrintAccount("working copy loaded", &paper, &window.Flow());
  ShowAtFit(window);
  int64_t committed = 0;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) committed += paper.GetLayer(i)->Store()->CommittedBytes();
  const int64_t windowPicture = int64_t{kClientWidth} * kClientHeight * 4;
  Report(fd, "20 x 4096^2 .tfi opened", MB(committed + windowPicture), Seconds(start));
  PrintPictures("20 x 4096^2 .tfi opened", paper, window.Flow());
  PrintAccount("20 x 4096^2 .tfi opened", &paper, &window.Flow());
  // Left alone, the document window pauses (TDrawWindow::PauseAfterWork): the working copy and
  // the display give back what the view no longer needs.
  window.Flow().GiveBackWritten();
  paper.GiveBackDisplay();
  Report(fd, "20 x 4096^2 .tfi opened, pause", MB(committed + windowPicture), Seconds(start));
  PrintPictures("20 x 4096^2 .tfi opened, pause", paper, window.Flow());
  PrintAccount("20 x 4096^2 .tfi opened, pause", &paper, &window.Flow());
}

void BM_Blank10000(benchmark::State& state) {
  for (auto _ : state)
    if (!InChild([](int fd) { BlankDocument(fd, 10000, 10000, true, "blank 10000^2"); }))
      state.SkipWithError("the child failed");
}

void BM_Blank4000x3000(benchmark::State& state) {
  for (auto _ : state)
    if (!InChild([](int fd) { BlankDocument(fd, 4000, 3000, false, "blank 4000x3000"); }))
      state.SkipWithError("the child failed");
}

void BM_Blank10000Transparent(benchmark::State& state) {
  for (auto _ : state)
    if (!InChild([](int fd) { BlankDocument(fd, 10000, 10000, false, "blank 10000^2 transparent", true); }))
      state.SkipWithError("the child failed");
}

// A 10000 x 10000 document whose layer is one opaque colour (as a picture of one colour opened
// as a document leaves it once its store is compacted): loaded into the working copy and shown.
void FilledDocument(int fd) {
  constexpr int32_t kSide = 10000;
  ResetPixelWriters();
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  const auto start = std::chrono::steady_clock::now();
  if (!paper.NewDocument("bench", &window.Flow(), true, false, 72, kSide, kSide)) std::_Exit(2);
  CBlockVMTC& store = *paper.GetLayer(0)->Store();
  SRectWH all{0, 0, kSide, kSide};
  store.FillRect(all, 0xFF336699u);
  store.Compact();
  paper.SyncFlowImage(&window.Flow(), 0, true);
  ShowAtFit(window);
  Report(fd, "10000^2 of one colour shown", MB(int64_t{kSide} * kSide * 4), Seconds(start));
}

void BM_Filled10000(benchmark::State& state) {
  for (auto _ : state)
    if (!InChild([](int fd) { FilledDocument(fd); })) state.SkipWithError("the child failed");
}

void BM_RenderHugeLayerRecording(benchmark::State& state) {
  const std::string file = g_folder + "/huge_layer.te4";
  if (!WriteHugeLayerRecording(file)) {
    state.SkipWithError("no recording");
    return;
  }
  const double fileBytes = static_cast<double>(fs::file_size(file));
  for (auto _ : state) {
    double peak = 0, seconds = 0;
    fs::create_directories(g_folder + "/out");
    if (!RenderWithProgram(file, g_folder + "/out", peak, seconds)) {
      state.SkipWithError("the program did not run");
      return;
    }
    Figure f{};
    std::snprintf(f.name, sizeof f.name, "%.0f-byte recording, 23000^2 layer, -render", fileBytes);
    f.peakMB = peak;
    f.settledMB = -1;
    f.privateMB = -1;
    f.peerMB = MB(int64_t{23000} * 23000 * 4);
    f.seconds = seconds;
    g_figures.push_back(f);
  }
}

// The recording of 1000 adds beside the one of a single add: the program's seconds of each, and
// the seconds an add costs above the single one's render.
void BM_RenderRepeatedHugeLayerAdds(benchmark::State& state) {
  const std::string once = g_folder + "/huge_layer.te4";
  const std::string many = g_folder + "/huge_layer_adds.te4";
  if (!WriteHugeLayerRecording(once) || !WriteRepeatedHugeLayerRecording(many)) {
    state.SkipWithError("no recording");
    return;
  }
  const double fileBytes = static_cast<double>(fs::file_size(many));
  for (auto _ : state) {
    double peak = 0, seconds = 0, peakOnce = 0, secondsOnce = 0;
    fs::create_directories(g_folder + "/out");
    if (!RenderWithProgram(once, g_folder + "/out", peakOnce, secondsOnce) ||
        !RenderWithProgram(many, g_folder + "/out", peak, seconds)) {
      state.SkipWithError("the program did not run");
      return;
    }
    Figure f{};
    std::snprintf(f.name, sizeof f.name, "%.0f-byte recording, %d adds of 23000^2", fileBytes, kRepeatedAdds);
    f.peakMB = peak;
    f.settledMB = -1;
    f.privateMB = -1;
    f.peerMB = peakOnce;
    f.seconds = seconds;
    g_figures.push_back(f);
    std::printf("%d adds of a 23000^2 layer rendered in %.2f s (goal <= 2 s); one add's recording %.2f s: "
                "%.2f ms an add above it\n",
                kRepeatedAdds, seconds, secondsOnce, (seconds - secondsOnce) * 1e3 / (kRepeatedAdds - 1));
  }
}

void BM_Open20Layers(benchmark::State& state) {
  const std::string file = g_folder + "/layers20.tfi";
  if (!fs::exists(file) && !WriteLayeredDocument(file)) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state)
    if (!InChild([&](int fd) { OpenLayeredDocument(fd, file); })) state.SkipWithError("the child failed");
}

BENCHMARK(BM_Blank10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blank10000Transparent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filled10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blank4000x3000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderHugeLayerRecording)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRepeatedHugeLayerAdds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open20Layers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  char pattern[] = "/tmp/bench_memory.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 0;
  tf::g_folder = pattern;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::filesystem::create_directories(tf::g_folder + "/config");
  std::filesystem::create_directories(tf::g_folder + "/runtime");
  ::chmod((tf::g_folder + "/runtime").c_str(), 0700);
  setenv("XDG_CONFIG_HOME", (tf::g_folder + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (tf::g_folder + "/runtime").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-44s %9s %11s %11s %9s %10s %8s\n", "case", "peak MB", "settled MB", "private MB", "peer MB",
              "peak/peer", "seconds");
  for (const tf::Figure& f : tf::g_figures)
    std::printf("%-44s %9.1f %11.1f %11.1f %9.1f %10.2f %8.2f\n", f.name, f.peakMB, f.settledMB, f.privateMB,
                f.peerMB, f.peerMB > 0 ? f.peakMB / f.peerMB : 0.0, f.seconds);
  std::error_code ignored;
  std::filesystem::remove_all(tf::g_folder, ignored);
  return 0;
}
