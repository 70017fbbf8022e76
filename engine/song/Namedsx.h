// The song's named system-exclusive batches.
//
// The least form the song needs: an undoable list whose record is the list's (the count
// and every batch). The batches themselves join it with their own code.
#pragma once

#include "Undo/src/Undo.h"

namespace QV {

class CNamedSysExList : public CUndoableObList {
    DECLARE_SERIAL(CNamedSysExList)
public:
    CNamedSysExList() = default;
    explicit CNamedSysExList(CUndoManager* pUndo) : CUndoableObList(pUndo) {}
};

} // namespace QV
