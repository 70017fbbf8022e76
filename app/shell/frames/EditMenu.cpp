// The score menus' editing items: the clipboard in the Edit menu, and the region menu.
#include "app/shell/frames/EditCommands.h"

#include "platform/ui/CommandRouter.h"

#include <QMenu>

void AddScoreEditMenuItems(CCommandRouter& router, QMenu* pEdit) {
    router.AddMenuItem(pEdit, ID_EDIT_CUT, "Cu&t\tCtrl + X");
    router.AddMenuItem(pEdit, ID_EDIT_COPY, "&Copy\tCtrl + C");
    router.AddMenuItem(pEdit, ID_EDIT_PASTE, "&Paste\tCtrl + V");
    router.AddMenuItem(pEdit, ID_EDIT_CLEAR, "&Clear\tCtrl + D");
    pEdit->addSeparator();
    router.AddMenuItem(pEdit, ID_PASTE_TEMPO, "Paste tempo\tqpt");
    router.AddMenuItem(pEdit, ID_COPY_LYRICS, "Copy lyrics\tqcpl");
    router.AddMenuItem(pEdit, ID_PASTE_LYRICS, "Paste lyrics\tqpl");
}

void AddScoreRegionMenuItems(CCommandRouter& router, QMenu* pRegion) {
    router.AddMenuItem(pRegion, ID_UNSELECT_REGION, "Un-select region\tEsc");
    pRegion->addSeparator();
    router.AddMenuItem(pRegion, ID_REGION_TO_NOTES, "&Convert region to selection of notes\tqcrn");
    router.AddMenuItem(pRegion, ID_REGION_TO_LYRICS, "Convert region to selection of lyrics\tqcrl");
    router.AddMenuItem(pRegion, ID_REGION_TO_RESTS, "Convert region to selection of rests\tqcrr");
    router.AddMenuItem(pRegion, ID_SELECTION_TO_STAVES, "Convert selection to entire staff\tqcrs");
}
