// Hands the beam and tie pass's note splitter down to the song's track edits when this
// library is loaded.
#include "engine/layout/Layout.h"
#include "engine/song/measures/NoteSplit.h"

namespace QV {

namespace {
const bool s_noteSplitterInstalled = [] {
    SetWrittenNoteSplitter(&EngraveBeamsAndTies);
    return true;
}();
} // namespace

} // namespace QV
