/*
 * Keeps recent file paths in order under a cap of 0 to 255 and turns them into numbered menu items
 * with shortened captions. Every change ends in Rebuild, which hands the items to onRebuild unless
 * an update is open or no callback is set; EndUpdate rebuilds when the last update closes. Load
 * and Save keep the list in the registry under autoSaveName and autoSaveKey, one string per entry
 * named path0, path1 and so on.
 */
#include "app/MRUFileList.h"

#include <algorithm>

#include "platform/Registry.h"

namespace tf {

namespace {

// Seven units per character, e.g. "abc" measures 21.
int32_t DefaultWidth(std::string_view text) { return static_cast<int32_t>(text.size()) * 7; }

// The folder part without the first folder after a leading "/" and a leading "...".
// ".../a/b/" -> ".../b/"; "/a/b/" -> "/.../b/"; ".../" -> "" (nothing left to shorten).
std::string DropFirstFolder(const std::string& folder) {
  size_t start = 0;
  std::string lead;
  if (!folder.empty() && folder[0] == '/') {
    start = 1;
    lead = "/";
  }
  if (folder.compare(start, 4, ".../") == 0) start += 4;
  const size_t slash = folder.find('/', start);
  if (start >= folder.size() || slash == std::string::npos) return {};
  return lead + ".../" + folder.substr(slash + 1);
}

}  // namespace

std::string ShortenPath(std::string_view path, int32_t width, const TextWidthFunction& measure) {
  const TextWidthFunction& fits = measure ? measure : TextWidthFunction(DefaultWidth);
  std::string drive;
  std::string rest(path);
  // A drive such as "C:" is split off so it goes only after the folders are used up.
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  const size_t lastSlash = rest.rfind('/');
  std::string folder = lastSlash == std::string::npos ? std::string() : rest.substr(0, lastSlash + 1);
  const std::string name = lastSlash == std::string::npos ? rest : rest.substr(lastSlash + 1);
  std::string result = drive + folder + name;
  // Every pass takes something away, so the loop ends.
  while (fits(result) > width && (!folder.empty() || !drive.empty())) {
    // E.g. "/a/b/c.png" shortens to "/.../b/c.png", then "/.../c.png", then ".../c.png" (drive
    // dropped here), then "c.png".
    if (folder == "/.../") {
      folder = ".../";
      drive.clear();
    } else if (folder.empty()) {
      drive.clear();
    } else {
      folder = DropFirstFolder(folder);
    }
    result = drive + folder + name;
  }
  return result;
}

TMRUFileList::TMRUFileList() = default;

void TMRUFileList::SetMaximum(int32_t maximum) {
  // An unchanged maximum skips trimming and rebuilding.
  maximum = std::max<int32_t>(0, std::min<int32_t>(maximum, 255));
  if (maximum == maximum_) return;
  maximum_ = maximum;
  Trim();
  Rebuild();
}

void TMRUFileList::Trim() {
  if (static_cast<int32_t>(entries_.size()) > maximum_) entries_.resize(static_cast<size_t>(maximum_));
}

int32_t TMRUFileList::IndexOf(std::string_view entry) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i] == entry) return static_cast<int32_t>(i);
  }
  return -1;
}

void TMRUFileList::AddItem(int32_t position, std::string_view entry) {
  const int32_t at = IndexOf(entry);
  if (at >= 0) {
    // A duplicate moves to the front whatever the position, keeping the others' order: adding c to
    // [a, b, c] gives [c, a, b].
    std::rotate(entries_.begin(), entries_.begin() + at, entries_.begin() + at + 1);
  } else {
    position = std::clamp<int32_t>(position, 0, static_cast<int32_t>(entries_.size()));
    entries_.insert(entries_.begin() + position, std::string(entry));
    // Trim cuts from the end, so a new entry placed last in a full list is dropped at once.
    Trim();
  }
  Rebuild();
}

void TMRUFileList::AppendItem(std::string_view entry) { AddItem(static_cast<int32_t>(entries_.size()), entry); }

void TMRUFileList::RemoveItem(std::string_view entry) {
  const int32_t at = IndexOf(entry);
  if (at < 0) return;
  entries_.erase(entries_.begin() + at);
  Rebuild();
}

void TMRUFileList::Clear() {
  entries_.clear();
  Rebuild();
}

void TMRUFileList::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) Rebuild();
}

std::string TMRUFileList::FullKey() const {
  std::string key = autoSaveName;
  if (!key.empty() && key.back() != '\\') key += '\\';
  return key + autoSaveKey;
}

bool TMRUFileList::Load() {
  if (autoSaveName.empty() || autoSaveKey.empty()) return false;
  CRegistryKey key(registry);
  if (!key.OpenKey(autoSaveName, true)) return false;
  // The list is cleared only once the parent key opens; a missing sub-key leaves it empty.
  entries_.clear();
  CRegistryKey sub(registry);
  if (sub.OpenKey(FullKey(), false)) {
    for (const std::string& name : sub.GetValueNames()) {
      if (static_cast<int32_t>(entries_.size()) >= maximum_) break;
      std::string value;
      // Empty values and duplicates are skipped.
      if (!sub.ReadString(name, value) || value.empty() || IndexOf(value) >= 0) continue;
      entries_.push_back(value);
    }
  }
  Rebuild();
  return true;
}

bool TMRUFileList::Save() {
  if (autoSaveName.empty() || autoSaveKey.empty()) return false;
  CRegistryKey key(registry);
  if (!key.OpenKey(autoSaveName, true)) return false;
  // The old sub-key is deleted first so values from a longer list do not survive.
  key.DeleteKey(autoSaveKey);
  if (!key.OpenKey(autoSaveKey, true)) return false;
  bool ok = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::string name = "path";
    name += std::to_string(i);
    // Every entry is written even after a failure; the result says whether all of them succeeded.
    ok = key.WriteString(name, entries_[i]) && ok;
  }
  return ok;
}

std::vector<SMRUItem> TMRUFileList::Items() const {
  std::vector<SMRUItem> items;
  items.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    SMRUItem item;
    std::string number = "&";
    number += std::to_string(i + 1);
    number += ' ';
    item.fullCaption = number + entries_[i];
    // Only the path is shortened, never the "&n " prefix; a maxCaptionWidth of 0 turns shortening
    // off.
    item.caption = maxCaptionWidth != 0 ? number + ShortenPath(entries_[i], maxCaptionWidth, measure)
                                        : item.fullCaption;
    item.position = static_cast<int32_t>(i + 1);
    items.push_back(std::move(item));
  }
  return items;
}

void TMRUFileList::Rebuild() {
  if (updating_ != 0 || !onRebuild) return;
  onRebuild(Items());
}

void TMRUFileList::ClickItem(int32_t position) {
  if (position < 1 || position > static_cast<int32_t>(entries_.size())) return;
  // Entry and item are copied before RemoveItem erases them, so the click callback still gets
  // them.
  const std::string entry = entries_[static_cast<size_t>(position - 1)];
  SMRUItem item = Items()[static_cast<size_t>(position - 1)];
  if (removeOnClick) RemoveItem(entry);
  if (onItemClick) onItemClick(item, entry);
}

}  // namespace tf
