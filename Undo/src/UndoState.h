// Undoable state kept as one struct.
//
// A class that records its undoable fields in a snapshot keeps those fields in one struct
// (say CEngraveTrillUndoState) and derives from it, so that the fields keep their names in
// the class. Its snapshot is CUndoStateSnapshot of that struct: saving copies the class's
// struct into the snapshot; restoring swaps the two (after a restore the snapshot is either
// deleted or replaced by a new one, so what it holds then does not matter).
//
// A derived class that adds undoable fields has a struct of its own, and its snapshot
// derives from its base class's snapshot (the second template argument): the base class's
// part is exchanged first, then the derived class's, as a hand-written chain does.
//
// In the class: the overrides of CreateUndoSnapshot and ExchangeUndoData as usual; in its
// source file one IMPLEMENT_UNDO_STATE line defines both. A class whose base records
// nothing (its base is CUndoObj itself) uses IMPLEMENT_UNDO_STATE_ROOT. A class with more
// to do on an exchange writes ExchangeUndoData itself and calls ExchangeUndoState.
#pragma once

#include "Undo/src/Undoatom.h"
#include "platform/core/Types.h"

#include <utility>

// A saved-state record holding one copy of STATE, after the records of BASE_SNAPSHOT.
template <class STATE, class BASE_SNAPSHOT = CUndoSnapshot>
class CUndoStateSnapshot : public BASE_SNAPSHOT {
public:
    using State = STATE;
    STATE m_savedState{};
};

// Exchanges an object's state struct with the copy in its snapshot (a CUndoStateSnapshot):
// bSave copies it into the snapshot, else the object takes the saved state back.
template <class SNAPSHOT>
void ExchangeUndoState(BOOL bSave, typename SNAPSHOT::State& state, CUndoSnapshot* pData) {
    typename SNAPSHOT::State& saved = static_cast<SNAPSHOT*>(pData)->m_savedState;
    if (bSave) {
        saved = state;
    } else {
        using std::swap;
        swap(state, saved);
    }
}

// Defines class_name::CreateUndoSnapshot (a new snapshot_class) and
// class_name::ExchangeUndoData (base_class's part, then the class's own state struct).
#define IMPLEMENT_UNDO_STATE(class_name, base_class, snapshot_class)                               \
    CUndoSnapshot* class_name::CreateUndoSnapshot() {                                              \
        return new snapshot_class;                                                                 \
    }                                                                                              \
    void class_name::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {                          \
        base_class::ExchangeUndoData(bSave, pData);                                                \
        ExchangeUndoState<snapshot_class>(bSave, *this, pData);                                    \
    }

// The same for a class whose state struct is the first of its chain.
#define IMPLEMENT_UNDO_STATE_ROOT(class_name, snapshot_class)                                      \
    CUndoSnapshot* class_name::CreateUndoSnapshot() {                                              \
        return new snapshot_class;                                                                 \
    }                                                                                              \
    void class_name::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {                          \
        ExchangeUndoState<snapshot_class>(bSave, *this, pData);                                    \
    }
