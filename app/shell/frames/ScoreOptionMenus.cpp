// The score menus' items of pitches, display options, clean-up and splitting.
#include "app/shell/frames/ScoreOptionCommands.h"

#include "platform/ui/CommandRouter.h"

#include <QMenu>

// Appends to the end of the menu, so the place of this call among the caller's other additions
// decides where the items appear. The name after the tab is a hint for the user: the typed command
// itself works through the table in QuickCommands.cpp, where "qscp" carries the same id, 42836. A
// renamed command must change in both places.
void AddScorePitchMenuItems(CCommandRouter& router, QMenu* pPart) {
    pPart->addSeparator();
    router.AddMenuItem(pPart, ID_EDIT_PART_NAME, "Edit part &name...");
    router.AddMenuItem(pPart, ID_SHOW_CONCERT_PITCHES, "Show &concert pitches\tqscp");
    router.AddMenuItem(pPart, ID_SHOW_TRANSPOSED_PITCHES,
                       "Show &instrument transposed pitches\tqsip");
    router.AddMenuItem(pPart, ID_TRANSPOSE_ACTUAL_PITCHES, "&Transpose actual pitches...\tqtp");
    router.AddMenuItem(pPart, ID_TRANSPOSE_INSTRUMENT_KEY, "&Transpose instrument key...\tqti");
}

// Appends three groups set apart by separators: what is shown, then sizes and spacing, then range,
// refresh and playback.
void AddScoreDisplayOptionItems(CCommandRouter& router, QMenu* pView) {
    pView->addSeparator();
    router.AddMenuItem(pView, ID_SHOW_LYRICS, "&Show lyrics\tqsl");
    router.AddMenuItem(pView, ID_SHOW_CHORD_NAMES, "&Show chord names\tqscn");
    router.AddMenuItem(pView, ID_SHOW_SOUND_CHANGES, "Show instrument sound change symbols\tqsis");
    router.AddMenuItem(pView, ID_SHOW_ORNAMENTS, "&Show ornaments");
    router.AddMenuItem(pView, ID_SHOW_BRACKETS, "Show brackets\tqsbr");
    router.AddMenuItem(pView, ID_HIDE_TYPES_OF_OBJECTS, "Show or hide types of objects...\tqsob");
    pView->addSeparator();
    router.AddMenuItem(pView, ID_FONT_SIZE_AND_SPACING, "Font size and spacing...\tqfs");
    // The hints from here to the spacing items name keys to hold and press, not typed names; the
    // quick command table has no entry for these six ids.
    router.AddMenuItem(pView, ID_FONT_SIZE_UP, "Increase font size\tF + Up Arrow");
    router.AddMenuItem(pView, ID_FONT_SIZE_DOWN, "Decrease font size\tF + Down Arrow");
    router.AddMenuItem(pView, ID_SPACING_UP_LARGE,
                       "Increase horizontal spacing in large increments\tH + Up Arrow");
    router.AddMenuItem(pView, ID_SPACING_DOWN_LARGE,
                       "Decrease horizontal spacing in large increments\tH + Down Arrow");
    router.AddMenuItem(pView, ID_SPACING_UP_SMALL,
                       "Increase horizontal spacing in small increments\tH + Right Arrow");
    router.AddMenuItem(pView, ID_SPACING_DOWN_SMALL,
                       "Decrease horizontal spacing in small increments\tH + Down Arrow");
    router.AddMenuItem(pView, ID_TEXT_FONTS, "Text fonts...");
    pView->addSeparator();
    router.AddMenuItem(pView, ID_VIEW_MEASURE_RANGE, "View measure range...\tqvm");
    router.AddMenuItem(pView, ID_EASY_NOTES, "Display 'Easy Notes' for selected staves...\tqent");
    router.AddMenuItem(pView, ID_REFRESH_PAGE, "&Refresh current page\tqrfp");
    router.AddMenuItem(pView, ID_REFRESH_SCORE, "&Refresh entire score\tqrfs");
    // Both names stand in the quick command table with the one id 42992.
    router.AddMenuItem(pView, ID_KEEP_ADJUSTED_TEMPO, "&Keep adjusted tempo\tqkte or qktm");
    router.AddMenuItem(pView, ID_PLAY_SELECTED_NOTES, "Play notes when selected");
    // The id is a bare number because ScoreOptionCommands.h declares no constant for it; a search
    // by name won't find this item.
    router.AddMenuItem(pView, 32953, "Show or hide &piano roll\tShift + Y");
}

// Starts without a separator, unlike the other three functions, so its first item follows directly
// on whatever the menu already holds.
void AddScoreCleanupMenuItems(CCommandRouter& router, QMenu* pCleanup) {
    router.AddMenuItem(pCleanup, ID_REMOVE_RESTS, "Remove rests\tqrr");
    // The submenu belongs to the clean-up menu, which deletes it. Each length is a command of its
    // own, and their ids are not one run: 42364 to 42366 and then 42815, so a range test would
    // miss the half rest.
    QMenu* pSmallest = pCleanup->addMenu(QStringLiteral("Smallest rest kept"));
    router.AddMenuItem(pSmallest, ID_REMOVE_RESTS_16TH, "16th rest");
    router.AddMenuItem(pSmallest, ID_REMOVE_RESTS_8TH, "8th rest");
    router.AddMenuItem(pSmallest, ID_REMOVE_RESTS_QUARTER, "quarter rest");
    router.AddMenuItem(pSmallest, ID_REMOVE_RESTS_HALF, "half rest");
    router.AddMenuItem(pCleanup, ID_REMOVE_OVERLAPS, "Remove overlaps of notes\tqro");
    router.AddMenuItem(pCleanup, ID_REMOVE_SILENT_NOTES, "Remove silent notes...\trsn");
    pCleanup->addSeparator();
    // The dialog's command comes first, then four direct filters with separate ids.
    router.AddMenuItem(pCleanup, ID_FILTER_NOTES,
                       "&Filter notes according to selection criteria...\tqfn");
    router.AddMenuItem(pCleanup, ID_FILTER_MELODY, "Filter top melody notes");
    router.AddMenuItem(pCleanup, ID_FILTER_ACCOMPANIMENT, "Filter non-melody accompaniment notes");
    router.AddMenuItem(pCleanup, ID_FILTER_UPPER_VOICE, "Filter upper voice notes");
    router.AddMenuItem(pCleanup, ID_FILTER_LOWER_VOICE, "Filter lower voice notes");
}

// The separator keeps the split items apart from the staff items added before them.
void AddScoreSplitMenuItems(CCommandRouter& router, QMenu* pStaff) {
    pStaff->addSeparator();
    router.AddMenuItem(pStaff, ID_SPLIT_HANDS, "Split &hands...\tqsplh");
    router.AddMenuItem(pStaff, ID_SPLIT_DRUMS, "Split &drums...\tqspld");
    router.AddMenuItem(pStaff, ID_SPLIT_MELODY, "Split &melody and accompaniment...\tqsplm");
}
