// How many undo and redo steps the documents of this process were asked for.
#pragma once

#include <cstdint>

namespace tf {

// Every undo and redo asked of any document, done or refused: a render that lost an undo record to
// memory fails when one is asked after it.
int64_t UndoRequestsSoFar();

}  // namespace tf
