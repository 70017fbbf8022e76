// The layout tool's commands: page breaks, system breaks and keeps on a measure, and the
// reset of a page's layout records, for the song's current staff arrangement. Each change
// is recorded in the song's undo context; the caller brackets it as a command.
#pragma once

namespace QV {

class CPage;
class CScore;

// A new page starts at the measure (clears its system break and keep).
void AddPageBreak(CScore* pScore, int nMeasure);
// A new system starts at the measure (clears its page break and keep).
void AddSystemBreak(CScore* pScore, int nMeasure);
// The measure stays on the system of the measure before it (clears its breaks).
void KeepMeasureWithPrevious(CScore* pScore, int nMeasure);
// The system holding the measure stays on the page of the system before it; the measures
// of that system, from the one before its first, are laid out again.
void KeepSystemWithPrevious(CScore* pScore, int nMeasure);
// Every layout record of the page's measures (of every page's with a null page) for the
// current arrangement goes, conductor and track measures alike; then the measures from
// the one before the page's first to its last are laid out again.
void ResetPageLayout(CScore* pScore, CPage* pPage);

} // namespace QV
