// The steps of an owning list of presets with a current entry that the gradient set and the
// pattern lists take alike: appending, inserting, and keeping the current entry after a delete.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tf {

// Appends an entry; its index, or -1 for none or out of memory (the list unchanged).
template <class Entry>
int32_t AppendOwnedEntry(std::vector<std::unique_ptr<Entry>>& items, std::unique_ptr<Entry> entry) {
  if (!entry) return -1;
  try {
    items.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int32_t>(items.size()) - 1;
}

// Inserts an entry before index (an index outside 0..count appends); the index it took, or -1 for
// none or out of memory (the list unchanged).
template <class Entry>
int32_t InsertOwnedEntry(std::vector<std::unique_ptr<Entry>>& items, int32_t index,
                         std::unique_ptr<Entry> entry) {
  if (!entry) return -1;
  const int32_t count = static_cast<int32_t>(items.size());
  if (index < 0 || index > count) index = count;
  try {
    items.insert(items.begin() + index, std::move(entry));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return index;
}

// After the entry at index was erased: the deleted current entry gives way to the one now at its
// place (or the last), a current entry before it is chosen again one below the deleted index,
// and one after it keeps its entry at an index one lower. setCurrent(i) chooses entry i.
template <class Entry, class SetCurrent>
void KeepCurrentAfterDelete(int32_t index, int32_t count, int32_t& current, Entry*& currentEntry,
                            SetCurrent setCurrent) {
  if (current == index) {
    currentEntry = nullptr;
    setCurrent(std::min(index, count - 1));
  } else if (current >= 0 && current < index) {
    setCurrent(index - 1);
  } else if (current > index) {
    // The same entry stays current: its index moves down with it.
    --current;
  }
}

}  // namespace tf
