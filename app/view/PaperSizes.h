// The paper of a part: each staff arrangement stores its paper as the printer paper code
// that score files have always held (1 Letter, 9 A4, ...). This table gives the toolkit's
// page size of every code the program offers; the page setup lists these papers.
#pragma once

#include <QPageSize>

#include <vector>

namespace QV {

struct CPaperSizeEntry {
    int nCode;               // the stored paper code
    QPageSize::PageSizeId id; // the toolkit's page size
};

// The papers in the order of their codes.
const std::vector<CPaperSizeEntry>& PaperSizeTable();
// The page size of a stored code; a code the table does not hold is Letter (code 1), the
// paper a part has when nothing else was chosen.
QPageSize PageSizeForPaperCode(int nCode);
// The code of a page size, or 0 when the table holds no code for it.
int PaperCodeForPageSize(const QPageSize& size);
// The code of the paper that the table holds, or 1 (Letter) for any other code.
int KnownPaperCode(int nCode);

} // namespace QV
