// The staff lists of the dialogs: the staves of an arrangement whose track is not the
// conductor's, shown by track name with the track as each entry's data.
#pragma once

#include <vector>

class QListWidget;

namespace QV {
class CStaffArrangement;
class CTrack;
} // namespace QV

namespace dialogs {
// Fills the list in staff order (only the staves not hidden when asked); nothing selected.
void FillStaffList(QListWidget* pList, const QV::CStaffArrangement* pArrangement,
                   bool bVisibleOnly);
QV::CTrack* TrackOfEntry(const QListWidget* pList, int nRow);
// The selected entries' tracks, in list order.
std::vector<QV::CTrack*> SelectedTracks(const QListWidget* pList);
void SelectAllEntries(QListWidget* pList, bool bSelect);
} // namespace dialogs
