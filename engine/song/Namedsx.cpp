/*
 * Gives the undoable batch list its run-time class and serialization.
 */
#include "engine/song/Namedsx.h"

namespace QV {

IMPLEMENT_SERIAL(CNamedSysExList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

} // namespace QV
