// The text tool's OK on a recording document, in the face the text tests draw with.
#pragma once
#include <cstdint>

#include "paint/Text.h"
#include "playback/PlaybackTestSupport.h"

namespace tf::test {

// The face the text tests draw with (scripts/deps.sh installs fonts-dejavu-core).
constexpr const char* kTextFace = "DejaVu Sans";

inline bool HaveTextFace() {
  SFontRequest r;
  r.face = kTextFace;
  auto f = CFontFace::Open(r);
  return f != nullptr && f->Family() == kTextFace;
}

// The text tool's OK: the text in the face at the size, at the canvas point (its first baseline),
// drawn with the stroke or made the selection; the glyphs drawn.
inline int32_t CommitTextAt(RecordingDocument& d, const char* text, int32_t points, bool asSelection, TPoint at) {
  STextJob job;
  job.font.face = kTextFace;
  job.font.pointSize = points;
  job.text = std::string(text);  // moved in: GCC 12 warns falsely on assigning the pointer
  job.x = at.x;
  job.y = at.y;
  d.stroke.SetColor(0x1848A0u);
  d.stroke.SetOpacity(1.0f);
  return d.Paper().CommitText(d.Flow(), d.stroke, job, asSelection, true);
}

}  // namespace tf::test
