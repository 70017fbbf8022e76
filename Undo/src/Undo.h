// Everything a user of the undo library needs.
#pragma once

#include "Undo/src/UndoInit.h"
#include "Undo/src/UndoState.h"
#include "Undo/src/Undoatom.h"
#include "Undo/src/Undotrns.h"
