// The fixed tables of the editing tools: who the 29 tools are (names, commands, menus and
// palette tool bars), and the palette tree with its typed shortcut keys.
#pragma once

#include "platform/core/Types.h"

// Palette tool bars named in code.
inline constexpr UINT IDR_MAIN_PALETTE = 1721;
inline constexpr UINT IDR_NOTES_PALETTE = 1722;
inline constexpr UINT IDR_TEXT_PALETTE = 1743;
inline constexpr UINT IDR_STAFF_SYMBOLS_PALETTE = 1745;
inline constexpr UINT IDR_EXPRESSION_PALETTE = 1747;
inline constexpr UINT IDR_GRAPH_PALETTE = 1601;
inline constexpr UINT IDR_PAGE_TEXT_PALETTE = 1609;
inline constexpr UINT IDR_PAGE_LAYOUT_PALETTE = 1785;
inline constexpr UINT IDR_GRACE_NOTE_PALETTE = 1791;
inline constexpr UINT IDR_ACCENT_PALETTE = 305;
inline constexpr UINT IDR_ORNAMENT_PALETTE = 1748;
inline constexpr UINT IDR_PIANO_ROLL_PALETTE = 1772;

// Palette command ranges: show a palette and its tool, go up to the parent palette, go
// to the main palette.
inline constexpr UINT ID_PALETTE_FIRST = 42200;
inline constexpr UINT ID_PALETTE_LAST = 42299;
inline constexpr UINT ID_PALETTE_BACK_FIRST = 42500;
inline constexpr UINT ID_PALETTE_BACK_LAST = 42599;
inline constexpr UINT ID_PALETTE_HOME_FIRST = 42600;
inline constexpr UINT ID_PALETTE_HOME_LAST = 42699;
inline constexpr UINT ID_NOTES_PALETTE = 42210;
inline constexpr UINT ID_ADD_NOTES = 42243;
inline constexpr UINT ID_GRAPH_TOOL = 42237;
inline constexpr UINT ID_MAIN_PALETTE = 42201;

// Commands every tool knows.
inline constexpr UINT ID_DELETE_SELECTION = 35055;
inline constexpr UINT ID_CONTEXT_MENU = 34148;
inline constexpr UINT ID_RANGE_HINT = 42377;

// The control id of the palette bar.
inline constexpr UINT AFX_IDW_PALETTE_BAR = 0xE800;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT_ID = 0xE81D;

// The tools in the order of the tool manager's list (its lookups answer the first fit).
enum class ToolKind {
    Graph,
    Note,
    Rest,
    Beam,
    Tie,
    NoObjectSelected,
    KeySig,
    Clef,
    Layout,
    Accent,
    GraceNote,
    Ornament,
    Barline,
    AdjustmentBarline,
    Bracket,
    ChordName,
    Crescendo,
    Pedal,
    Octave,
    Shape,
    Slur,
    DynamicMark,
    InstrumentSoundChange,
    Lyric,
    Meter,
    PageText,
    RehearsalMark,
    Text,
    Symbol,
};
inline constexpr int kToolCount = 29;

// One tool's identity. The note tool's menu and palette change with its state (185 add
// mode, 186 select mode, 1806 and 1791 on the grace-note palette), the dynamic-mark tool
// keeps a dynamics sub-palette (1751 to 1754) while it shows, and the no-object-selected
// tool takes its palette from the palette showing; the table holds their usual values.
struct CToolIdentity {
    ToolKind kind;
    const char* className;
    const char* menuName;
    const char* undoName;
    UINT command;
    UINT menuId;
    UINT toolBarId;
};
const CToolIdentity& GetToolIdentity(ToolKind kind);
const CToolIdentity* GetToolIdentities();

// One row of the palette table. Keys are compared exactly as typed.
struct CPaletteRow {
    UINT key;         // the character that chooses the row (0: none)
    UINT ctrl;        // 1 when the key needs Ctrl (0 in every row)
    UINT command;     // the command of the row's button on its parent palette
    UINT toolBar;     // the palette the row shows
    UINT reach;       // 2: from any palette; 0: only while the parent palette shows
    UINT main;        // 1 for the main palette's buttons (and the graph row under 1747)
    UINT parent;      // the parent palette
    UINT nextPress;   // shown when the key is pressed again on this palette (0: none)
    UINT secondKey;   // for rows sharing a command: the key handed on to the tool
    UINT notForTools; // 1: the command is never handed to the selection's tool
};
inline constexpr int kPaletteRowCount = 53;
inline constexpr UINT kReachAny = 2;
inline constexpr UINT kReachParent = 0;
const CPaletteRow* GetPaletteRows();

// The fly-by prompt of a palette command, or null.
const char* GetPaletteCommandPrompt(UINT nCommand);
