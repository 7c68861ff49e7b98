#include "files/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "files/ImageCodec.h"
#include "platform/DenseMemory.h"
#include "platform/Stream.h"

namespace tf {

namespace {

// The library's errors come back here: error_exit jumps to the frame that set the jump, which
// holds no C++ object with a destructor (each phase below is such a frame), and messages are
// dropped instead of printed.
struct SJpegErrors {
  jpeg_error_mgr pub;
  jmp_buf jump;
  void (*emitDefault)(j_common_ptr, int);
  // Decoding arithmetic-coded data, which has no byte floor: the end of the data decides.
  bool watchEnd;
  // A picture of several scans whose coefficients are large: its scans' ends are judged.
  bool judgeScanEnds;
  // The same, Huffman-coded: its first scan's data must reach half its rows.
  bool judgeHuffmanFirstScan;
  bool firstScanEndedEarly;  // its first scan's data ended at a marker before half its rows
  JDIMENSION judgedRows;     // iMCU rows of the first scan whose DC values were judged
  // The coefficient arrays of the picture's components, as the library requested them.
  jvirt_barray_ptr (*requestBlocks)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
  jvirt_barray_ptr blockArrays[MAX_COMPONENTS];
  int blockArrayCount;
  bool ranOut;          // the source ran out (the library's end-of-data warning)
  JDIMENSION keepRows;  // output rows that any data reached
  bool noMemory;        // the library could not allocate (or was held to less than it needs)
  bool readFailed;      // the stream gave fewer bytes than it holds
};

// Ends the decode through the jump: a damaged file unless a flag says otherwise.
void Refuse(j_common_ptr info) { longjmp(reinterpret_cast<SJpegErrors*>(info->err)->jump, 1); }

void ErrorExit(j_common_ptr info) {
  const int code = info->err->msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
    reinterpret_cast<SJpegErrors*>(info->err)->noMemory = true;
  Refuse(info);
}
void OutputMessage(j_common_ptr) {}

// Output columns one block covers.
JDIMENSION DctScaledWidth(j_decompress_ptr info) {
#if JPEG_LIB_VERSION >= 70
  return static_cast<JDIMENSION>(info->min_DCT_h_scaled_size);
#else
  return static_cast<JDIMENSION>(info->min_DCT_scaled_size);
#endif
}

// Output rows one iMCU row covers.
JDIMENSION RowsPerImcuRow(j_decompress_ptr info) {
#if JPEG_LIB_VERSION >= 70
  return static_cast<JDIMENSION>(info->max_v_samp_factor * info->min_DCT_v_scaled_size);
#else
  return static_cast<JDIMENSION>(info->max_v_samp_factor * info->min_DCT_scaled_size);
#endif
}

// The end of watched data: where the source ran out tells a damaged or made-up stream from a
// small genuine one (a flat picture codes to a few bytes). Data that runs out in the first scan
// before half the iMCU rows were read is refused at once (an error, through the jump). Later in
// the first scan, the rows up to the end of the iMCU row it ran out in are kept; after the first
// scan, every row. In a judged picture (see WatchMarkers) whose first scan's data ended at a
// marker before half its rows, any warning of the library in that scan refuses it there: the
// zeros after a genuine encoder's data decode without one, while after data meant for another
// frame they decode to a bad code, or the restart marker the decoder looks for is missing (each
// restart starts the decoder afresh, and the zeros after it decode to flat values that the DC
// values would not tell).
//
// Huffman coding spends at least a bit on every block of a first scan (DC values), so a genuine
// one meets no marker before its last block. In a picture of several scans whose coefficients
// are large, a first scan that meets one before half its rows (the library's warning) is refused
// there: the rest would be made up at the whole picture's cost (a small picture's data under a
// patched frame, with padding inside its last scan that passes the byte floor). The end marker a
// source gives where the file ends is not such a marker: a file cut short keeps its picture.
void EmitMessage(j_common_ptr info, int level) {
  SJpegErrors* errors = reinterpret_cast<SJpegErrors*>(info->err);
  if (level < 0 && errors->judgeHuffmanFirstScan && info->is_decompressor &&
      info->err->msg_code == JWRN_HIT_MARKER) {
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number <= 1 && d->unread_marker != JPEG_EOI &&
        JpegRanOutTooEarly(d->input_iMCU_row, d->total_iMCU_rows))
      Refuse(info);
  }
  if (level < 0 && errors->watchEnd && !errors->ranOut && info->is_decompressor) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if (info->err->msg_code == JWRN_JPEG_EOF) {
      errors->ranOut = true;
      errors->keepRows = d->output_height;
      if (d->input_scan_number <= 1) {
        if (JpegRanOutTooEarly(d->input_iMCU_row, d->total_iMCU_rows)) Refuse(info);
        const uint64_t keep = (uint64_t{d->input_iMCU_row} + 1) * RowsPerImcuRow(d);
        errors->keepRows = static_cast<JDIMENSION>(std::min<uint64_t>(keep, d->output_height));
      }
    } else if (errors->judgeScanEnds && d->input_scan_number <= 1 &&
               (errors->firstScanEndedEarly ||
                (d->unread_marker != 0 && JpegRanOutTooEarly(d->input_iMCU_row, d->total_iMCU_rows)))) {
      Refuse(info);
    }
  }
  errors->emitDefault(info, level);
}

// Markers that may follow a scan's data: tables and other segments between scans, a restart,
// the next scan, the line count, the end. Anything else there (another frame or image start, an
// unknown marker) is an error the library raises when it reads it.
bool CanFollowScan(int marker) {
  return marker == 0x01 || marker == 0xC4 || marker == 0xCC || (marker >= 0xD0 && marker <= 0xDD && marker != 0xD8) ||
         (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Whether every DC value of iMCU rows [from, to) of the scan's components is one an 8-bit
// picture can have: a block's DC is its samples' mean (-128..127) times 8, quantised, so its
// magnitude times its quantiser is at most 1024 (2048 leaves room for any encoder's rounding).
// A scan of point transform Al sends each value shifted right by Al, and the library holds it
// shifted back: a negative value comes back rounded away from zero by up to 2^Al - 1, so the
// value judged is the one nearest zero that the held one can stand for.
bool DcValuesPossible(j_decompress_ptr d, const SJpegErrors& errors, JDIMENSION from, JDIMENSION to) {
  const int64_t limit = int64_t{1} << (d->data_precision + 3);
  const int64_t rounding = (int64_t{1} << std::clamp(d->Al, 0, 15)) - 1;
  for (int i = 0; i < d->comps_in_scan; ++i) {
    const jpeg_component_info* c = d->cur_comp_info[i];
    if (c->component_index >= errors.blockArrayCount || c->quant_table == nullptr) return false;
    const int64_t step = c->quant_table->quantval[0];
    const JDIMENSION rowsPerImcuRow = static_cast<JDIMENSION>(c->v_samp_factor);
    for (JDIMENSION r = from; r < to; ++r) {
      const JDIMENSION first = r * rowsPerImcuRow;
      if (first >= c->height_in_blocks) break;
      const JDIMENSION count = std::min(rowsPerImcuRow, c->height_in_blocks - first);
      JBLOCKARRAY rows = d->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(d),
                                                    errors.blockArrays[c->component_index], first, count, FALSE);
      for (JDIMENSION y = 0; y < count; ++y)
        for (JDIMENSION x = 0; x < c->width_in_blocks; ++x) {
          const int64_t held = rows[y][x][0];
          const int64_t least = held < 0 ? std::max<int64_t>(-held - rounding, 0) : held;
          if (least * step > limit) return false;
        }
    }
  }
  return true;
}

// Called by the library once per iMCU row read and per call for rows. Arithmetic-coded data that
// meets a marker ends there and the decoder goes on with zeros (legal: an encoder drops the
// code's final zero bytes, and a flat picture needs next to none). When that marker cannot follow
// a scan the file fails once the library reads it, after the whole scan was decoded from zeros:
// it fails at once instead. In a picture of several scans every scan fills the coefficients of
// the whole picture before the first row comes out, so a few bytes declaring a large picture
// (a small one's data under a patched frame) cost the whole picture in memory and time. Where
// its coefficients are large (judgeScanEnds) and its first scan (every block's DC value) has
// data that ends at a marker before half its rows, that scan's DC values are judged row by row
// as they are decoded: zeros past a genuine encoder's data decode to the zero differences it
// dropped (a flat part), while zeros past data meant for a smaller frame soon decode to values
// no picture has, and the file is refused there as damaged (or at a warning of the library in
// that scan, EmitMessage). A first scan that is not one of DC values is refused at such an end
// outright. Later scans are not judged: a picture of flat blocks codes its AC scans in next to
// nothing. A picture of one scan is decoded row by row as far as it is kept, at the cost of the
// kept rows alone, and is not judged so (a genuine flat picture ends its data in its first
// rows). Data cut short by the file's end is judged by EmitMessage instead.
void WatchMarkers(j_common_ptr info) {
  SJpegErrors* errors = reinterpret_cast<SJpegErrors*>(info->err);
  if (!errors->watchEnd || !info->is_decompressor) return;
  const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
  const int marker = d->unread_marker;
  if (marker != 0 && !CanFollowScan(marker)) Refuse(info);
  if (!errors->judgeScanEnds || errors->ranOut || d->input_scan_number > 1) return;
  if (marker != 0 && !errors->firstScanEndedEarly && JpegRanOutTooEarly(d->input_iMCU_row, d->total_iMCU_rows)) {
    if (d->Ss != 0 || d->Ah != 0) Refuse(info);
    errors->firstScanEndedEarly = true;
  }
  if (!errors->firstScanEndedEarly || errors->judgedRows >= d->input_iMCU_row) return;
  if (!DcValuesPossible(d, *errors, errors->judgedRows, d->input_iMCU_row)) Refuse(info);
  errors->judgedRows = d->input_iMCU_row;
}

// The library's request for a coefficient array, kept: the arrays of a judged picture are read
// while its first scan is decoded.
jvirt_barray_ptr RequestBlocks(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                               JDIMENSION rows, JDIMENSION maxAccess) {
  SJpegErrors* errors = reinterpret_cast<SJpegErrors*>(info->err);
  const jvirt_barray_ptr array = errors->requestBlocks(info, pool, preZero, blocksPerRow, rows, maxAccess);
  if (errors->blockArrayCount < MAX_COMPONENTS) errors->blockArrays[errors->blockArrayCount++] = array;
  return array;
}

void InstallErrors(SJpegErrors& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.output_message = OutputMessage;
  errors.emitDefault = errors.pub.emit_message;
  errors.pub.emit_message = EmitMessage;
  errors.watchEnd = false;
  errors.judgeScanEnds = false;
  errors.judgeHuffmanFirstScan = false;
  errors.firstScanEndedEarly = false;
  errors.judgedRows = 0;
  errors.requestBlocks = nullptr;
  errors.blockArrayCount = 0;
  errors.ranOut = false;
  errors.keepRows = 0;
  errors.noMemory = false;
  errors.readFailed = false;
}

// A stream read in pieces as the library asks; its end is met as the memory source meets it.
struct SStreamSource {
  jpeg_source_mgr pub;  // first: what the library sees
  Stream* stream;
  uint64_t size;
  uint64_t offset;  // bytes read from the stream
  bool* readFailed;
  JOCTET buffer[64 * 1024];
};

void SourceNothing(j_decompress_ptr) {}

boolean FillFromStream(j_decompress_ptr info) {
  SStreamSource* src = reinterpret_cast<SStreamSource*>(info->src);
  const uint64_t want = std::min<uint64_t>(sizeof src->buffer, src->size - src->offset);
  if (want == 0) {
    // The end: a warning and an end marker, as jpeg_mem_src gives.
    WARNMS(info, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  if (src->stream->Read(src->buffer, static_cast<int64_t>(want)) != static_cast<int64_t>(want)) {
    *src->readFailed = true;
    ERREXIT(info, JERR_FILE_READ);
  }
  src->offset += want;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(want);
  return TRUE;
}

// As jpeg_mem_src skips: through the pieces (segments are at most 64 KB), past the end with its
// warning.
void SkipInStream(j_decompress_ptr info, long count) {
  jpeg_source_mgr* src = info->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (void)src->fill_input_buffer(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

struct SDecodeState {
  jpeg_decompress_struct info;
  SJpegErrors errors;
  jpeg_progress_mgr progress;
  bool created;
  JDIMENSION reached;     // rows decoded
  uint64_t blocks;        // 8 x 8 blocks of all components
  // Bytes of the scans' data from the first scan's on, up to the end marker, counted as far as
  // the byte floor of a Huffman-coded picture needs (JpegDataCanHoldPicture).
  uint64_t entropyBytes;
  SStreamSource stream;   // the source when the bytes come from a stream
};

// Why the library stopped: memory, the stream, or the data.
uint8_t FailureOf(const SDecodeState& s) {
  if (s.errors.noMemory) return kImageNoMemory;
  if (s.errors.readFailed) return kImageShortRead;
  return kImageCorrupt;
}

}  // namespace

bool JpegDataCanHoldPicture(bool arithmetic, uint64_t blocks, uint64_t entropyBytes) {
  // Huffman coding spends at least one bit on every block of every component (its DC
  // code), so a complete picture needs at least blocks / 8 bytes after the headers. With
  // fewer the rest would be made up by the source, at the cost of the whole declared size.
  // Arithmetic coding has no such floor: where its data runs out decides (JpegRanOutTooEarly).
  if (arithmetic) return true;
  return entropyBytes >= (blocks + 7) / 8;
}

bool JpegRanOutTooEarly(uint64_t rowsRead, uint64_t rows) { return rowsRead * 2 < rows; }

namespace {

// The bytes of the scans' data, read on from a scan's data: its stuffed bytes and restart
// markers count, the segments between scans (tables, comments) do not, and the end marker ends
// the count. Bytes after the end marker are not the picture's, however many there are.
class CScanDataCount {
 public:
  explicit CScanDataCount(uint64_t enough) : enough_(enough) {}
  uint64_t Count() const { return count_; }
  // Reads on through bytes: true once the end marker is met or enough bytes are counted.
  bool Read(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size && !Done(); ++i) Step(bytes[i]);
    return Done();
  }
  bool Done() const { return ended_ || count_ >= enough_; }

 private:
  enum class State { kData, kDataMarker, kBetween, kBetweenMarker, kLengthHigh, kLengthLow, kSegment };
  void Step(uint8_t b) {
    switch (state_) {
      case State::kData:
        if (b == 0xFF)
          state_ = State::kDataMarker;
        else
          ++count_;
        break;
      case State::kDataMarker:
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
          count_ += 2;  // a stuffed byte or a restart marker: still the scan's data
          state_ = State::kData;
        } else if (b != 0xFF) {
          Marker(b);
        }
        break;
      case State::kBetween:
        if (b == 0xFF) state_ = State::kBetweenMarker;
        break;
      case State::kBetweenMarker:
        if (b == 0x00 || b == 0x01 || (b >= 0xD0 && b <= 0xD7))
          state_ = State::kBetween;
        else if (b != 0xFF)
          Marker(b);
        break;
      case State::kLengthHigh:
        left_ = uint32_t{b} << 8;
        state_ = State::kLengthLow;
        break;
      case State::kLengthLow:
        left_ |= b;
        if (left_ < 2) {
          ended_ = true;  // a damaged length: nothing after it is read as data
          break;
        }
        left_ -= 2;
        state_ = State::kSegment;
        if (left_ == 0) SegmentEnded();
        break;
      case State::kSegment:
        if (--left_ == 0) SegmentEnded();
        break;
    }
  }
  void Marker(uint8_t code) {
    if (code == 0xD9) {
      ended_ = true;
      return;
    }
    marker_ = code;
    state_ = State::kLengthHigh;
  }
  void SegmentEnded() { state_ = marker_ == 0xDA ? State::kData : State::kBetween; }

  uint64_t enough_;
  uint64_t count_ = 0;
  bool ended_ = false;
  State state_ = State::kData;
  uint8_t marker_ = 0;
  uint32_t left_ = 0;
};

// The scans' data from where the source stands (the first scan's data) up to the end marker,
// counted until `enough`: the bytes the source holds, then those a stream has yet to give, read
// in pieces and the stream put back where it stood. False when the stream could not be read.
bool CountScanData(SDecodeState* s, uint64_t enough, uint64_t& count) {
  CScanDataCount scanData(enough);
  scanData.Read(s->info.src->next_input_byte, s->info.src->bytes_in_buffer);
  SStreamSource& in = s->stream;
  if (!scanData.Done() && s->info.src == &in.pub && in.offset < in.size) {
    const int64_t at = in.stream->Position();
    if (at < 0) return false;
    uint8_t piece[16 * 1024];
    for (uint64_t offset = in.offset; offset < in.size && !scanData.Done();) {
      const int64_t want = static_cast<int64_t>(std::min<uint64_t>(sizeof piece, in.size - offset));
      if (in.stream->Read(piece, want) != want) return false;
      offset += static_cast<uint64_t>(want);
      scanData.Read(piece, static_cast<size_t>(want));
    }
    if (!in.stream->SetPosition(at)) return false;
  }
  count = scanData.Count();
  return true;
}

// Phase 1: headers, output colour space and size. False when the library raised an error.
bool DecodeStart(SDecodeState* s, const SImageSource& source, int32_t denominator) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_create_decompress(&s->info);
  s->created = true;
  if (source.stream != nullptr) {
    SStreamSource& in = s->stream;
    in.pub.init_source = SourceNothing;
    in.pub.fill_input_buffer = FillFromStream;
    in.pub.skip_input_data = SkipInStream;
    in.pub.resync_to_restart = jpeg_resync_to_restart;
    in.pub.term_source = SourceNothing;
    in.pub.next_input_byte = nullptr;
    in.pub.bytes_in_buffer = 0;
    in.stream = source.stream;
    in.size = source.size;
    in.offset = 0;
    in.readFailed = &s->errors.readFailed;
    s->info.src = &in.pub;
  } else {
    jpeg_mem_src(&s->info, source.data, static_cast<unsigned long>(source.size));
  }
  jpeg_read_header(&s->info, TRUE);
  // The source stands at the first scan's data now.
  s->errors.watchEnd = s->info.arith_code != 0;
  if (s->errors.watchEnd) {
    s->progress.progress_monitor = WatchMarkers;
    s->info.progress = &s->progress;
  }
  s->blocks = 0;
  for (int i = 0; i < s->info.num_components; ++i)
    s->blocks += uint64_t{s->info.comp_info[i].width_in_blocks} * s->info.comp_info[i].height_in_blocks;
  // Only Huffman-coded data has a byte floor to count against.
  s->entropyBytes = 0;
  if (!s->info.arith_code && !CountScanData(s, (s->blocks + 7) / 8, s->entropyBytes)) {
    s->errors.readFailed = true;
    ERREXIT(&s->info, JERR_FILE_READ);
  }
  // Two bytes a coefficient; below the floor a made-up picture costs little.
  constexpr uint64_t kJudgedCoefficientBytes = uint64_t{64} << 20;
  const bool judged = jpeg_has_multiple_scans(&s->info) && s->blocks * 128 > kJudgedCoefficientBytes;
  s->errors.judgeScanEnds = judged && s->errors.watchEnd;
  s->errors.judgeHuffmanFirstScan = judged && !s->info.arith_code;
  if (s->errors.judgeScanEnds) {
    s->errors.requestBlocks = s->info.mem->request_virt_barray;
    s->info.mem->request_virt_barray = RequestBlocks;
  }
  const J_COLOR_SPACE in = s->info.jpeg_color_space;
  s->info.out_color_space = (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_EXT_BGRA;
  s->info.scale_num = 1;
  s->info.scale_denom = static_cast<unsigned>(denominator);
  jpeg_calc_output_dimensions(&s->info);
  return true;
}

// Phase 2: every row into out (4 bytes a pixel, rows stride bytes apart). The rows' memory is
// made ready a band at a time as the decoder reaches them, so a stream that stops early costs
// only the rows it reached. False when the library raised an error or the data ran out too early.
bool DecodeRows(SDecodeState* s, uint8_t* out, int64_t stride) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_start_decompress(&s->info);
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  constexpr int64_t kBand = int64_t{4} << 20;
  const int64_t total = static_cast<int64_t>(s->info.output_height) * stride;
  int64_t ready = 0;
  JSAMPROW rows[16];
  while (s->info.output_scanline < s->info.output_height) {
    // Watched data that ran out: the rows no data reached are not decoded.
    if (s->errors.ranOut && s->info.output_scanline >= s->errors.keepRows) break;
    const JDIMENSION at = s->info.output_scanline;
    const JDIMENSION count = s->info.output_height - at < 16 ? s->info.output_height - at : 16;
    const int64_t need = static_cast<int64_t>(at + count) * stride;
    if (need > ready) {
      // Bands end on large pages, so that together they cover the span as one call would.
      const uintptr_t base = reinterpret_cast<uintptr_t>(out);
      const uintptr_t end = (base + static_cast<uintptr_t>(std::max(need, ready + kBand)) + kLargePage - 1) /
                            kLargePage * kLargePage;
      const int64_t next = std::min(total, static_cast<int64_t>(end - base));
      PrepareDenseMemory(out + ready, static_cast<size_t>(next - ready));
      ready = next;
    }
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = out + static_cast<int64_t>(at + i) * stride;
    if (jpeg_read_scanlines(&s->info, rows, count) == 0) break;
  }
  // A Huffman-coded file cut short has had its end made up by the source (libjpeg's warning):
  // its rows are left as decoded. Arithmetic-coded rows no data reached are not.
  s->reached = s->info.output_scanline;
  if (s->errors.ranOut) s->reached = std::min(s->reached, s->errors.keepRows);
  if (s->reached < s->info.output_height) jpeg_abort_decompress(&s->info);
  else jpeg_finish_decompress(&s->info);
  return true;
}

// Phase 2 of a picture read cut to its top left: the first keptHeight rows, each cut to keptWidth
// pixels, into out (rows 4 * keptWidth bytes apart). The decoder works only the columns of the
// kept part (jpeg_crop_scanline, widened to its block columns) and stops after the kept rows:
// what lies below is never decoded. The rows pass through 16 of the cropped width, which the
// library makes and frees with the decode.
bool DecodeRowsTopLeft(SDecodeState* s, uint8_t* out, JDIMENSION keptWidth, JDIMENSION keptHeight) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_start_decompress(&s->info);
  // The cropped region's right edge is upsampled as the picture's edge is: one iMCU column more
  // than is kept keeps every kept pixel's colour as the whole picture's decode gives it.
  const JDIMENSION column = static_cast<JDIMENSION>(s->info.max_h_samp_factor * DctScaledWidth(&s->info));
  const JDIMENSION wanted = (keptWidth + column - 1) / column * column + column;
  if (wanted < s->info.output_width) {
    JDIMENSION left = 0, width = wanted;
    jpeg_crop_scanline(&s->info, &left, &width);
  }
  if (s->info.output_width < keptWidth) ERREXIT(&s->info, JERR_BAD_LENGTH);
  const JDIMENSION rowBytes = 4 * s->info.output_width;
  JSAMPARRAY band = (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info), JPOOL_IMAGE, rowBytes, 16);
  const size_t keptBytes = size_t{4} * keptWidth;
  PrepareDenseMemory(out, keptBytes * keptHeight);
  while (s->info.output_scanline < keptHeight) {
    if (s->errors.ranOut && s->info.output_scanline >= s->errors.keepRows) break;
    const JDIMENSION at = s->info.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(keptHeight - at, 16);
    const JDIMENSION read = jpeg_read_scanlines(&s->info, band, count);
    for (JDIMENSION i = 0; i < read; ++i) std::memcpy(out + keptBytes * (at + i), band[i], keptBytes);
    if (read == 0) break;
  }
  s->reached = std::min(s->info.output_scanline, keptHeight);
  if (s->errors.ranOut) s->reached = std::min(s->reached, s->errors.keepRows);
  // The rows below are not wanted: the decode ends here.
  jpeg_abort_decompress(&s->info);
  return true;
}

inline uint8_t MulDiv255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return static_cast<uint8_t>(((t >> 8) + t) >> 8);
}

// CMYK rows in place to B, G, R, 255. Adobe's files store the values inverted.
void CmykToBgra(uint8_t* row, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, row += 4) {
    uint32_t c = row[0], m = row[1], y = row[2], k = row[3];
    if (inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    const uint32_t nk = 255 - k;
    const uint8_t r = static_cast<uint8_t>(nk - MulDiv255(c, nk));
    const uint8_t g = static_cast<uint8_t>(nk - MulDiv255(m, nk));
    const uint8_t b = static_cast<uint8_t>(nk - MulDiv255(y, nk));
    row[0] = b;
    row[1] = g;
    row[2] = r;
    row[3] = 255;
  }
}

// The picture's resolution as its JFIF header gives it, in pixels per metre (0 without one).
int32_t JfifPelsPerMeter(const jpeg_decompress_struct& info) {
  if (!info.saw_JFIF_marker) return 0;
  if (info.density_unit == 1) return DpiToPelsPerMeter(info.X_density);
  if (info.density_unit == 2) return int32_t{info.X_density} * 100;
  return 0;
}

// The decoded rows made whole: those the decoder never reached are zero, CMYK made colour
// (rows of width pixels, 4 * width bytes apart).
void FinishDecodedRows(const SDecodeState& s, uint8_t* rows, int64_t width, int64_t height) {
  const int64_t stride = 4 * width;
  if (s.reached < height)
    std::memset(rows + int64_t{s.reached} * stride, 0, static_cast<size_t>((height - s.reached) * stride));
  if (s.info.out_color_space == JCS_CMYK)
    for (int64_t y = 0; y < height; ++y)
      CmykToBgra(rows + y * stride, static_cast<int32_t>(width), s.info.saw_Adobe_marker);
}

struct SEncodeState {
  jpeg_compress_struct info;
  SJpegErrors errors;
  bool created;
  unsigned char* buffer;
  unsigned long size;
};

bool EncodeRun(SEncodeState* s, const uint8_t* firstRow, int64_t rowStep, int32_t width, int32_t height,
               JpegInput layout, const SJpegOptions* options, int32_t dpi) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_create_compress(&s->info);
  s->created = true;
  jpeg_mem_dest(&s->info, &s->buffer, &s->size);
  s->info.image_width = static_cast<JDIMENSION>(width);
  s->info.image_height = static_cast<JDIMENSION>(height);
  switch (layout) {
    case JpegInput::kRgb24:
      s->info.input_components = 3;
      s->info.in_color_space = JCS_EXT_RGB;
      break;
    case JpegInput::kBgr24:
      s->info.input_components = 3;
      s->info.in_color_space = JCS_EXT_BGR;
      break;
    case JpegInput::kBgrx32:
      s->info.input_components = 4;
      s->info.in_color_space = JCS_EXT_BGRX;
      break;
  }
  jpeg_set_defaults(&s->info);
  if (options->greyscale) jpeg_set_colorspace(&s->info, JCS_GRAYSCALE);
  jpeg_set_quality(&s->info, options->quality, TRUE);
  if (options->progressive) jpeg_simple_progression(&s->info);
  const int32_t smoothing = options->smoothing < 0 ? 0 : (options->smoothing > 100 ? 100 : options->smoothing);
  s->info.smoothing_factor = options->smoothingOn ? smoothing : 0;
  if (dpi > 0) {
    s->info.write_JFIF_header = TRUE;
    s->info.density_unit = 1;
    s->info.X_density = static_cast<UINT16>(dpi > 65535 ? 65535 : dpi);
    s->info.Y_density = s->info.X_density;
  }
  jpeg_start_compress(&s->info, TRUE);
  JSAMPROW rows[16];
  while (s->info.next_scanline < s->info.image_height) {
    const JDIMENSION at = s->info.next_scanline;
    const JDIMENSION count = s->info.image_height - at < 16 ? s->info.image_height - at : 16;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(firstRow + static_cast<int64_t>(at + i) * rowStep);
    jpeg_write_scanlines(&s->info, rows, count);
  }
  jpeg_finish_compress(&s->info);
  return true;
}

// A decode state with its error handlers, its decompressor destroyed with it.
struct DecodeStateDeleter {
  void operator()(SDecodeState* s) const {
    if (s->created) jpeg_destroy_decompress(&s->info);
    delete s;
  }
};
using DecodeStatePtr = std::unique_ptr<SDecodeState, DecodeStateDeleter>;

DecodeStatePtr NewDecodeState() {
  DecodeStatePtr s(new (std::nothrow) SDecodeState{});
  if (s) {
    InstallErrors(s->errors);
    s->info.err = &s->errors.pub;
  }
  return s;
}

}  // namespace

bool JpegImageSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (!data || size == 0) return false;
  DecodeStatePtr s = NewDecodeState();
  if (!s || !DecodeStart(s.get(), SImageSource::Memory(data, size), 1)) return false;
  const int64_t w = s->info.image_width, h = s->info.image_height;
  if (w <= 0 || h <= 0 || w * h > kMaxBmpPixels) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

namespace {

uint8_t DecodeScaled(const SImageSource& source, int32_t scaleDenominator, SDib& dib, int32_t* fullWidth,
                     int32_t* fullHeight) {
  if ((!source.data && !source.stream) || source.size == 0) return kImageCorrupt;
  if (scaleDenominator != 1 && scaleDenominator != 2 && scaleDenominator != 4 && scaleDenominator != 8)
    return kImageUnsupported;
  DecodeStatePtr state = NewDecodeState();
  if (!state) return kImageNoMemory;
  SDecodeState* s = state.get();
  uint8_t result = kImageOk;
  if (!DecodeStart(s, source, scaleDenominator)) {
    result = FailureOf(*s);
  } else {
    const int64_t w = s->info.output_width, h = s->info.output_height;
    if (fullWidth) *fullWidth = static_cast<int32_t>(s->info.image_width);
    if (fullHeight) *fullHeight = static_cast<int32_t>(s->info.image_height);
    const int32_t ppm = JfifPelsPerMeter(s->info);
    if (w <= 0 || h <= 0 || w * h > kMaxBmpPixels ||
        int64_t{s->info.image_width} * s->info.image_height > kMaxBmpPixels) {
      result = kImageTooLarge;
    } else if (!JpegDataCanHoldPicture(s->info.arith_code != 0, s->blocks, s->entropyBytes)) {
      result = kImageCorrupt;
    } else if (!dib.Make(static_cast<int32_t>(w), -static_cast<int32_t>(h), 32, ppm)) {
      result = kImageNoMemory;
    } else {
      // Every row is written next: by the decoder, or with zero when it never reaches it.
      if (!DecodeRows(s, dib.Writable(), 4 * w))
        result = FailureOf(*s);
      else
        FinishDecodedRows(*s, dib.Writable(), w, h);
    }
  }
  state.reset();
  if (result != kImageOk) dib.DropRows();
  return result;
}

}  // namespace

uint8_t JpegDecodeScaled(const uint8_t* data, size_t size, int32_t scaleDenominator, SDib& dib, int32_t* fullWidth,
                         int32_t* fullHeight) {
  return DecodeScaled(SImageSource::Memory(data, size), scaleDenominator, dib, fullWidth, fullHeight);
}

uint8_t JpegDecode(const uint8_t* data, size_t size, SDib& dib) { return JpegDecodeScaled(data, size, 1, dib); }

uint8_t JpegDecodeTopLeft(const uint8_t* data, size_t size, int32_t keepWidth, int32_t keepHeight,
                          const SDibBounds& bounds, int64_t coefficientBudget, SDib& dib, int32_t& width,
                          int32_t& height, int64_t* limitPixels) {
  return JpegDecodeTopLeft(SImageSource::Memory(data, size), keepWidth, keepHeight, bounds, coefficientBudget, dib,
                           width, height, limitPixels);
}

uint8_t JpegDecodeTopLeft(const SImageSource& source, int32_t keepWidth, int32_t keepHeight,
                          const SDibBounds& bounds, int64_t coefficientBudget, SDib& dib, int32_t& width,
                          int32_t& height, int64_t* limitPixels) {
  width = height = 0;
  if ((!source.data && !source.stream) || source.size == 0 || keepWidth <= 0 || keepHeight <= 0)
    return kImageCorrupt;
  DecodeStatePtr state = NewDecodeState();
  if (!state) return kImageNoMemory;
  SDecodeState* s = state.get();
  uint8_t result = kImageOk;
  if (!DecodeStart(s, source, 1)) {
    result = FailureOf(*s);
  } else {
    const int64_t w = s->info.image_width, h = s->info.image_height;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // A picture of several scans keeps every coefficient of the whole picture while it decodes
    // (two bytes a sample): it is bounded by that, which no cut makes smaller.
    const int64_t coefficients = jpeg_has_multiple_scans(&s->info) ? static_cast<int64_t>(s->blocks) * 128 : 0;
    if (!DibSizeWithin(w, h, bounds)) {
      result = kImageTooLarge;
      if (limitPixels) *limitPixels = bounds.maxPixels;
    } else if (coefficients > coefficientBudget) {
      result = kImageTooLarge;
      if (limitPixels) *limitPixels = std::min<int64_t>(bounds.maxPixels, coefficientBudget * (w * h) / coefficients);
    } else if (!JpegDataCanHoldPicture(s->info.arith_code != 0, s->blocks, s->entropyBytes)) {
      result = kImageCorrupt;
    } else {
      const int64_t keptWidth = std::min<int64_t>(w, keepWidth), keptHeight = std::min<int64_t>(h, keepHeight);
      const bool whole = keptWidth == w && keptHeight == h;
      if (!dib.Make(static_cast<int32_t>(keptWidth), -static_cast<int32_t>(keptHeight), 32,
                    JfifPelsPerMeter(s->info))) {
        result = kImageNoMemory;
      } else if (whole ? !DecodeRows(s, dib.Writable(), 4 * w)
                       : !DecodeRowsTopLeft(s, dib.Writable(), static_cast<JDIMENSION>(keptWidth),
                                            static_cast<JDIMENSION>(keptHeight))) {
        result = FailureOf(*s);
      } else {
        FinishDecodedRows(*s, dib.Writable(), keptWidth, keptHeight);
      }
    }
  }
  state.reset();
  if (result != kImageOk) dib.DropRows();
  return result;
}

uint8_t jpegGetImage(const std::string& path, SDib& dib) {
  FileStream file;
  uint64_t size = 0;
  const uint8_t opened = OpenImageFile(path, file, size);
  if (opened != kImageOk) return opened;
  return DecodeScaled(SImageSource::Of(file, size), 1, dib, nullptr, nullptr);
}

bool JpegEncodeRows(const uint8_t* firstRow, int64_t rowStep, int32_t width, int32_t height, JpegInput layout,
                    const SJpegOptions& options, int32_t dpi, std::vector<uint8_t>& out) {
  out.clear();
  if (!firstRow || width <= 0 || height <= 0 || width > 65500 || height > 65500 ||
      int64_t{width} * height > kMaxBmpPixels)
    return false;
  SEncodeState* s = new (std::nothrow) SEncodeState{};
  if (!s) return false;
  InstallErrors(s->errors);
  s->info.err = &s->errors.pub;
  bool ok = EncodeRun(s, firstRow, rowStep, width, height, layout, &options, dpi);
  if (s->created) jpeg_destroy_compress(&s->info);
  if (ok) {
    try {
      out.assign(s->buffer, s->buffer + s->size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::free(s->buffer);
  delete s;
  return ok;
}

bool JpegEncodeRgb24(const uint8_t* rgb, int64_t rowStep, int32_t width, int32_t height, int32_t quality,
                     std::vector<uint8_t>& out) {
  SJpegOptions options;
  options.quality = quality;
  return JpegEncodeRows(rgb, rowStep, width, height, JpegInput::kRgb24, options, 0, out);
}

bool JpegEncodeDib(const SDib& dib, const SJpegOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  const SBitmapInfoHeader& h = dib.header;
  if (!DibWritable(dib)) return false;
  const int64_t stride = DibRowLength(h.width, h.bitCount);
  const int64_t rows = dib.Rows();
  const uint8_t* first = dib.TopDown() ? dib.Data() : dib.Data() + (rows - 1) * stride;
  const int64_t step = dib.TopDown() ? stride : -stride;
  SBitmapInfoHeader forDpi = h;
  forDpi.size = kBmpInfoHeaderSize;
  const int32_t dpi = BmpDpiFromHeader(forDpi);
  return JpegEncodeRows(first, step, h.width, static_cast<int32_t>(rows),
                        h.bitCount == 24 ? JpegInput::kBgr24 : JpegInput::kBgrx32, options, dpi, out);
}

uint8_t jpegSaveImage(const std::string& path, const SDib& dib, const SJpegOptions& options) {
  std::vector<uint8_t> bytes;
  if (!JpegEncodeDib(dib, options, bytes)) return kImageCorrupt;
  return WriteImageFileBytes(path, bytes.data(), bytes.size());
}

}  // namespace tf
