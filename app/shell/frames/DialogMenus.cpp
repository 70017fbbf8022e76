// The score menus' items of the commands that open the song's, staves' and parts' dialogs
// and wizards.
#include "app/shell/frames/DialogMenus.h"

#include "platform/core/Types.h"
#include "platform/ui/CommandRouter.h"

#include <QMenu>

namespace {

// The song's own dialogs.
constexpr UINT kSongTitleCommand = 42831;
// These constants have internal linkage, so a handler in another source file cannot name them and
// has to match the number itself. Changing a value here alone leaves the menu item sending an id
// its handler does not know.
constexpr UINT kRepeatInstructionsCommand = 42844;
constexpr UINT kPickupBeatsCommand = 32842;
// The display options of the part.
constexpr UINT kHideEmptyStavesOptionsCommand = 33894;
constexpr UINT kCollapseRestsCommand = 35319;
// One above ID_SHOW_INSTRUMENT_NAMES (42021), which shows or hides the names, while this id is for
// their display options. Mixing up the two still compiles and sends the other command.
constexpr UINT kInstrumentNamesOptionsCommand = 42022;
constexpr UINT kMeasureNumbersCommand = 42395;
// Transcription.
constexpr UINT kNoteDurationTableCommand = 42407;
// Chord names and lyrics of the staves.
constexpr UINT kTranscribeChordNamesCommand = 35045;
constexpr UINT kChordNameStylesCommand = 42394;
constexpr UINT kHideLyricsCommand = 42935;
// Parts.
constexpr UINT kSelectStavesForPartCommand = 43030;
constexpr UINT kExtractOnePartCommand = 43875;
constexpr UINT kExtractPartsCommand = 43045;
constexpr UINT kCopyFormattingCommand = 43047;
constexpr UINT kPartTemplateCommand = 43052;
constexpr UINT kPartWizardCommand = 43029;
constexpr UINT kSingAlongPartCommand = 35328;
constexpr UINT kFakeBookCommand = 35378;
constexpr UINT kEasyNotesPartCommand = 42956;
constexpr UINT kPianoReductionCommand = 43071;

} // namespace

// The group starts at the current end of the menu, so its place depends on when the caller runs
// this. Unlike the menus of AddScoreDialogMenuItems, pEdit is used without a null test and must
// point to a menu.
void AddScoreSongDialogMenuItems(CCommandRouter& router, QMenu* pEdit) {
    pEdit->addSeparator();
    router.AddMenuItem(pEdit, kSongTitleCommand, "Song &title and authors...");
    router.AddMenuItem(pEdit, kRepeatInstructionsCommand, "Repeat instructions...\tqri");
    router.AddMenuItem(pEdit, kPickupBeatsCommand, "Pickup beats...");
}

// Each menu is tested on its own, so a caller that has only some of them passes null for the rest:
// with pSettings and pStaff null, the view and part groups are still added.
void AddScoreDialogMenuItems(CCommandRouter& router, QMenu* pView, QMenu* pSettings,
                             QMenu* pStaff, QMenu* pPart) {
    if (pView != nullptr) {
        // The group brings its own separator, as AddScoreStaffDisplayItems does, so both can fill
        // one View menu in either order and stay divided. In a menu that is still empty, Qt hides
        // a leading separator by default.
        pView->addSeparator();
        router.AddMenuItem(pView, kHideEmptyStavesOptionsCommand,
                           "&Hide empty staves options...\tqeso");
        router.AddMenuItem(pView, kCollapseRestsCommand,
                           "Collapse multiple measure &rests\tqcmr");
        router.AddMenuItem(pView, kInstrumentNamesOptionsCommand,
                           "Instrument names display options...\tqin");
        router.AddMenuItem(pView, kMeasureNumbersCommand, "Measure numbers...\tqmn");
    }
    // No separator here: the single item joins whatever group the menu ends with.
    if (pSettings != nullptr)
        router.AddMenuItem(pSettings, kNoteDurationTableCommand,
                           "&Edit note duration adjustment table");
    if (pStaff != nullptr) {
        pStaff->addSeparator();
        router.AddMenuItem(pStaff, kTranscribeChordNamesCommand, "Transcribe chord names\tqtc");
        router.AddMenuItem(pStaff, kChordNameStylesCommand, "Chord name &display styles...");
        router.AddMenuItem(pStaff, kHideLyricsCommand,
                           "Hide or show lyrics in selected staves...");
    }
    if (pPart != nullptr) {
        pPart->addSeparator();
        router.AddMenuItem(pPart, kSelectStavesForPartCommand,
                           "Select staves for current part...\tqsels");
        router.AddMenuItem(pPart, kExtractOnePartCommand,
                           "Extract &one part from one or more staves...");
        router.AddMenuItem(pPart, kExtractPartsCommand,
                           "Extract &multiple parts, one per each staff...\tqxp");
        router.AddMenuItem(pPart, kCopyFormattingCommand, "Copy formatting to other parts...");
        router.AddMenuItem(pPart, kPartTemplateCommand, "Format part using template");
        // Splits the block in two: staves, extraction and formatting above, the preparation items
        // below. The order of the calls decides the place, not the ids (43029 comes after 43052).
        pPart->addSeparator();
        router.AddMenuItem(pPart, kPartWizardCommand, "Part preparation wizard...");
        router.AddMenuItem(pPart, kSingAlongPartCommand, "Prepare &sing-along part...");
        router.AddMenuItem(pPart, kFakeBookCommand, "Prepare &fake book lead sheet...");
        // The quotes are shown, but the ampersand inside them only makes E the access key.
        router.AddMenuItem(pPart, kEasyNotesPartCommand, "Prepare '&Easy Notes' part...");
        router.AddMenuItem(pPart, kPianoReductionCommand, "Prepare piano reduction...");
    }
}
