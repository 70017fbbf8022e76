#include "app/StructureToolDialogs.h"

#include "app/dialogs/KeySigDlg.h"
#include "app/dialogs/MeterDlg.h"
#include "app/tools/StructureDialogs.h"
#include "engine/song/Song.h"
#include "platform/ui/UiTypes.h"

#include <memory>

void InstallStructureToolDialogs() {
    CMeterRequest::s_hook = [](CMeterRequest& r) {
        const bool bRange = r.m_nFirst >= 0;
        std::unique_ptr<CMeterDlg> pDlg =
            bRange ? std::make_unique<CMeterDlg>(r.m_nFirst, r.m_nLast, r.m_pSong, r.m_meter,
                                                 r.m_grouping)
                   : std::make_unique<CMeterDlg>(r.m_meter, r.m_grouping);
        CMeterDlg& dlg = *pDlg;
        dlg.m_bUpbeat = r.m_bUpbeat;
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_meter = dlg.m_meter;
        r.m_grouping = dlg.m_beamGrouping;
        if (bRange) {
            r.m_nFirst = dlg.m_nFromMeasure;
            r.m_nLast = dlg.m_nToMeasure;
            r.m_nVisibility = dlg.m_nVisibility;
            r.m_bUpbeat = dlg.m_bUpbeat;
        }
        return IDOK;
    };
    CKeySigRequest::s_hook = [](CKeySigRequest& r) {
        CKeySigDialog dlg(r.m_nAccidentals, r.m_nKind, r.m_pSong,
                          r.m_pSong != nullptr ? r.m_pSong->GetFontManager() : nullptr, r.m_pTrack,
                          r.m_bAllowAllStaves != FALSE, r.m_bNaturalCancel != FALSE, r.m_nFirst,
                          r.m_nLast);
        if (dlg.DoModal() != IDOK)
            return IDCANCEL;
        r.m_nAccidentals = dlg.m_key.m_nAccidentals;
        r.m_nKind = dlg.m_key.m_nKind;
        r.m_bAllStaves = dlg.m_nStaffChoice == 0 ? TRUE : FALSE;
        r.m_bNaturalCancel = dlg.m_bNaturalCancel;
        r.m_nFirst = dlg.m_nFirstMeasure;
        r.m_nLast = dlg.m_nLastMeasure;
        return IDOK;
    };
}
