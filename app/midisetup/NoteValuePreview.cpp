/*
 * Draws the note symbol for a duration in the middle of a given area, and fills a combo box with
 * the tracks of an arrangement's staves. The zoom comes from one fixed reference symbol and not
 * from the symbol drawn, so different note values keep their relative sizes in the same area.
 */
#include "app/midisetup/NoteValuePreview.h"

#include "app/midisetup/SetupText.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <QComboBox>

#include <algorithm>

namespace {

// The music font's size and the zoom of the measuring context.
constexpr int kMusicFontSize = 120;
constexpr int kMeasureZoom = 64;
// The reference symbol: an eighth note (value 1) with a dot, in a triplet.
constexpr int kReferenceValue = 1;
constexpr int kReferenceDots = 1;
constexpr int kReferenceTuplet = 3;

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

} // namespace

int CNoteValuePreview::FitZoom(CDC* pDC) const {
    QV::CDurevaDC measure(pDC, kMusicFontSize, kMeasureZoom, 0, 0, FALSE, TRUE);
    RECT reference{};
    measure.GetDurationSymbolRect(kReferenceValue, kReferenceDots, kReferenceTuplet, reference);
    measure.ScaleRect(reference);
    // Guards the divisions below; Draw takes a zoom of 0 as nothing to draw.
    if (Width(reference) <= 0 || Height(reference) <= 0) {
        return 0;
    }
    // The tighter direction decides. For an area of 100 by 60 and a reference measuring 50 by 40,
    // the width allows 128 and the height 96, so the zoom is 96.
    return std::min(Width(m_area) * kMeasureZoom / Width(reference),
                    Height(m_area) * kMeasureZoom / Height(reference));
}

void CNoteValuePreview::Draw(CDC* pDC, int nTicks) const {
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    // A tick count that has no note value leaves the area empty.
    if (!QV::DurationToNoteValue(nTicks, nValue, nDots, nTuplet)) {
        return;
    }
    const int nZoom = FitZoom(pDC);
    if (nZoom <= 0) {
        return;
    }
    QV::CDurevaDC dc(pDC, kMusicFontSize, nZoom, 0, 0, FALSE, TRUE);
    RECT symbol{};
    dc.GetDurationSymbolRect(nValue, nDots, nTuplet, symbol);
    dc.ScaleRect(symbol);
    // The symbol's box centred in the area.
    const int x = m_area.left + (Width(m_area) - Width(symbol)) / 2 - symbol.left;
    // With an area from 0 to 60 and a symbol from -30 to 10, y is 60 - 10 - 10 = 40, and the
    // symbol covers 10 to 50.
    const int y = m_area.bottom - (Height(m_area) - Height(symbol)) / 2 - symbol.bottom;
    const POINT old = pDC->SetViewportOrg(x, y);
    dc.DrawDurationSymbol(nValue, nDots, nTuplet, FALSE, 0, nullptr);
    // The context belongs to the caller, so its origin is put back.
    pDC->SetViewportOrg(old.x, old.y);
}

// Staves without a track and the conductor are left out, so an entry's index need not match its
// staff's position; the track pointer in the item data identifies it.
void FillStaffCombo(QComboBox* pCombo, const QV::CStaffArrangement* pArrangement,
                    const QV::CTrack* pSelect) {
    // Adding to an empty combo would select the first entry: the selection is only ever
    // the track's entry.
    int selected = pCombo->currentIndex();
    POSITION pos = nullptr;
    for (QV::CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(pos)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor()) {
            continue;
        }
        pCombo->addItem(ShownName(pTrack->GetName()), QVariant::fromValue<void*>(pTrack));
        if (pTrack == pSelect) {
            selected = pCombo->count() - 1;
        }
    }
    pCombo->setCurrentIndex(selected);
}
