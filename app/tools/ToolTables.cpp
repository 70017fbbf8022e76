/*
 * Holds the fixed data behind the editing tools: one identity per tool, the palette tree with its
 * typed keys, and the prompt texts of palette and structure commands. The tables are private here
 * and reached through small accessors that hand out pointers or references into them instead of
 * copies. All of it is constant data needing no start-up code, so the accessors work even from
 * another file's static initialisers. Numbers tie the tables together: a tool's nonzero palette
 * number reappears in the toolBar column of the palette rows, and a row's command is what a prompt
 * is looked up by.
 */
#include "app/tools/ToolTables.h"

namespace {

using K = ToolKind;

// Rows must stand in the order of the ToolKind enumerators, because GetToolIdentity indexes by the
// enumerator's value and does not compare the kind column. Too few rows would still compile and
// leave zeroed ones with null names at the end. Menu and palette numbers are separate sets: 314 is
// the barline tool's menu but the key-signature tool's palette. Match tools to palette rows by
// palette, not command: Note has 33405 here while the row for 128 has 42243, and DynamicMark has
// 33413 while the row for 318 has 42232.
const CToolIdentity kTools[kToolCount] = {
    {K::Graph, "CContinuousEventTool", "&Graph", "Graph", 42237, 312, 1601},
    {K::Note, "CNoteTool", "&Note", "Note", 33405, 185, 128},
    {K::Rest, "CRestTool", "&Rest", "Rest", 42248, 1711, 1709},
    {K::Beam, "CBeamTool", "&Beam", "Beam", 42246, 316, 1606},
    {K::Tie, "CTieTool", "&Tie", "Tie", 42245, 310, 317},
    {K::NoObjectSelected, "CNoObjectSelectedTool", "&Object", "Object", 0, 309, 0},
    {K::KeySig, "CKeySigTool", "&KeySig", "Key Signature", 42226, 304, 314},
    {K::Clef, "CClefTool", "&Clef", "Clef", 42225, 303, 300},
    {K::Layout, "CLayoutTool", "&Layout", "Page Layout", 42211, 1802, 1785},
    {K::Accent, "CAccentTool", "&Accent", "Accent", 42247, 306, 305},
    {K::GraceNote, "CGraceNoteTool", "&Grace Note", "Grace", 42242, 1806, 1791},
    {K::Ornament, "COrnamentTool", "&Ornament", "Ornament", 42241, 1805, 1748},
    {K::Barline, "CBarlineTool", "&Barline", "Barline", 42228, 314, 1603},
    {K::AdjustmentBarline, "CAdjustmentBarlineTool", "&Barline", "Barline", 42229, 2044, 1795},
    {K::Bracket, "CBracketTool", "&Bracket", "Bracket", 42224, 317, 1614},
    {K::ChordName, "CChordNameTool", "&Chord", "Chord Name", 42239, 423, 1717},
    {K::Crescendo, "CCrescendoTool", "&Hairpin", "Hairpin", 42235, 318, 1605},
    {K::Pedal, "CPedalTool", "&Pedal", "Pedal", 42288, 1795, 1780},
    {K::Octave, "COctaveTool", "&Octave", "Octave", 42297, 1799, 1783},
    {K::Shape, "CShapeTool", "&Line", "Line", 42271, 2043, 1794},
    {K::Slur, "CSlurTool", "&Slur", "Slur", 42234, 1800, 1749},
    {K::DynamicMark, "CDynamicMarkTool", "&Dynamic", "Dynamic Mark", 33413, 311, 318},
    {K::InstrumentSoundChange, "CInstrumentSoundChangeTool", "&Instrument",
     "Instrument Sound Change", 42298, 1801, 1784},
    {K::Lyric, "CLyricTool", "&Lyric", "Lyric", 42217, 1715, 1610},
    {K::Meter, "CMeterTool", "&Meter", "Meter", 42227, 305, 313},
    {K::PageText, "CPageTextTool", "&PageText", "Page Text", 42220, 1714, 1609},
    {K::RehearsalMark, "CRehearsalMarkTool", "&Rehearsal", "Rehearsal Mark", 42258, 1713, 1613},
    {K::Text, "CTextTool", "&Text", "Text", 42218, 313, 1611},
    {K::Symbol, "CSymbolTool", "&Symbol", "Symbol", 42259, 1803, 1786},
};

// Short names that keep the rows below in columns. A key alone does not identify a row: 'S' stands
// for 1749 and 1780 from any palette, and for 1754 only while 318 shows. The nextPress column
// links such rows into rings: R on 1709 leads to 1613, and R there leads back to 1709. Upper and
// lower case are different keys, which is why the dynamics under 318 have a row for each.
constexpr UINT A = kReachAny;
// Rows may share a command or a palette, so neither is a unique key: '{' and '[' both send 42224
// and differ only in secondKey, and 1601 hangs under both 1747 and 1721. Code that climbs the
// parent column needs its own stop, since 1721 is its own parent, and 1603 and 1795 name each
// other, so a climb from either never arrives at 1721.
constexpr UINT P = kReachParent;

// key, ctrl, command, toolbar, reach, main, parent, next press, second key, not for tools
const CPaletteRow kRows[kPaletteRowCount] = {
    {'N', 0, 42243, 128, A, 0, 1722, 128, 0, 0},
    {'B', 0, 42246, 1606, A, 0, 1722, 1606, 0, 0},
    {'T', 0, 42245, 317, A, 0, 1722, 1743, 0, 0},
    {'G', 0, 42242, 1791, A, 0, 1722, 1748, 0, 0},
    {'A', 0, 42247, 305, A, 0, 1722, 305, 0, 0},
    {'O', 0, 42241, 1748, A, 0, 1722, 1783, 0, 0},
    {'R', 0, 42248, 1709, A, 0, 1722, 1613, 0, 0},
    {'C', 0, 42239, 1717, A, 0, 1743, 300, 0, 0},
    {'L', 0, 42217, 1610, A, 0, 1743, 1610, 0, 0},
    {'V', 0, 42287, 1787, A, 0, 1722, 1787, 0, 1},
    {'F', 0, 42218, 1611, A, 0, 1743, 1611, 0, 0},
    {'%', 0, 42259, 1786, A, 0, 1743, 1786, 0, 0},
    {'$', 0, 42259, 1786, A, 0, 1743, 1786, 0, 0},
    {'P', 0, 42220, 1609, A, 0, 1743, 1785, 0, 0},
    {'R', 0, 42258, 1613, A, 0, 1743, 1709, 0, 0},
    {'{', 0, 42224, 1614, A, 0, 1745, 1614, '{', 0},
    {'[', 0, 42224, 1614, A, 0, 1745, 1614, '[', 0},
    {'C', 0, 42225, 300, A, 0, 1745, 1717, 0, 0},
    {'O', 0, 42297, 1783, A, 0, 1745, 1748, 0, 0},
    {'K', 0, 42226, 314, A, 0, 1745, 314, 0, 0},
    {'M', 0, 42227, 313, A, 0, 1745, 313, 0, 0},
    {'|', 0, 42228, 1603, A, 0, 1795, 0, 0, 0},
    {'|', 0, 42229, 1795, A, 0, 1603, 0, 0, 0},
    {'D', 0, 42232, 318, A, 0, 1747, 318, 0, 0},
    {'S', 0, 42234, 1749, A, 0, 1747, 1780, 0, 0},
    {'<', 0, 42235, 1605, A, 0, 1747, 1605, '<', 0},
    {'>', 0, 42235, 1605, A, 0, 1747, 1605, '>', 0},
    {'S', 0, 42288, 1780, A, 0, 1747, 1749, 0, 0},
    {'I', 0, 42298, 1784, A, 0, 1747, 1784, 0, 0},
    {'X', 0, 42237, 1601, A, 1, 1747, 1601, 0, 0},
    {'p', 0, 42283, 1751, P, 0, 318, 1751, 0, 0},
    {'P', 0, 42283, 1751, P, 0, 318, 1751, 0, 0},
    {'m', 0, 42284, 1752, P, 0, 318, 1752, 0, 0},
    {'M', 0, 42284, 1752, P, 0, 318, 1752, 0, 0},
    {'f', 0, 42285, 1753, P, 0, 318, 1753, 0, 0},
    {'F', 0, 42285, 1753, P, 0, 318, 1753, 0, 0},
    {'s', 0, 42286, 1754, P, 0, 318, 1754, 0, 0},
    {'S', 0, 42286, 1754, P, 0, 318, 1754, 0, 0},
    {0, 0, 42292, 1764, A, 0, 1722, 1764, 0, 1},
    {0, 0, 42290, 1771, P, 0, 1722, 1771, 0, 1},
    {0, 0, 42294, 1770, P, 0, 1722, 1770, 0, 1},
    {0, 0, 42295, 1769, P, 0, 1722, 1769, 0, 1},
    {0, 0, 42296, 1778, A, 0, 1722, 1778, 0, 1},
    {0, 0, 42882, 1790, A, 0, 128, 1790, 0, 1},
    {'Z', 0, 42201, 1721, A, 1, 1721, 1721, 0, 1},
    {0, 0, 42210, 1722, A, 1, 1721, 1722, 0, 1},
    {'P', 0, 42211, 1785, A, 1, 1721, 1609, 0, 1},
    {'T', 0, 42212, 1743, A, 1, 1721, 317, 0, 0},
    {0, 0, 42213, 1745, A, 1, 1721, 1745, 0, 0},
    {'E', 0, 42215, 1747, A, 1, 1721, 1747, 0, 0},
    {'_', 0, 42271, 1794, A, 1, 1721, 1794, 0, 0},
    {'X', 0, 42237, 1601, A, 1, 1721, 1601, 0, 1},
    {'Y', 0, 42291, 1764, A, 1, 1721, 1764, 0, 1},
};

// Pairs a command with a string literal, so the text lives as long as the program and nobody frees
// it.
struct CPrompt {
    UINT command;
    const char* text;
};

// The key hints in these texts are typed by hand and not taken from kRows, so changing a key there
// means changing the words here too. Keep one entry per command, because the lookup stops at the
// first match and a second entry would never show.
const CPrompt kPrompts[] = {
    {42243, "Add notes (Shift + N)"},
    {42246, "Add beams between notes (Shift + B)"},
    {42245, "Add ties between notes (Shift + T maybe twice)"},
    {42242, "Add grace notes (Shift + G)"},
    {42247, "Add accents and articulations (Shift + A)"},
    {42241, "Add ornaments such as trills and turns (Shift + O, maybe twice)"},
    {42248, "Add rests (Shift + R, maybe twice)"},
    {42239, "Add chord names (Shift + C, maybe twice)"},
    {42217, "Add lyrics (Shift + L)"},
    {42218, "Add freely located text (Shift + F)"},
    {42259, "Add special symbols (dollar $ or percent %)"},
    {42220, "Add page title, header, and footer text (Shift + P, maybe twice)"},
    {42258, "Add rehearsal marks (Shift + R, maybe twice)"},
    {42224, "Add braces and brackets { or ["},
    {42225, "Add clefs(Shift + C)"},
    {42297, "Octaves 8va, 8va basso, and 15ma (Shift + O)"},
    {42226, "Add key signature (Shift + K)"},
    {42227, "Add meter (Shift + M)"},
    {42228, "Add barlines, repeats, and endings ( | vertical key)"},
    {42232, "Add dynamic marks (Shift + D)"},
    {42234, "Add slurs, phrase marks (Shift + S, maybe twice)"},
    {42235, "Add hairpin crescendos and diminuendos ( > or < )"},
    {42288, "Add sustain pedal marks (Shift + S, maybe twice)"},
    {42298, "Instrument sound change (Shift + I)"},
    {42237, "Graphical data types (Shift + X)"},
    {42283, "p, pp, ppp, or pppp (P)"},
    {42285, "f, ff, fff,  ffff, fz or fp (F)"},
    {42286, "sp, sf or sfz (S)"},
    {42292, "Edit both as-durevad and as-performed (p=n)"},
    {42290, "Do not display piano roll (NPR)"},
    {42294, "Edit as-durevad note attacks and durations (en)"},
    {42295, "Edit as-performed note attacks and durations (ep)"},
    {42296, "Save and apply note duration adjustments (da)"},
    {42882, "Set note ruler interval (ru)"},
    {42210, "Notes, beams, accents, ties, and rests"},
    {42211, "Page layout (Shift + P, maybe twice)"},
    {42212, "Text and lyric objects (Shift + T)"},
    {42213, "Staff symbols (Shift + S)"},
    {42215, "eXpression symbols (Shift + E)"},
    {42271, "Lines and shapes (underline _)"},
    // The structure tools' commands (status-bar text and tool tip alike).
    {42917, "Grace note, borrowing time from note on right (gr)"},
    {42918, "Grace note with slur to note on right (gsr)"},
    {42919, "Accented grace noted with slur to note at right (gasr)"},
    {42920, "Grace note, borrowing time from note on left (gl)"},
    {42921, "Grace note with slur from note at left (gsl)"},
    {42922, "Grace note with slur from accented note at left (gasl)"},
    {35302, "Single barline (1 or  | )"},
    {35303, "Double barline (2)"},
    {35304, "Start barline (SB)"},
    {35305, "End barline (EB)"},
    {35306, "End and start barline (ES)"},
    {35307, "Dotted barline (dot . )"},
    {35308, "Dash barline (dash - )"},
    {35320, "Start repeat (SR)"},
    {35324, "End repeat (ER)"},
    {42842, "Add or edit ending (en)"},
    {41067, "Split measure (sm)"},
    {43719, "Move barlines (mb)"},
    {41071, "Join measure with next by deleting barline (Del)"},
    {42417, "Change ending number, or change open versus closed ending line (Shift + Enter)"},
    {42374, "Change meter (Shift + Enter)"},
    {42373, "Change key signature using dialog (Shift + Enter)"},
    {9000, "Treble clef (t)"},
    {9001, "Bass clef (b)"},
    {9002, "Alto clef (a)"},
    {9003, "Tenor clef (n)"},
    {9004, "Treble clef 8va (8va)"},
    {9005, "Treble clef 8vb (8vb)"},
    {9006, "Drum clef (d)"},
    {42990, "Set clef in range of measures, which is optionally pre-selected with Ctrl+drag"},
    {42389, "Change clef dialog (Shift + Enter)"},
    {35600, "Beam right (R)"},
    {35601, "Beam left (L)"},
    {35602, "Beam left and right (==)"},
    {35605, "Change beams to flags (F)"},
    {35606, "Default beams (D)"},
};

} // namespace

// The result points at the first of kToolCount rows; there is no end marker, so callers must
// count.
const CToolIdentity* GetToolIdentities() {
    return kTools;
}

// The kind must be one of the enumerators, as the index is not checked. ToolKind::Rest has the
// value 2 and so gives the third row, with command 42248. CToolMgr::GetTool indexes its list by
// the same value, so that list has to keep the same order.
const CToolIdentity& GetToolIdentity(ToolKind kind) {
    return kTools[static_cast<int>(kind)];
}

// Loop over kPaletteRowCount rows; a key of 0 marks a row without a shortcut, not the end of the
// table.
const CPaletteRow* GetPaletteRows() {
    return kRows;
}

const char* GetPaletteCommandPrompt(UINT nCommand) {
    // A linear search is enough for a table this small, and it leaves the entries free to stand in
    // any order.
    for (const CPrompt& prompt : kPrompts) {
        if (prompt.command == nCommand)
            return prompt.text;
    }
    // Not every palette command has a text (42201, for one, has none), so callers must be ready
    // for null.
    return nullptr;
}
