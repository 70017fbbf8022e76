// What a score view needs of its document, and the object of the update hint that asks
// the views to engrave again from a measure. The score documents implement the first; the
// score view (app/view) reads them.
#pragma once

#include "platform/core/Object.h"

namespace QV {
class CSong;
} // namespace QV

// The song a view shows.
class CSongViewSource {
public:
    virtual ~CSongViewSource() = default;
    virtual QV::CSong* GetViewSong() = 0;
};

// The update hint 1 object: the measure the command passed to its end (10000: all).
class CUpdateHintDoEngraving : public CObject {
public:
    explicit CUpdateHintDoEngraving(int nMeasure) : m_nMeasure(nMeasure) {}
    int m_nMeasure;
};
