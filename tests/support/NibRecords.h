// A nib set's records as bytes, one entry a nib, to compare a set before and after an edit.
#pragma once

#include <cstdint>
#include <vector>

#include "paint/NibPreset.h"

namespace tf::test {

inline std::vector<std::vector<uint8_t>> NibRecords(const CPenShapeMngr& nibs) {
  std::vector<std::vector<uint8_t>> out;
  for (int32_t i = 0; i < nibs.Count(); ++i) {
    SNibRecord r{};
    nibs.GetItem(i)->GetRecord(r);
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    out.emplace_back(b, b + sizeof r);
  }
  return out;
}

}  // namespace tf::test
