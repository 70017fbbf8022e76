// The score menus' editing items: the clipboard in the Edit menu, and the region menu.
#include "app/shell/frames/EditCommands.h"

#include "app/shell/frames/ScoreOptionCommands.h"

#include "platform/ui/CommandRouter.h"

#include <QMenu>

// In each text the ampersand marks the access key, and the part after the tab is the key hint
// shown beside the label. No key is connected in this function, so a changed hint has to agree
// with the program's key handling. The menu must not be null.
void AddScoreEditMenuItems(CCommandRouter& router, QMenu* pEdit) {
    router.AddMenuItem(pEdit, ID_EDIT_CUT, "Cu&t\tCtrl + X");
    router.AddMenuItem(pEdit, ID_EDIT_COPY, "&Copy\tCtrl + C");
    // Shows the same Ctrl + C as the plain copy but sends its own id, 42411 against 57634; the two
    // paste items share Ctrl + V in the same way. Which command the keys mean is not decided here.
    router.AddMenuItem(pEdit, ID_COPY_GRAPH, "Copy graph from region\tCtrl + C");
    router.AddMenuItem(pEdit, ID_EDIT_PASTE, "&Paste\tCtrl + V");
    router.AddMenuItem(pEdit, ID_PASTE_GRAPH, "Paste saved graph into region\tCtrl + V");
    router.AddMenuItem(pEdit, ID_EDIT_CLEAR, "&Clear\tCtrl + D");
    pEdit->addSeparator();
    router.AddMenuItem(pEdit, ID_PASTE_TEMPO, "Paste tempo\tqpt");
    router.AddMenuItem(pEdit, ID_COPY_LYRICS, "Copy lyrics\tqcpl");
    router.AddMenuItem(pEdit, ID_PASTE_LYRICS, "Paste lyrics\tqpl");
    router.AddMenuItem(pEdit, ID_COPY_STAFF_SETTINGS, "Copy staff settings to clipboard...\tqcpss");
    router.AddMenuItem(pEdit, ID_PASTE_STAFF_SETTINGS, "Paste staff settings from clipboard\tqpss");
    pEdit->addSeparator();
    // Both key sequences belong to one hint after a single tab.
    router.AddMenuItem(pEdit, ID_INSERT_MEASURES, "&Insert (add) measures...\tqim, or qam");
    router.AddMenuItem(pEdit, ID_DELETE_MEASURES, "&Remove (delete) measures...\tqrm, or qdm");
    router.AddMenuItem(pEdit, ID_RETRANSCRIBE, "&Re-transcribe...\tqrt");
    router.AddMenuItem(pEdit, ID_COPY_LYRICS_BETWEEN_STAVES, "Copy lyrics between staves...");
    pEdit->addSeparator();
    // The Region menu shows the same qsr hint for ID_SELECT_REGION (42791), while this item sends
    // 42402, so a handler has to cover both ids.
    router.AddMenuItem(pEdit, ID_SELECT_REGION_2, "Select region...\tqsr");
}

// Starts without a separator, unlike the staff block of AddScoreDialogMenuItems; called before it
// on the same menu, this one's items stay above the dividing line.
void AddScoreStaffMenuItems(CCommandRouter& router, QMenu* pStaff) {
    router.AddMenuItem(pStaff, ID_ADD_STAFF, "&Add staff...\tqas");
    router.AddMenuItem(pStaff, ID_MULTI_STAFF_SETUP, "Staff &setup...\tqssu");
    router.AddMenuItem(pStaff, ID_DELETE_STAFF, "&Delete staff\tqds");
    router.AddMenuItem(pStaff, ID_CLONE_STAFF, "&Clone staff...\tqcls");
    router.AddMenuItem(pStaff, ID_MERGE_STAVES, "&Merge staves...\tqms");
    router.AddMenuItem(pStaff, ID_REMOVE_CHORD_NAMES, "Remo&ve chord names\tqrc");
    router.AddMenuItem(pStaff, ID_STAFF_PROPERTIES,
                       "Staff &properties...\tS + Click anywhere in staff");
    pStaff->addSeparator();
    // The ID_STAFF_MENU_ ids run from 42422 to 42425, but ID_STAFF_MENU_SETUP gets no item here:
    // "Staff setup..." above sends ID_MULTI_STAFF_SETUP (32785).
    router.AddMenuItem(pStaff, ID_STAFF_MENU_SELECT, "&Select staff");
    router.AddMenuItem(pStaff, ID_STAFF_MENU_MUTE, "&Mute staff");
    router.AddMenuItem(pStaff, ID_STAFF_MENU_SOLO, "S&olo staff");
}

void AddScorePartMenuItems(CCommandRouter& router, QMenu* pPart) {
    router.AddMenuItem(pPart, ID_SELECT_PART, "Select &part...\tqselp");
    router.AddMenuItem(pPart, ID_CLONE_PART, "&Clone part...\tqclp");
    // The id speaks of showing, while the user reads "Select all staves for current part"; look
    // for both wordings when tracing this command.
    router.AddMenuItem(pPart, ID_SHOW_ALL_STAVES, "Select all staves for current part\tqsas");
    router.AddMenuItem(pPart, ID_DELETE_PART, "&Delete part...\tqdp");
}

void AddScoreStaffDisplayItems(CCommandRouter& router, QMenu* pView) {
    pView->addSeparator();
    router.AddMenuItem(pView, ID_HIDE_STAFF, "Hide staff");
    router.AddMenuItem(pView, ID_SHOW_INSTRUMENT_NAMES, "Show or hide instrument names\tqsi");
    // Sends 35000, the hiding itself; the options for it are a separate item with id 33894, added
    // by AddScoreDialogMenuItems.
    router.AddMenuItem(pView, ID_HIDE_EMPTY_STAVES, "&Hide empty staves\tqhes");
    router.AddMenuItem(pView, ID_SHOW_STAFF_CONTROLS, "Show &staff controls\tqssc");
}

void AddScoreRegionMenuItems(CCommandRouter& router, QMenu* pRegion) {
    router.AddMenuItem(pRegion, ID_SELECT_REGION, "Select &region...\tqsr");
    router.AddMenuItem(pRegion, ID_UNSELECT_REGION, "Un-select region\tEsc");
    pRegion->addSeparator();
    router.AddMenuItem(pRegion, ID_REGION_TO_NOTES, "&Convert region to selection of notes\tqcrn");
    router.AddMenuItem(pRegion, ID_REGION_TO_LYRICS, "Convert region to selection of lyrics\tqcrl");
    router.AddMenuItem(pRegion, ID_REGION_TO_RESTS, "Convert region to selection of rests\tqcrr");
    // The three conversions above start from the region; this one starts from the selection, so
    // its id is not named ID_REGION_TO_ like theirs.
    router.AddMenuItem(pRegion, ID_SELECTION_TO_STAVES, "Convert selection to entire staff\tqcrs");
}
