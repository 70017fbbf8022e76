// Pages, systems and staves built by hand for the fixture song: four 4/4 measures, the
// conductor and a few music tracks with staves in the current arrangement.
#pragma once

#include "SongBytes.h"

#include "engine/engrave/Enbrackt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <memory>
#include <vector>

namespace QV::test {

class PageFixture : public SongFixture {
public:
    PageFixture()
        : device(new CRecordingDevice(96, 96, 2000, 2000, false)), dc(device),
          ctx(std::make_unique<CDurevaDC>(&dc, 120, 64, 0, 0, FALSE, FALSE)) {
        tracks.push_back(track);
        for (int i = 1; i < 4; ++i) {
            tracks.push_back(song->GetTrackList()->AddTrack(nullptr, true, tracks.back(), false));
            tracks.back()->GetMeasure(3, nullptr, true);
        }
        song->SyncStaffArrangements(nullptr);
        arrangement = song->GetStaffArrangement();
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(1000, 4000);
    }
    ~PageFixture() override { score.reset(); }

    // The view is in select mode and the score shows the layout handles.
    void ShowLayoutHandles() {
        score->SetViewHook(
            [](void*, const CNotation*, int nRequest, int* pAnswer) -> BOOL {
                *pAnswer = nRequest == 2 ? 1 : 0;
                return TRUE;
            },
            nullptr);
        score->SetLayoutHandles(TRUE);
    }

    CStaffDescription* DescriptionOf(CTrack* pTrack) const {
        return arrangement->FindStaffOfTrack(pTrack);
    }

    // A staff of the track's description (of the track alone when it has none).
    CStaff* NewStaff(CSystem* pSystem, int nMeasures, CTrack* pTrack) const {
        if (CStaffDescription* p = DescriptionOf(pTrack)) {
            return new CStaff(pSystem, nMeasures, p);
        }
        return new CStaff(pSystem, pTrack, nMeasures);
    }

    // A page of systems holding the given numbers of measures, from the score's next
    // measure on; each system with a staff per given track.
    CPage* AddPage(const std::vector<int>& counts, const std::vector<CTrack*>& staffTracks) {
        CPage* pPage = score->AddNewPage(0);
        int m = pPage->GetFirstMeasure();
        for (int n : counts) {
            CSystem* pSystem = pPage->CreateSystem(m, arrangement, nullptr);
            for (int i = 0; i < n; ++i) {
                pSystem->AddVerticalMeasure(m + i);
            }
            for (CTrack* pTrack : staffTracks) {
                pSystem->AddStaff(NewStaff(pSystem, n, pTrack));
            }
            m += n;
        }
        return pPage;
    }

    CRecordingDevice* device;
    CDC dc;
    std::unique_ptr<CDurevaDC> ctx;
    std::vector<CTrack*> tracks;
    CStaffArrangement* arrangement = nullptr;
    std::unique_ptr<CScore> score;
};

} // namespace QV::test
