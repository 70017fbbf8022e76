/*
 * Supplies the run-time class information of CSpanningObject, derived from
 * CNotationLinkedToEngrave.
 */
#include "engine/notation/Spanobj.h"

namespace QV {

IMPLEMENT_DYNAMIC(CSpanningObject, CNotationLinkedToEngrave)

} // namespace QV
