// What a song read from an older score file needs after its record: the layout, concert
// pitch and instrument names that older files kept in the song move into the staff
// arrangements, blank texts go, and the font slot that older arrangements lack is filled.
#include "engine/song/Song.h"

#include "engine/engrave/EnSnd.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/fonts/Songfont.h"

#include <vector>

namespace QV {

namespace {

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \r\n") == std::string::npos;
}

} // namespace

void CSong::UpgradePageLayoutFromOldFile() {
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->SetHorizontalSpacingPercent(nullptr, m_nOldHorizontalSpacing);
        p->SetStaffAndSystemSpacing(nullptr, m_nOldSpacing[1], m_nOldSpacing[0]);
    }
}

void CSong::UpgradeArrangementsFromOldFile() {
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        if (p != m_pCurrentArrangement) {
            p->CopyLayoutFrom(nullptr, m_pCurrentArrangement);
        }
    }
}

void CSong::UpgradeConcertPitchFromOldFile() {
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->SetConcertPitch(nullptr, m_bOldConcertPitch);
    }
}

void CSong::UpgradeInstrumentNamesFromOldFile() {
    const int* v = m_nOldInstrumentNameValues;
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->SetShowInstrumentNames(nullptr, m_bOldShowInstrumentNames);
        p->SetInstrumentNameOptions(nullptr, v[0], v[1], v[2], v[3]);
    }
}

void CSong::RemoveBlankTextEngravings() {
    POSITION trackPos = nullptr;
    for (CTrack* pTrack = m_pTrackList->GetFirstTrack(trackPos); pTrack != nullptr;
         pTrack = m_pTrackList->GetNextTrack(trackPos)) {
        const int nCount = pTrack->GetMeasureCount();
        for (int i = 0; i < nCount; ++i) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            for (CEngraveFreeText* p = pMeasure->GetFirstFreeText(); p != nullptr;) {
                CEngraveFreeText* pNext = p->m_pNextText;
                // Only an engraving that names its owner can take itself out of its list.
                if (IsBlank(p->m_text) && p->GetOwner() == pMeasure) {
                    p->Delete(nullptr, true);
                }
                p = pNext;
            }
            for (CTrackMeasureSlice* pSlice = pMeasure->GetEarliestSlice(); pSlice != nullptr;
                 pSlice = pSlice->GetLater()) {
                std::vector<CEngraveTextCell*> blank;
                POSITION pos = nullptr;
                for (CTrackMeasureSliceEngrave* p = pSlice->GetFirstEngraving(pos); p != nullptr;
                     p = pSlice->GetNextEngraving(pos)) {
                    // A sound change is its event, not its text: deleting the engraving
                    // would delete the event with it.
                    if (p->GetOwner() == pSlice && p->IsKindOf(RUNTIME_CLASS(CEngraveTextCell)) &&
                        !p->IsKindOf(RUNTIME_CLASS(CEngraveInstrumentSoundChange)) &&
                        IsBlank(static_cast<CEngraveTextCell*>(p)->GetText())) {
                        blank.push_back(static_cast<CEngraveTextCell*>(p));
                    }
                }
                for (CEngraveTextCell* p : blank) {
                    p->Delete(nullptr, true);
                }
            }
            if (m_nFileSchema < 501) {
                // Files below schema 501: the spanning objects take their anchors again.
                for (CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
                     p = p->m_pNextObject) {
                    p->RefreshAnchors();
                }
            }
        }
    }
}

void CSong::UpgradeFontsFromOldFile() {
    // Files before 484 kept the slots in the font table's record: every arrangement takes
    // them. Files from 484 to 492 name an arrangement there; one that is not the song's
    // own brings nothing the song's arrangements do not carry themselves.
    CStaffArrangement* pOld = m_pFontManager->GetOldFileArrangement();
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        if (m_pFontManager->HasOldFileSlots()) {
            for (int nSlot = 0; nSlot < CStaffArrangement::kFontSlotCount; ++nSlot) {
                p->SetFontSlot(nullptr, nSlot, m_pFontManager->GetOldSlotIndex(nSlot));
            }
            p->SetDefaultTextFont(nullptr, m_pFontManager->GetOldDefaultFontIndex());
        }
        if (p == pOld) {
            pOld = nullptr;
        }
    }
    if (pOld != nullptr && pOld != m_pCurrentArrangement) {
        delete pOld;
    }
    m_pFontManager->ForgetOldFileSlots();
    // The last slot, which these files do not carry.
    const int nFont = m_pFontManager->FindOrAddFont(
        CFontDescription(nullptr, 16, "Times New Roman", 100, 600, FALSE), TRUE, nullptr);
    for (CStaffArrangement* p = m_pArrangements->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->SetFontSlot(nullptr, CStaffArrangement::kFontSlotCount - 1, nFont);
    }
}

} // namespace QV
