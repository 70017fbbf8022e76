// The score menus' items of the commands that open the song's, staves' and parts' dialogs
// and wizards.
#pragma once

class CCommandRouter;
class QMenu;

// The song's dialogs, in the Edit menu after its editing items.
void AddScoreSongDialogMenuItems(CCommandRouter& router, QMenu* pEdit);
// The display options, transcription, staff and part dialogs in their menus.
void AddScoreDialogMenuItems(CCommandRouter& router, QMenu* pView, QMenu* pSettings,
                             QMenu* pStaff, QMenu* pPart);
