#include "engine/notation/elements/Spanobj.h"

namespace QV {

IMPLEMENT_DYNAMIC(CSpanningObject, CNotationLinkedToEngrave)

} // namespace QV
