// A score's pages as their measures and where their systems begin, for comparing two
// layouts of one song.
#pragma once

#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"

#include <ostream>
#include <vector>

namespace QV::test {

// A page's measures and where its systems begin.
struct CPageShape {
    int nFirst;
    int nLast;
    std::vector<int> systemStarts;
    bool operator==(const CPageShape&) const = default;
};

inline void PrintTo(const CPageShape& page, std::ostream* os) {
    *os << "measures " << page.nFirst << "-" << page.nLast << ", systems from";
    for (int m : page.systemStarts) {
        *os << " " << m;
    }
}

inline std::vector<CPageShape> PageShapes(CScore* pScore) {
    std::vector<CPageShape> shape;
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* p = pScore->GetPage(i);
        CPageShape page{p->GetFirstMeasure(), p->GetLastMeasure(), {}};
        for (int k = 0; k < p->GetSystemCount(); ++k) {
            page.systemStarts.push_back(p->GetSystem(k)->GetFirstMeasure());
        }
        shape.push_back(page);
    }
    return shape;
}

} // namespace QV::test
