// Nib presets and the nib set.
#include "paint/NibPreset.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "paint/NibSetFile.h"
#include "paint/PresetSettings.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "raster/ImageChunk.h"
#include "raster/SmallRoutines.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// Records

void SNibRecord::Init() {
  // Resets the profile, sets the shape from a 10-pixel radius (size 1000, aspect 1000, angle 0,
  // minimum 1000) and clears the flag.
  profile.Init();
  shape.Init(10.0f);
  flag = 0;
}

namespace {

// Source of nib serial ids: the first id handed out is 1, and each call of NewNibSerialId takes
// the current value and then advances it by one.
uint32_t g_nextNibSerialId = 1;

// One row of the built-in table: the profile's curve, core and floor, then the SNibShape fields
// and the flag word.
struct SBuiltinNib {
  uint8_t curve;
  int32_t core, floor, size, aspect, angle, minRatio;
  uint32_t flag;
};
// Sizes are radius x 100 and aspect and minRatio x 1000, so the second row is a linear profile
// with core 1000, a round nib of 16 pixels radius (1600 / 100) and a minimum size ratio of 0.333.
constexpr SBuiltinNib kBuiltinNibs[kBuiltinNibCount] = {
    {kGradeLinear, 1000, 0, 100, 1000, 0, 750, 0},   {kGradeLinear, 1000, 0, 1600, 1000, 0, 333, 0},
    {kGradeLinear, 1000, 0, 1200, 1000, 0, 1000, 0}, {kGradeLinear, 0, 0, 1200, 1000, 0, 1000, 0},
    {kGradeLinear, 0, 0, 3000, 1000, 0, 600, 0},     {kGradeLinear, 0, 0, 1500, 1000, 0, 600, 0},
    {kGradeCircle, 0, 0, 2500, 1000, 0, 600, 0},
};

// False for an empty path, a path that stat cannot read, or one that names a directory or anything
// else that is not a regular file.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

uint32_t NewNibSerialId() { return g_nextNibSerialId++; }

// An index outside 0..kBuiltinNibCount-1 returns false and leaves the record untouched. A valid
// index first value-initialises the record, so fields the table has no column for are zero rather
// than left over from the caller.
bool BuiltinNibRecord(int32_t index, SNibRecord& record) {
  if (index < 0 || index >= kBuiltinNibCount) return false;
  const SBuiltinNib& b = kBuiltinNibs[index];
  record = SNibRecord{};
  record.profile.kind = b.curve;
  record.profile.core = b.core;
  record.profile.floor = b.floor;
  record.shape = SNibShape{b.size, b.aspect, b.angle, b.minRatio};
  record.flag = b.flag;
  return true;
}

// ---------------------------------------------------------------------------------------------
// CPenShapeObj

CPenShapeObj::CPenShapeObj() { Reset(); }

// Reset gives the object a fresh serial id and defaults; SetFromRecord then makes it a valid
// parametric nib.
CPenShapeObj::CPenShapeObj(const SNibRecord& record) {
  Reset();
  SetFromRecord(record);
}

CPenShapeObj::~CPenShapeObj() { FreeImage(); }

// Puts the image fields into their parametric state: no image, scale 100% within a range of
// 100..100, and no long side.
void CPenShapeObj::ClearImageFields() {
  image_.reset();
  scaleMin_ = 100;
  scaleMax_ = 100;
  scale_ = 100;
  longSide_ = 0;
}

// Every reset draws a new serial id, so a reset object never carries an id it had before.
void CPenShapeObj::Reset() {
  valid_ = false;
  serialId_ = NewNibSerialId();
  nibKind_ = kParametric;
  profile_ = SGradeMap{};
  profile_.Init();
  shape_.Init(10.0f);
  flag_ = 0;
  ClearImageFields();
}

// Returns the previous id so that the caller can still refer to the old state.
uint32_t CPenShapeObj::RenewSerialId() {
  const uint32_t old = serialId_;
  serialId_ = NewNibSerialId();
  return old;
}

uint32_t CPenShapeObj::SetSerialId(uint32_t id) {
  const uint32_t old = serialId_;
  serialId_ = id;
  return old;
}

// A null pointer leaves that part as it is; the profile goes through ClampedGradeMap before it is
// stored, while the shape and flag are stored as given.
void CPenShapeObj::SetShapeParams(const SGradeMap* profile, const SNibShape* shape, const uint32_t* flag) {
  if (profile != nullptr) profile_ = ClampedGradeMap(*profile);
  if (shape != nullptr) shape_ = *shape;
  if (flag != nullptr) flag_ = *flag;
}

// Marks the nib valid and parametric but does not release a held image; ResetToDefaultShape and
// the parametric branch of Assign call FreeImage first.
bool CPenShapeObj::SetParametric(const SGradeMap* profile, const SNibShape* shape, const uint32_t* flag) {
  valid_ = true;
  nibKind_ = kParametric;
  SetShapeParams(profile, shape, flag);
  return true;
}

bool CPenShapeObj::SetFromRecord(const SNibRecord& record) {
  return SetParametric(&record.profile, &record.shape, &record.flag);
}

// An invalid nib returns false and leaves the record untouched; the image and its scale are not
// part of the record.
bool CPenShapeObj::GetRecord(SNibRecord& record) const {
  if (!valid_) return false;
  record.profile = profile_;
  record.shape = shape_;
  record.flag = flag_;
  return true;
}

// Image nib: half the scaled long side, so a 64-pixel long side at 150% gives 64 x 150 / 100 / 2 =
// 48. Parametric nib: size / 100, so 1000 gives 10.
float CPenShapeObj::GetRadius() const {
  if (IsBitmapNib()) return static_cast<float>(longSide_) * static_cast<float>(scale_) / 100.0f / 2.0f;
  return static_cast<float>(shape_.size) / 100.0f;
}

// A refused image leaves the nib as it was; an accepted one is owned from here on.
bool CPenShapeObj::SetImage(std::unique_ptr<TChannel> image, bool resetGeometry) {
  if (image == nullptr || !image->IsValid() || image->Width() < 1 || image->Height() < 1 ||
      image->Width() > kMaxImageChunkSide || image->Height() > kMaxImageChunkSide) {
    DebugOut("CPenShapeObj::SetImage: empty or oversized image refused\n");
    return false;
  }
  FreeImage();
  nibKind_ = kImage;
  const int32_t shortSide = std::min(image->Width(), image->Height());
  longSide_ = std::max(image->Width(), image->Height());
  image_ = std::move(image);
  // Smallest scale that brings the short side to 4 pixels, at least 1%: a short side of 8 gives
  // 400 / 8 = 50, and a short side of 500 gives 0, raised to 1.
  scaleMin_ = std::max(400 / shortSide, 1);
  // Largest scale that keeps the long side within 512 pixels, capped at 500%: a long side of 64
  // gives 800, capped to 500, and one of 256 gives 200.
  scaleMax_ = std::min(51200 / longSide_, 500);
  // A value below the minimum takes the minimum before the maximum is looked at, so an image
  // whose range is empty (2 x 3000: 200..17) keeps its minimum.
  scale_ = 100;
  if (scale_ < scaleMin_) {
    scale_ = scaleMin_;
  } else if (scale_ > scaleMax_) {
    scale_ = scaleMax_;
  }
  // With resetGeometry the shape becomes the default one at the new scale (scale 200 gives size
  // 20000); without it only the size follows the scale, and aspect, angle and minimum ratio are
  // kept.
  if (resetGeometry) {
    shape_.Init(static_cast<float>(scale_));
  } else {
    shape_.size = scale_ * 100;
  }
  // A new image means a new serial id.
  serialId_ = NewNibSerialId();
  return true;
}

// The copy is allocated with nothrow new; failure returns false before the nib is touched.
bool CPenShapeObj::SetImageCopy(const TChannel& image, bool resetGeometry) {
  std::unique_ptr<TChannel> copy(new (std::nothrow) TChannel(image));
  if (copy == nullptr || !copy->IsValid()) return false;
  return SetImage(std::move(copy), resetGeometry);
}

// Returns false for a parametric nib, for a value out of range, and also for a value equal to the
// current scale, so false does not always mean that the scale differs.
bool CPenShapeObj::SetScale(int32_t percent) {
  if (!IsBitmapNib() || percent == scale_ || percent < scaleMin_ || percent > scaleMax_) return false;
  scale_ = percent;
  shape_.size = percent * 100;
  return true;
}

// Returns whether an image was held; the fields are cleared in either case. The nib kind is not
// changed here.
bool CPenShapeObj::FreeImage() {
  const bool had = image_ != nullptr;
  ClearImageFields();
  return had;
}

// Only the shape returns to the default 10-pixel nib; profile and flag are passed as null and are
// kept.
void CPenShapeObj::ResetToDefaultShape() {
  FreeImage();
  SNibShape shape;
  shape.Init(10.0f);
  SetParametric(nullptr, &shape, nullptr);
}

// An invalid source or an unknown kind is refused with nothing changed.
bool CPenShapeObj::Assign(const CPenShapeObj& other) {
  if (!other.valid_ || other.nibKind_ > kImage) return false;
  if (other.IsBitmapNib()) {
    // For an image source, the parameters are copied first and the image copy keeps them
    // (resetGeometry false). SetImage sets the size from its own default scale, so SetScale then
    // restores the source's scale. The copy gets a new serial id.
    SetParametric(&other.profile_, &other.shape_, &other.flag_);
    if (!SetImageCopy(*other.image_, false)) return false;
    SetScale(other.scale_);
    return true;
  }
  FreeImage();
  SetParametric(&other.profile_, &other.shape_, &other.flag_);
  return true;
}

// ---------------------------------------------------------------------------------------------
// CPenShapeMngr

CPenShapeMngr::~CPenShapeMngr() {
  // The callback is dropped first so that Clear's Notify does not call out while the manager is
  // being destroyed.
  callback_ = nullptr;
  Clear();
}

void CPenShapeMngr::Notify() {
  if (callback_) callback_(*this);
}

// Notifies even when the index is rejected; in that case current_ stays as it was.
bool CPenShapeMngr::SetCurrent(int32_t i) {
  const bool ok = IsValidIndex(i);
  if (ok) current_ = i;
  Notify();
  return ok;
}

void CPenShapeMngr::SetModified(bool flag) {
  modified_ = flag;
  Notify();
}

// Setting the same path again neither changes anything nor notifies.
void CPenShapeMngr::SetFileName(const std::string& path) {
  if (path == fileName_) return;
  fileName_ = path;
  Notify();
}

// i may equal Count() to append. A null preset, a bad index or out of memory returns -1 with the
// list unchanged.
int32_t CPenShapeMngr::Insert(int32_t i, std::unique_ptr<CPenShapeObj> preset) {
  if (preset == nullptr || i < 0 || i > Count()) return -1;
  try {
    items_.insert(items_.begin() + i, std::move(preset));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  SetModified(true);
  return i;
}

int32_t CPenShapeMngr::AddFromRecord(const SNibRecord& record) {
  std::unique_ptr<CPenShapeObj> preset(new (std::nothrow) CPenShapeObj(record));
  if (preset == nullptr) return -1;
  return Add(std::move(preset));
}

// current_ follows its item: with five items and current 3, deleting item 1 gives current 2.
// Deleting the current last item 4 clamps it to 3, and deleting the only item gives -1.
bool CPenShapeMngr::Delete(int32_t i) {
  if (!IsValidIndex(i)) return false;
  items_.erase(items_.begin() + i);
  if (i < current_) --current_;
  current_ = std::min(current_, Count() - 1);
  SetModified(true);
  return true;
}

// Returns the number of items removed; current becomes -1 and observers are notified.
int32_t CPenShapeMngr::Clear() {
  const int32_t removed = Count();
  current_ = -1;
  items_.clear();
  Notify();
  return removed;
}

int32_t CPenShapeMngr::ClearAll() {
  const int32_t removed = Clear();
  current_ = -1;
  return removed;
}

// All indices stay in range, so BuiltinNibRecord always fills the record. Only successful adds are
// counted; items already in the list are kept, and the built-ins go after them.
int32_t CPenShapeMngr::AddBuiltinShapes() {
  int32_t added = 0;
  for (int32_t i = 0; i < kBuiltinNibCount; ++i) {
    SNibRecord record;
    BuiltinNibRecord(i, record);
    if (AddFromRecord(record) >= 0) ++added;
  }
  // With no item at all, index 0 is rejected, but observers are still notified.
  SetCurrent(0);
  return added;
}

bool CPenShapeMngr::UseBuiltins() {
  const int32_t added = AddBuiltinShapes();
  if (added > 0 && !IsValidIndex(current_)) SetCurrent(0);
  return added > 0;
}

// Swaps the whole list without notifying or touching the modified flag; ReadNibSet sets current,
// file name and modified afterwards.
void CPenShapeMngr::ReplaceItems(std::vector<std::unique_ptr<CPenShapeObj>> items) {
  items_ = std::move(items);
  current_ = -1;
}

// Appends after the existing items, leaves current_ as it is and marks the set modified.
void CPenShapeMngr::AppendItems(std::vector<std::unique_ptr<CPenShapeObj>> items) {
  items_.reserve(items_.size() + items.size());
  for (auto& item : items) items_.push_back(std::move(item));
  SetModified(true);
}

// Code 0 is success; any other code is shown in a warning and gives false.
bool CPenShapeMngr::LoadFromFile(const std::string& path, bool append) {
  const uint8_t code = LoadNibSet(path, *this, append);
  if (code == 0) return true;
  ShowWarningF(kLoadFailedFormat, kNibSetWord, static_cast<int>(code));
  return false;
}

bool CPenShapeMngr::SaveToFile(const std::string& path) {
  const uint8_t code = SaveNibSet(path, *this);
  if (code == 0) return true;
  ShowWarningF(kSaveFailedFormat, kNibSetWord, static_cast<int>(code));
  return false;
}

// The dialog opens at the folder and name of the current file; a cancelled dialog returns false
// with nothing loaded.
bool CPenShapeMngr::LoadWithDialog(bool append) {
  std::string folder = FolderPart(fileName_);
  std::string path;
  if (!ExecuteFileDialog(path, kFileDialogNibSetOpen, NamePart(fileName_), folder, nullptr)) return false;
  return LoadFromFile(path, append);
}

bool CPenShapeMngr::SaveWithDialog() {
  std::string path;
  if (!RunPresetFileDialog(kFileDialogNibSetSave, fileName_, path)) return false;
  return SaveToFile(path);
}

// Search order: the given nibFile, then default.psh in penPath, then default.psh in the preset
// folder under programFolder (penPath is rewritten to that folder). nibFile and penPath are both
// updated for the caller.
bool CPenShapeMngr::LoadDefault(bool useBuiltins, std::string& penPath, std::string& nibFile,
                                const std::string& programFolder) {
  // Fallback used when no file is found or loading fails: clears nibFile and the file name, and
  // succeeds only when built-ins are allowed and at least one was added.
  auto fallBack = [&] {
    const bool result = useBuiltins && UseBuiltins();
    nibFile.clear();
    SetFileName(std::string());
    return result;
  };
  if (!IsRegularFile(nibFile)) {
    nibFile = JoinPath(penPath, "default.psh");
    if (!IsRegularFile(nibFile)) {
      penPath = JoinPath(programFolder, "preset");
      nibFile = JoinPath(penPath, "default.psh");
    }
    if (!IsRegularFile(nibFile)) return fallBack();
  }
  // A failed load has already shown its warning before the fallback runs.
  if (LoadFromFile(nibFile, false)) return true;
  return fallBack();
}

}  // namespace tf
