#include "app/StructureToolDialogs.h"

#include "app/dialogs/KeySigDlg.h"
#include "app/dialogs/MeterDlg.h"
#include "app/tools/StructureDialogs.h"
#include "engine/song/Song.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QInputDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace {

// The ending's numbers typed as a list ("1, 2"); 0 when a part is not a number from 1 to
// 16.
int ParseEndingNumbers(const QString& text) {
    int nMask = 0;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool bOk = false;
        const int n = part.trimmed().toInt(&bOk);
        if (!bOk || n < 1 || n > 16)
            return 0;
        nMask |= 1 << (n - 1);
    }
    return nMask;
}

QString FormatEndingNumbers(int nMask) {
    QStringList parts;
    for (int i = 0; i < 16; ++i) {
        if ((nMask & (1 << i)) != 0)
            parts << QString::number(i + 1);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

void InstallStructureToolDialogs() {
    // Until the ending dialog stands: the numbers asked in one line; the length and the
    // open line are kept.
    CEndingRequest::s_hook = [](CEndingRequest& r) {
        int nFirstNumber = 1, nLastNumber = 1;
        if (r.m_pSong != nullptr)
            r.m_pSong->GetMeasureNumberRange(nFirstNumber, nLastNumber);
        bool bOk = false;
        const QString text = QInputDialog::getText(
            QApplication::activeWindow(), QStringLiteral("Ending"),
            QStringLiteral("Ending numbers for measure %1 (for example 1, 2):")
                .arg(r.m_nMeasure + nFirstNumber),
            QLineEdit::Normal, FormatEndingNumbers(r.m_nNumbers), &bOk);
        if (!bOk)
            return IDCANCEL;
        r.m_nNumbers = ParseEndingNumbers(text);
        return r.m_nNumbers != 0 ? IDOK : IDCANCEL;
    };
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
