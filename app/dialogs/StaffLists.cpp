/*
 * Fills list widgets with the tracks of an arrangement's staves and reads tracks back from the
 * rows. Each item carries a plain pointer to its track, so the list owns no track and must be
 * refilled when tracks are deleted.
 */
#include "app/dialogs/StaffLists.h"

#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"

#include <QListWidget>
#include <QVariant>

namespace dialogs {

void FillStaffList(QListWidget* pList, const QV::CStaffArrangement* pArrangement,
                   bool bVisibleOnly) {
    // Clearing comes before the null check, so a missing arrangement leaves an empty list.
    pList->clear();
    if (pArrangement == nullptr)
        return;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* pStaff = pArrangement->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(pos)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor() || (bVisibleOnly && pStaff->IsHidden()))
            continue;
        auto* pItem = new QListWidgetItem(QString::fromStdString(pTrack->GetName()), pList);
        // Stored as void*, the very type TrackOfEntry asks the variant for; change both together.
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(pTrack)));
    }
}

// A row outside the list has no item and gives nullptr.
QV::CTrack* TrackOfEntry(const QListWidget* pList, int nRow) {
    const QListWidgetItem* pItem = pList->item(nRow);
    return pItem != nullptr ? static_cast<QV::CTrack*>(pItem->data(Qt::UserRole).value<void*>())
                            : nullptr;
}

std::vector<QV::CTrack*> SelectedTracks(const QListWidget* pList) {
    std::vector<QV::CTrack*> tracks;
    for (int i = 0; i < pList->count(); ++i)
        if (pList->item(i)->isSelected())
            tracks.push_back(TrackOfEntry(pList, i));
    return tracks;
}

void SelectAllEntries(QListWidget* pList, bool bSelect) {
    for (int i = 0; i < pList->count(); ++i)
        pList->item(i)->setSelected(bSelect);
}

} // namespace dialogs
