// The move and drag tools: handler group 5 of the document window (layer, selection and combined
// moves, the gradient line and the crop rectangle).
#pragma once
#include "docwindow/ToolDispatch.h"
#include "raster/Geometry.h"

namespace tf {

namespace MoveTools {
SToolHandler MoveRecord();
// Puts the layers a move drag previews and the selection outline back where they were at the
// press (an Escape, or any end of the drag but its release).
void CancelMoveDrag(TDrawWindow& window);
// The cursor-key move mode of the layer (variant 0), selection (1) or both (2) move tools: a cursor
// key with no button held enters it and moves one canvas pixel (ten with Shift) per key; Enter or
// Space, the move-OK button, a left press and a tool change apply the move; Escape and a right
// click cancel it. While it lasts the window refuses commands and closing.
bool EnterKeyMoveMode(TDrawWindow& window, uint8_t variant, int32_t key);
void KeyMoveStep(TDrawWindow& window, int32_t key);
void FinishKeyMoveMode(TDrawWindow& window, const TPoint* point, bool apply);
}  // namespace MoveTools

}  // namespace tf
