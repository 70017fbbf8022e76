#include "engine/notation/elements/Ornament.h"

namespace QV {

IMPLEMENT_DYNAMIC(COrnament, CNotationLinkedToEngrave)

void COrnament::GetPerformanceRange(int& nStart, int& nEnd) const {
    nStart = m_nPerformanceStart;
    nEnd = m_nPerformanceEnd;
}

} // namespace QV
