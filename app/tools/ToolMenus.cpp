/*
 * Builds a tool's menu from constant tables and puts it on the frame's menu bar right after
 * "&Region". LoadToolMenu picks the table by menu id, fills a new QMenu through the command
 * router, adds the status bar prompts and returns the menu without a parent; ReplaceMenuBarItem
 * then hands it to the bar and disposes of the previous tool's menu. The object name set at
 * loading is what later marks a menu as a tool's, so the two functions must agree on its prefix.
 * CTool finds the same menu again by position to open it as the context menu.
 */
#include "app/tools/ToolMenus.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/MarkToolMenus.h"
#include "app/tools/PaletteButtons.h"
#include "platform/core/Codec.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <iterator>
#include <vector>

namespace {

// One row of a menu table. The order of rows is the order on screen, and the same command may
// stand in several tables with different wording, as 34747 does in the note and tie menus.
struct CMenuItem {
    // 0 makes a separator, and the two submenu constants below open and close a submenu; any other
    // value is the id of the command the item sends.
    UINT command;
    // Label and key hint are separated by a tab, and "&" marks the mnemonic letter, as Qt menus
    // expect. The hint is wording for the user: the keys that work come from the tool's key table,
    // so a changed key has to be changed in both places. Separators and submenu ends have a null
    // text, which is never read because Fill tests the command first.
    const char* text;
};

// The accent tool's menu.
const CMenuItem kAccentMenu[] = {
    {9100, "&Stacatto\t."},
    {9101, "&Light accent\tv"},
    {9102, "&Tenuto\t-"},
    {9103, "&Medium accent\t>"},
    {9104, "St&rong accent\t^"},
    {9106, "Snap &pizzicato\t+"},
    {9107, "&Down bow\tdb"},
    {9108, "&Up bow\tub"},
    {9109, "&Fermata\tf"},
    {9110, "S&quare fermata\t[ or ]"},
    {0, nullptr},
    {41004, "Place at &notehead\tn"},
    {41005, "Place accent at &stem\ts"},
    {42823, "Replace note and rest with stacatto\tr."},
};

// The barline tool's menu; the adjustment-barline tool's is the same without its last
// item.
const CMenuItem kBarlineMenu[] = {
    {35302, "&Single barline\t1, or | (vertical key)"},
    {35303, "&Double barline\t2"},
    {35307, "Dotted barline\t. (dot)"},
    {35308, "Dash barline\t- (dash)"},
    {35304, "&Start barline\tsb"},
    {35305, "&End barline\teb"},
    {35306, "End &and start barline\tes"},
    {0, nullptr},
    {35320, "Start &repeat\tsr"},
    {35324, "E&nd repeat\ter"},
    {0, nullptr},
    {42417, "&Ending properties\tShift + Enter"},
    {0, nullptr},
    {42844, "Repeat instructions...\tqri"},
    {0, nullptr},
    {41067, "Split measure\tsm"},
    {43719, "Move barlines\tmb"},
    {41071, "&Join measure with next\tDel"},
    {0, nullptr},
    {42229, "&Adjust barlines\tab"},
};

// The meter tool's menu.
const CMenuItem kMeterMenu[] = {
    {42374, "&Change meter\tShift + Enter"},
};

// The key-signature tool's menu.
const CMenuItem kKeySigMenu[] = {
    {42373, "Change key signature\tShift + Enter"},
    {0, nullptr},
    {42836, "Show &concert pitches\tqscp"},
    {42837, "Show &instrument transposed pitches\tqsip"},
};

// The clef tool's menu.
const CMenuItem kClefMenu[] = {
    {9000, "&Treble\tt"},
    {9001, "&Bass\tb"},
    {9002, "&Alto\ta"},
    {9003, "Te&nor\tn"},
    {9004, "Treble clef 8&va\t8va"},
    {9005, "Treble clef 8vb\t8vb"},
    {0, nullptr},
    {42990, "Set clef in &range of measures..."},
};

// The beam tool's menu.
const CMenuItem kBeamMenu[] = {
    {35600, "Beam &right\tr"},
    {35601, "Beam &left\tl"},
    {35602, "Beam left &and right\t=="},
    {35603, "F&ewer beams on left, more on right\t-="},
    {35604, "&More beams on left, fewer on right\t=-"},
    {35605, "Change beams to &flags\tf"},
    {35606, "&Default beams\td"},
};

// The no-object-selected tool's menu: the two mouse modes.
const CMenuItem kObjectMenu[] = {
    {35706, "Select mode\tEnter, Esc, or Right Click"},
    {35705, "Add mode\tEnter, Esc, or Right Click"},
};

// Items of command 1 open a submenu titled with their text; items of command 2 close it.
constexpr UINT kSubmenu = 1;
// Together with 0, the values 1 and 2 are taken as structure marks, so no real command in these
// tables may have them as its id. Each opening row needs its own closing row; without it, the rows
// that follow would land inside the submenu.
constexpr UINT kSubmenuEnd = 2;

// The note tool's menus (185 in add mode, 186 in select mode).
const CMenuItem kNoteMenu[] = {
    {32825, "&Add note\tIns, or Left Click"},
    {42855, "Enter sequential notes\tsn"},
    {42856, "Cut note durations\tcd"},
    {42882, "Set note ruler interval\tru"},
    {0, nullptr},
    {kSubmenu, "D&uration"},
    {11920, "&whole\t11"},
    {10960, "&half\t22"},
    {10480, "&quarter\t4"},
    {10240, "&eighth\t8"},
    {10120, "s&ixteenth\t16"},
    {10060, "thirty-&second\t32"},
    {10030, "sixty-&fourth note\t64"},
    {0, nullptr},
    {34730, "&no dot\t0d"},
    {34728, "s&ingle dot\t1d"},
    {34731, "&double dotted\t2d"},
    {0, nullptr},
    {34735, "&no tuplet\t00"},
    {34733, "&triplet\t33"},
    {34734, "&quintuplet\t55"},
    {34736, "triplet with double first member\t3s"},
    {0, nullptr},
    {34714, "&Divide triplet or quintuplets into two tuplets\tdt"},
    {34715, "&Join pair of triplets or quintuplets\tjt"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "&Voice"},
    {34704, "&Single\tsv"},
    {34705, "&Upper\tuv"},
    {34706, "&Lower\tlv"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "&Pitch"},
    {32939, "&Raise\tp + Up Arrow, or Ctrl + Up Arrow"},
    {32940, "&Lower\tp + Down Arrow, or Ctrl + Down Arrow"},
    {42993, "&Raise pitch one octave\tp + PageUp"},
    {42994, "&Lower pitch one octave\tp + DownPage"},
    {0, nullptr},
    {42360, "remove accidental\tra"},
    {42356, "flat\tf, or b"},
    {42358, "sharp\tss, or #"},
    {42357, "natural\tna"},
    {42355, "double flat\tdf, or db"},
    {42359, "double sharp\tds, or d#, or x"},
    {0, nullptr},
    {42789, "Add courtesy accidental\tca, or ("},
    {42790, "Remove courtesy accidental\trc"},
    {43000, "Defaul spelling of accidentals\tsp"},
    {0, nullptr},
    {32944, "Move &up one staff\tShift + Up Arrow"},
    {32945, "Move &down one staff\tShift + Down Arrow"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "&Enharmonic spelling"},
    {32941, "&Raise\te + Up Arrow"},
    {32942, "&Lower\te + Down Arrow"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "&Tie"},
    {34747, "Add &tie\tti or dash (-)"},
    {42826, "&Collapse (or uncollapse) tie\tct"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "Note&head"},
    {43053, "&Normal\thn"},
    {43054, "&Diamond (for harmonic)\td or hh"},
    {43055, "&X\thx"},
    {43056, "&+\th+"},
    {43057, "&Square\ths"},
    {43058, "&Triangle\tht"},
    {kSubmenuEnd, nullptr},
    {43899, "&Combine chord\tcc"},
    {kSubmenu, "L&oudness"},
    {41012, "Increase loudness\tl + Up Arrow"},
    {41013, "Decrease loudness\tl + Down Arrow"},
    {41016, "Crescendo across selected notes\tl + Right Arrow"},
    {41017, "Diminuendo across selected notes\tl + Left Arrow"},
    {41014, "Increase contrast of loundess among notes\tc + Up Arrow"},
    {41015, "Decrease contrast of loudness among notes\tc + Down Arrow"},
    {41020, "Set loudness to average\tla"},
    {41026, "Save loudness for new notes\tls"},
    {42812, "Enter constant velocity (loudness) value\t9"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "Ti&ming"},
    {32880, "Move attack right, as-durevad only\ta + Right Arrow"},
    {32881, "Move attack left, as-durevad only\ta + Left Arrow"},
    {32882, "Increase duration, as-durevad only\td + Right Arrow"},
    {32883, "Decrease duration, as-durevad only\td + Left Arrow"},
    {32955, "Shift note right, as-durevad only\tShift + Right Arrow"},
    {32956, "Shift note left, as-durevad only\tShift + Left Arrow"},
    {0, nullptr},
    {32884, "&Snap to as-durevad\ta + Down Arrow"},
    {32887, "&Snap to as-durevad\td + Down Arrow"},
    {32907, "&Snap to as-durevad\tAlt + Down Arrow"},
    {43070, "Lock or unlock performed timing of note\tlp"},
    {0, nullptr},
    {42408, "&Save note duration adjustment\tsda"},
    {42406, "&Apply note duration adjustments\tada"},
    {0, nullptr},
    {42290, "No piano roll\tnpr"},
    {42294, "Edit as-durevad attacks and durations\ten"},
    {42295, "Edit as-performed attacks and durations\tep"},
    {42292, "Edit both as-durevad and as-performed\tp=n"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "O&rnament"},
    {42902, "&Trill displayed as tr\ttr"},
    {42903, "&Trill displayed as tr&~~\tt~"},
    {42911, "&Turn at note\ttu"},
    {42912, "&Turn delayed after note\tta"},
    {42904, "Upward turning &mordent\tmu"},
    {42905, "Downward turning &mordent\tmd"},
    {42909, "&Tremelo on single note or chord\t1t"},
    {42908, "&Tremelo between two notes or chords\t2t"},
    {0, nullptr},
    {42876, "&Transcribe grace notes\ttgn"},
    {kSubmenuEnd, nullptr},
    {kSubmenu, "&Grace note"},
    {42917, "Grace note, borrowing time from note on right\tgr"},
    {42918, "Grace note with slur to note on right\tgsr"},
    {42919, "Accented grace noted with slur to note at right\tgasr"},
    {42920, "Grace note, borrowing time from note on left\tgl"},
    {42921, "Grace note with slur from note at left\tgsl"},
    {42922, "Grace note with slur from accented note at left\tgasl"},
    {kSubmenuEnd, nullptr},
    {0, nullptr},
    {41062, "Advance to next note or rest\tRight Arrow"},
    {41063, "Advance to previous note or rest\tLeft Arrow"},
    {42353, "Advance to note above\tUp Arrow"},
    {42354, "Advance to note below\tDown Arrow"},
    {0, nullptr},
    {42401, "Convert selection of notes to &region\tcnr, or qcnr"},
    {35055, "&Delete note\tDel"},
};

// The grace-note menu (1806), the note tool's in its grace-note mode too.
const CMenuItem kGraceNoteMenu[] = {
    {42917, "Grace note, borrowing time from note on right\tgr"},
    {42918, "Grace note with slur to note on right\tgsr"},
    {42919, "Accented grace noted with slur to note at right\tgasr"},
    {42920, "Grace note, borrowing time from note on left\tgl"},
    {42921, "Grace note with slur from note at left\tgsl"},
    {42922, "Grace note with slur from accented note at left\tgasl"},
    {0, nullptr},
    {43002, "Add slash to grace note\tg/"},
    {43003, "Remove slash from grace note\tgn/"},
    {43008, "Automatic stem direction\tgsa"},
    {43006, "Stem up\tgsu"},
    {43007, "Stem down\tgsd"},
    {0, nullptr},
    {10480, "&quarter\t4"},
    {10240, "&eighth\t8"},
    {10120, "s&ixteenth\t16"},
    {10060, "thirty-&second\t32"},
    {10030, "sixty-&fourth note\t64"},
    {34735, "&no tuplet\t00"},
    {34733, "&triplet\t33"},
    {34734, "&quintuplet\t55"},
    {0, nullptr},
    {42876, "&Transcribe grace notes\ttgn"},
    {42959, "&Convert grace note to normal note\tBackspace"},
    {42960, "&Delete grace note\tDel"},
};

// The ornament tool's menu (1805).
const CMenuItem kOrnamentMenu[] = {
    {42902, "&Trill displayed as tr\ttr"},
    {42903, "&Trill displayed as tr&~~\tt~"},
    {42911, "&Turn at note\ttu"},
    {42912, "&Turn delayed after note\tta"},
    {42904, "Upward turning &mordent\tmu"},
    {42905, "Downward turning &mordent\tmd"},
    {42909, "&Tremelo on single note or chord\t1t"},
    {42908, "&Tremelo between two notes or chords\t2t"},
    {0, nullptr},
    {42889, "Edit accidental for trill, turn, or mordent\tac"},
    {42360, "Remove any accidental\tra"},
    {42355, "Double flat\tdf, or db"},
    {42356, "flat\tf, or b"},
    {42357, "natural\tna"},
    {42358, "sharp\tss, or #"},
    {42359, "double sharp\tds, or d#, or x"},
    {0, nullptr},
    {42876, "&Transcribe grace notes\ttgn"},
    {42862, "Remove the ornament symbol but not the performance of the ornament\tBackspace"},
    {42863, "Remove the ornament symbol, as well as the performance of the ornament\tDel"},
    {0, nullptr},
    {42874, "&Show ornaments"},
};

// The rest tool's menu (1711).
const CMenuItem kRestMenu[] = {
    {38920, "&whole rest"},
    {37960, "&half rest\t22"},
    {37480, "&quarter rest\t4"},
    {37240, "&eighth rest\t8"},
    {37120, "s&ixteenth rest\t16"},
    {37060, "&thirty-second rest\t32, or t"},
    {37030, "si&xty fourth 64th rest\t64"},
    {0, nullptr},
    {42834, "s&ingle dot\t1d"},
    {0, nullptr},
    {38951, "&no tuplet rest\t00"},
    {38952, "triplet rest\t33"},
    {38953, "quintuplet rest\t55"},
    {34714, "&Divide triplet or quintuplets into two tuplets\tdt"},
    {34715, "&Join pair of triplets or quintuplets\tjt"},
    {0, nullptr},
    {34704, "&Single\tsv"},
    {34705, "&Upper\tuv"},
    {34706, "&Lower\tlv"},
    {0, nullptr},
    {38925, "Toggle &hiding of rest\th"},
    {43901, "&Reveal hidden rests\tr"},
    {0, nullptr},
    {41062, "Advance to Next Note or Rest\tRight Arrow"},
    {41063, "Advance to Previous Note or Rest\tLeft Arrow"},
    {42882, "Set note ruler interval\tru"},
    {0, nullptr},
    {35319, "Collapse multiple measure &rests\tqcmr"},
    {0, nullptr},
    {35706, "Select mode\tEnter, Esc, or Right Click"},
    {35705, "Add mode\tEnter, Esc, or Right Click"},
};

// The tie tool's menu (310).
const CMenuItem kTieMenu[] = {
    {34747, "&Tie to next note\tt, or -"},
    {42826, "&Collapse (or uncollapse) tie\tct"},
    {32867, "&Delete tie\tDel"},
    {0, nullptr},
    {35321, "Set tie arc &up\tu"},
    {35322, "Set tie arc down\td"},
    {35323, "Set automatic (default) arc direction\ta"},
};

// The text tools' shared items: the font dialog, its size and its style.
#define QUILLORA_TEXT_FONT_ITEMS                                                            \
    {42451, "Change &font...\tCtrl + F"}, {35929, "&Increase font size\tCtrl + NumPad+"},   \
        {35928, "&Decrease font size\tCtrl + NumPad-"}, {0, nullptr},                       \
        {35923, "&Bold\tCtrl + B"}, {35925, "&Italic\tCtrl + I"}

// The free-text tool's menu (313).
const CMenuItem kTextMenu[] = {
    {41007, "Unselect the text currently edited\tEsc"},
    {42375, "Delete the selected text\tDel"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {42799, "Enter mixture of ordinary text and symbols via dialog box\tShift + Enter"},
    {0, nullptr},
    {35971, "Align top edge of two or more text objects\tCtrl + Up Arrow"},
    {35972, "Align bottom edges of two more text objects\tCtrl + Down Arrow"},
};

// The lyric tool's menu (1715).
const CMenuItem kLyricMenu[] = {
    {32862, "Advance to note to add or update its lyric\tSpace or Tab"},
    {32936, "Go to lyric for previous note\tShift + Tab"},
    {35373, "Go to next verse\tDown Arrow"},
    {35374, "Go to previous verse\tUp Arrow"},
    {35376, "Go to start of verse\tHome"},
    {35377, "Go to end of verse\tEnd"},
    {0, nullptr},
    {42804, "Shift selected lyrics left\tShift + LeftArrow"},
    {42803, "Shift selected lyrics right\tShift + RightArrow"},
    {43878, "Shift the selected lyric and all following lyrics to the left\tShift + Ctrl + LeftArrow"},
    {43877, "Shift the selected lyric and all following lyrics to the right\tShift + Ctrl + RightArrow"},
    {43879, "Add hyphen at current position and move second syllable to next note\tCtrl + dash"},
    {43034, "TIP: Enter space character in lyric, rather than tab to next note\tShift + Space"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {32861, "Delete currently selected lyric\tDel"},
};

// The chord-name tool's menu (423); its context menu is the chord-name dialog.
const CMenuItem kChordNameMenu[] = {
    {42305, "Enter chord name using dialog box\tShift + Enter"},
    {0, nullptr},
    {42928, "Next chord name\tTab"},
    {42929, "Previous chord name\tShift + Tab"},
    {42845, "Shift chord name right\tShift + Right Arrow"},
    {42846, "Shift chord name left\tShift + Left Arrow"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {42375, "Delete the selected text\tDel"},
};

// The rehearsal-mark tool's menu (1713).
const CMenuItem kRehearsalMenu[] = {
    {35362, "Show rehearsal marks\tqsrM"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {42375, "Delete the selected text\tDel"},
};

// The symbol tool's menu (1803).
const CMenuItem kSymbolMenu[] = {
    {42797, "Choose &symbol...\tShift + Enter"},
    {0, nullptr},
    {42451, "Change &font...\tCtrl + F"},
    {35929, "&Increase font size\tCtrl + NumPad+"},
    {35928, "&Decrease font size\tCtrl + NumPad-"},
    {0, nullptr},
    {42375, "Delete the selected text\tDel"},
};

// The page-text tool's menu (1714).
const CMenuItem kPageTextMenu[] = {
    {41007, "Finish text entry\tEsc, or Enter"},
    {42375, "Delete text\tDel"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {35962, "Show on first page only\tCtrl + 1"},
    {43041, "Show on all pages\tCtrl + A"},
    {35966, "Show on all pages except the first\tCtrl + 2"},
    {35964, "Show on left pages only\tCtrl + L"},
    {35965, "Show on right pages only\tCtrl + r"},
    {0, nullptr},
    {35960, "Left justify\tCtrl + Left Arrow"},
    {35970, "Center\tCtrl + M"},
    {35961, "Right justify\tCtrl + Right Arrow"},
    {0, nullptr},
    {35971, "Align top edges\tCtrl + Up Arrow"},
    {35972, "Align bottom edges\tCtrl + Down Arrow"},
    {0, nullptr},
    {35967, "Insert page number\tCtrl + Shift + p"},
    {42414, "Insert song title\tCtrl + Shift + t"},
    {35969, "Insert file path\tCtrl + Shift + f"},
    {35968, "Insert part name\tCtrl + Shift + i"},
};

// The instrument-sound-change tool's menu (1801).
const CMenuItem kSoundChangeMenu[] = {
    {43724, "Edit sound details\tShift + Enter"},
    {0, nullptr},
    {42745, "Show instrument sound change symbols\tqsis"},
    {0, nullptr},
    QUILLORA_TEXT_FONT_ITEMS,
    {0, nullptr},
    {43804, "Shift right\tShift + RightArrow"},
    {43805, "Shift left\tShift + LeftArrow"},
};

#undef QUILLORA_TEXT_FONT_ITEMS

// The size comes from the array type, so a table needs no end mark, and a row can be added without
// changing a count. A pointer to a table would not compile here. Rows are appended to whatever the
// menu already holds.
template <size_t N> void Fill(CCommandRouter& router, QMenu* pMenu, const CMenuItem (&items)[N]) {
    // A stack of the menus being filled, with the innermost open one at the back. For the note
    // menu it holds one menu, then two after the "&Voice" row, so 34704 to 34706 go into that
    // submenu, and one again after its end row, so "&Pitch" opens beside it and not within it.
    // Deeper nesting works the same way.
    std::vector<QMenu*> open{pMenu};
    for (const CMenuItem& item : items) {
        if (item.command == 0) {
            // The separator goes into the innermost open menu, so a 0 row between the durations
            // and the dots divides the submenu and not the main menu.
            open.back()->addSeparator();
        } else if (item.command == kSubmenu) {
            // The submenu is created by its parent menu and owned by it, so deleting the top menu
            // later removes the submenus as well.
            QMenu* pSubmenu = open.back()->addMenu(QString::fromUtf8(item.text));
            // Submenus are registered with the router here because LoadToolMenu registers only the
            // top menu.
            router.WatchMenu(pSubmenu);
            open.push_back(pSubmenu);
        } else if (item.command == kSubmenuEnd) {
            // The bottom entry is never popped. A surplus end row is thus ignored, and open.back()
            // stays valid for the rows after it.
            if (open.size() > 1)
                open.pop_back();
        } else {
            // Commands are added through the router and not directly to the menu, so that the
            // action is tied to its command id; GivePrompts later reads that id back from the
            // action.
            router.AddMenuItem(open.back(), item.command, item.text);
        }
    }
}

} // namespace

// Gives the index just after "&Region", or -1 for a null bar or a bar without that menu. On a bar
// of File, Edit, &Region and Help it is 3. If "&Region" is the last menu, the index equals the
// number of items: ReplaceMenuBarItem then appends, and GetMenuBarItem finds nothing there.
int GetToolMenuPosition(QMenuBar* pBar) {
    if (pBar == nullptr)
        return -1;
    const QList<QAction*> items = pBar->actions();
    for (int i = 0; i < items.size(); ++i) {
        // The comparison includes the ampersand, since QAction::text() returns the title as it was
        // set. Renaming or translating that menu, or moving its mnemonic, would make this return
        // -1, and no tool could show its menu.
        if (items[i]->text() == QStringLiteral("&Region"))
            return i + 1;
    }
    return -1;
}

namespace {

// The items whose commands have a prompt show it on the status bar while the pointer is on
// them, as the palette's buttons do.
void GivePrompts(QMenu* pMenu) {
    // Works on the finished actions and not on the tables, so it must run after the menu is
    // filled. That way it also reaches items that FillMarkToolMenu added.
    for (QAction* pAction : pMenu->actions()) {
        // An action that opens a submenu stands for no command of its own, so the search goes on
        // inside it and the action itself gets no prompt.
        if (pAction->menu() != nullptr) {
            GivePrompts(pAction->menu());
            continue;
        }
        // The command id is the only link between a menu item and a palette button, so both show
        // the same prompt however differently they are labelled. An id without a prompt leaves the
        // status tip unset.
        const char* pszPrompt = GetPaletteButtonPrompt(CCommandRouter::CommandIdOf(pAction));
        if (pszPrompt != nullptr)
            pAction->setStatusTip(QString::fromUtf8(pszPrompt));
    }
}

} // namespace

// Builds a new menu at each call, so nothing is kept between tools. The result has no parent, and
// the caller must pass it on to ReplaceMenuBarItem or delete it. The frame is used without a test
// and must not be null; InsertToolMenu checks it beforehand. An id that none of the branches knows
// goes to FillMarkToolMenu.
QMenu* LoadToolMenu(CMainFrame* pFrame, UINT nMenuId, const std::string& name) {
    // The tool's name is in code page 1252 like the other tool texts and becomes the title on the
    // bar, so it may carry an ampersand for the mnemonic.
    auto* pMenu = new QMenu(QString::fromStdString(Cp1252ToUtf8(name)));
    // Menu 310, for example, is named "toolMenu310". ReplaceMenuBarItem looks for the "toolMenu"
    // prefix to decide whether the old item may be removed, so a change here must be made there
    // too; otherwise each tool switch would add one more menu to the bar.
    pMenu->setObjectName(QStringLiteral("toolMenu%1").arg(nMenuId));
    CCommandRouter& router = pFrame->GetRouter();
    // The ids are those that the tools return from GetMenuID. Ids 185 and 186 share one table, so
    // a change to the note menu shows in both modes.
    if (nMenuId == 306)
        Fill(router, pMenu, kAccentMenu);
    else if (nMenuId == 309)
        Fill(router, pMenu, kObjectMenu);
    else if (nMenuId == 314)
        Fill(router, pMenu, kBarlineMenu);
    else if (nMenuId == 2044) {
        // The barline tool's items but "&Adjust barlines" and the separator before it.
        for (size_t i = 0; i + 2 < std::size(kBarlineMenu); ++i) {
            // The table has 20 rows and the loop stops after index 17, "&Join measure with next",
            // which leaves out the separator at 18 and the adjust item at 19. Those two must stay
            // the last rows: a row appended after them would bring the separator back here. This
            // loop knows only separators and commands, so a submenu added to the table would need
            // Fill's handling as well.
            if (kBarlineMenu[i].command == 0)
                pMenu->addSeparator();
            else
                router.AddMenuItem(pMenu, kBarlineMenu[i].command, kBarlineMenu[i].text);
        }
    } else if (nMenuId == 305)
        Fill(router, pMenu, kMeterMenu);
    else if (nMenuId == 304)
        Fill(router, pMenu, kKeySigMenu);
    else if (nMenuId == 303)
        Fill(router, pMenu, kClefMenu);
    else if (nMenuId == 316)
        Fill(router, pMenu, kBeamMenu);
    else if (nMenuId == 185 || nMenuId == 186)
        Fill(router, pMenu, kNoteMenu);
    else if (nMenuId == 1806)
        Fill(router, pMenu, kGraceNoteMenu);
    else if (nMenuId == 1805)
        Fill(router, pMenu, kOrnamentMenu);
    else if (nMenuId == 1711)
        Fill(router, pMenu, kRestMenu);
    else if (nMenuId == 310)
        Fill(router, pMenu, kTieMenu);
    else if (nMenuId == 313)
        Fill(router, pMenu, kTextMenu);
    else if (nMenuId == 1715)
        Fill(router, pMenu, kLyricMenu);
    else if (nMenuId == 423)
        Fill(router, pMenu, kChordNameMenu);
    else if (nMenuId == 1713)
        Fill(router, pMenu, kRehearsalMenu);
    else if (nMenuId == 1803)
        Fill(router, pMenu, kSymbolMenu);
    else if (nMenuId == 1714)
        Fill(router, pMenu, kPageTextMenu);
    else if (nMenuId == 1801)
        Fill(router, pMenu, kSoundChangeMenu);
    else
        FillMarkToolMenu(router, pMenu, nMenuId);
    // The prompts come after all the branches, so one call serves every menu, whichever table it
    // was filled from.
    GivePrompts(pMenu);
    // Registers the top menu itself; the submenus that Fill opened were registered as they were
    // created.
    router.WatchMenu(pMenu);
    return pMenu;
}

// Accepts the -1 of GetToolMenuPosition as well as a position past the end, and gives null for
// both, so ShowContextMenu can pass the position on untested. An item that is a plain action
// without a menu gives null too.
QMenu* GetMenuBarItem(QMenuBar* pBar, int nPosition) {
    if (pBar == nullptr || nPosition < 0)
        return nullptr;
    const QList<QAction*> items = pBar->actions();
    return nPosition < items.size() ? items[nPosition]->menu() : nullptr;
}

// Puts the menu at the position, taking the place of an earlier tool menu but only pushing aside
// any other. With File, &Region, Help and position 2, the first tool gives File, &Region, Tool,
// Help; the next tool finds the tool menu at 2 and replaces it, so the bar stays at four items.
// The bar and the menu must not be null and the position must not be negative; InsertToolMenu sees
// to the position.
void ReplaceMenuBarItem(QMenuBar* pBar, int nPosition, QMenu* pMenu) {
    const QList<QAction*> items = pBar->actions();
    // Null when the position is just past the last item. Qt's insertMenu with a null action
    // appends, so the menu then goes to the end of the bar.
    QAction* pBefore = nPosition < items.size() ? items[nPosition] : nullptr;
    QMenu* pOld = pBefore != nullptr ? pBefore->menu() : nullptr;
    // Without this test the first tool activated would remove the ordinary menu that stands after
    // "&Region", such as Help.
    const bool bOldIsTool = pOld != nullptr && pOld->objectName().startsWith("toolMenu");
    // The bar becomes the owner, so the menu is freed with it. The window flags are passed along
    // because setParent without them resets the flags, and the menu would lose its popup window
    // type and become an ordinary child widget of the bar.
    pMenu->setParent(pBar, pMenu->windowFlags());
    if (bOldIsTool) {
        // The new menu is inserted while the old action is still on the bar to mark the place. If
        // the old one were removed first, the anchor would be gone and the new menu would land at
        // the end.
        pBar->insertMenu(pBefore, pMenu);
        pBar->removeAction(pBefore);
        // Removing the action only takes the old menu off the bar, so the menu has to be deleted
        // as well. Deletion waits for the event loop, since a tool switch can be started from an
        // item of this very menu, which must outlive its own signal.
        pOld->deleteLater();
    } else {
        // The item at the position is not a tool's menu, or there is none, so nothing is removed
        // and an existing item moves one place to the right.
        pBar->insertMenu(pBefore, pMenu);
    }
}
