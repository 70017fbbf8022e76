/*
 * Keeps the menus of nine tools as constant tables and turns the one asked for into menu items.
 * FillMarkToolMenu maps a menu id to a table, then walks it from top to bottom, handing each
 * command and its text to the router and putting a separator wherever the command is 0. The tables
 * carry no handlers or state, so an entry added here gains a place in a menu but no action. A new
 * menu needs both a table and a case in the switch.
 */
#include "app/tools/MarkToolMenus.h"

#include "platform/ui/CommandRouter.h"

#include <QMenu>

#include <initializer_list>
#include <utility>

namespace {

using MenuItems = std::initializer_list<std::pair<UINT, const char*>>;

// Separators are items of command 0.
const MenuItems kHairpinMenu = {
    {35055, "&Delete\tDel"},
    {0, nullptr},
    {36035, "Crescendo\t<"},
    {36036, "Decrescendo\t>"},
    {0, nullptr},
    {42429, "Center vertically\tc"},
    {0, nullptr},
    {42434, "Extend end of crescendo to next measure\te + Right Arrow"},
    {42437, "Move end of crescendo to previous measure\te + Left Arrow"},
    {42436, "Extend start of crescendo to previous measure\ts + Left Arrow"},
    {42438, "Move start of crescendo to next measure\ts + Right Arrow"},
};

// The last four entries come back in the hairpin, pedal, line and slur tables with the same key
// texts but other command numbers. A row copied from one table to another needs its number changed
// too, or the item would send another tool's command.
const MenuItems kOctaveMenu = {
    {42728, "8va\t8va"},
    {42729, "8va basso\t8vb"},
    {42730, "Play two octaves higher\t15ma"},
    {0, nullptr},
    {42731, "Extend end of octave mark to next measure\te + Right Arrow"},
    {42732, "Move end of octave mark to previous measure\te + Left Arrow"},
    {42733, "Extend start of octave mark to previous measure\ts + Left Arrow"},
    {42734, "Move start of octave mark to next measure\ts + Right Arrow"},
};

// As in the other tables, the part of a text after the tab is the key shown beside the label, by
// the usual menu convention: "Create pedal performance" on the left, p on the right.
const MenuItems kPedalMenu = {
    {42441, "Extend end of pedal mark to next measure\te + Right Arrow"},
    {42442, "Move end of pedal mark to previous measure\te + Left Arrow"},
    {42443, "Extend start of pedal mark to previous measure\ts + Left Arrow"},
    {42444, "Move start of pedal mark to next measure\ts + Right Arrow"},
    {0, nullptr},
    {43035, "View graph of pedal performance\tg"},
    {43036, "Create pedal performance\tp"},
    {43038, "Convert pedal performance to pedal marks\tm"},
};

// The line tool's move items carry its own commands.
const MenuItems kLineMenu = {
    {43750, "Draw as solid line\tl"},
    {43751, "Draw dotted line\t."},
    {43752, "Draw dashed line\t-"},
    {43753, "Draw wave line\t~"},
    {43754, "Draw wave line with portamento text\tp"},
    {43755, "Draw wave line with gliassando text\tg"},
    {0, nullptr},
    {43905, "Draw line between dynamic marks above staff\tda"},
    {43908, "Draw line between dynamic marks below staff\tdb"},
    {43909, "Draw line centered between dynamic marks below staff\tdc"},
    {0, nullptr},
    {43800, "Center horizontally\th or c"},
    {43801, "Center vertically\tv or c"},
    {0, nullptr},
    {43732, "Extend end of line or shape to next measure\te + Right Arrow"},
    {43733, "Move end of line or shape to previous measure\te + Left Arrow"},
    {43730, "Extend start of line or shape to previous measure\ts + Left Arrow"},
    {43731, "Move start of line or shape to next measure\ts + Right Arrow"},
};

// The numbers do not follow the order of the menu and have gaps, 42984 for one, so code that
// handles these commands cannot derive a number from an item's position.
const MenuItems kSlurMenu = {
    {42975, "Add new slur by draging mouse across multiple notes\tm"},
    {42976, "Add new slur between pair of notes by clicking mouse between them\tp"},
    {42977, "Add accent to note and new to next note by clicking first note\t>"},
    {0, nullptr},
    {42740, "Fit slur above notes\tA"},
    {42741, "Fit slur below notes\tB"},
    {0, nullptr},
    {42980, "Move slur up\tUp Arrow"},
    {42981, "Move slur down\tDown Arrow"},
    {42982, "Move slur left\tLeft Arrow"},
    {42983, "Move slur right\tRight Arrow"},
    {42985, "Bow slur out\to"},
    {42986, "Bow slur in\ti"},
    {0, nullptr},
    {42736, "Extend end of slur to next measure\te + Right Arrow"},
    {42737, "Move end of slur to previous measure\te + Left Arrow"},
    {42738, "Extend start of slur to previous measure\ts + Left Arrow"},
    {42739, "Move start of slur to next measure\ts + Right Arrow"},
};

// 35170 and 35171 are two halves of one instruction read across two rows, and they introduce the
// commands after them. Their numbers are not 0, so they are added as items like the others; moving
// one of them alone breaks the sentence.
const MenuItems kGraphMenu = {
    {35153, "Edit volume\tShift + X, then v"},
    {35151, "Edit pan\tShift + X, then pa"},
    {35150, "Edit pitch bend\tShift + X, then b, pi, or pb"},
    {35154, "Edit tempo\tShift + X, then t"},
    {35155, "Edit sustain pedal\tShift + X, then s"},
    {35156, "Select controller type\tShift + X, then c"},
    {35157, "Edit the most recently selected controller type\tShift + X, then x"},
    {35159, "Channel pressure\tac"},
    {35158, "Key pressure\tak"},
    {0, nullptr},
    {35192, "Draw curve\tD"},
    {35190, "Draw line\tL"},
    {35191, "Draw horizontal (constant) value\tH"},
    {35193, "Erase\tE"},
    {0, nullptr},
    {35170, "Select region with Ctrl + Mouse Drag"},
    {35171, "to use the commands below:"},
    {35180, "Shift selected graph to right\tRight Arrow"},
    {35181, "Shift selected graph to left\tLeft Arrow"},
    {35186, "Shift selected graph up\tUp Arrow"},
    {35187, "Shift selected graph down\tDown Arrow"},
    {35182, "Stretch selected graph to right\tShift + Right Arrow"},
    {35183, "Stretch graph to left\tShift + Left Arrow"},
    {35184, "Stretch selected graph upward\tShift + Up Arrow"},
    {35185, "Stretch selected graph downard\tShift + Down Arrow"},
    {41060, "Erase graph in the selected region\tDel"},
    {42370, "Enter single numeric value for selected range\t9"},
    {42421, "Set the minimum and maximum values for the tempo graph\tM"},
};

const MenuItems kLayoutMenu = {
    {42770, "Page break\tpb"},
    {42771, "System break\tsb"},
    {0, nullptr},
    {42773, "Keep measure with previous\tkm"},
    {42781, "Keep system with previous\tks"},
    {0, nullptr},
    {42787, "Default layout\td"},
    {0, nullptr},
    {43012, "Increase font size\tF + Up Arrow"},
    {43011, "Decrease font size\tF + Down Arrow"},
    {0, nullptr},
    {43018, "Increase horizontal spacing in large increments\tH + Up Arrow"},
    {43019, "Decrease horizontal spacing in large increments\tH + Down Arrow"},
    {0, nullptr},
    {43020, "Increase horizontal spacing in small increments\tH + Right Arrow"},
    {43021, "Decrease horizontal spacing in small increments"},
};

// The ampersand marks the letter that picks an item in the open menu: k and c here, as the two
// words begin alike.
const MenuItems kBracketMenu = {
    {43049, "Show brackets\tqsbr"},
    {0, nullptr},
    {36003, "Brac&ket\t["},
    {36002, "Bra&ce\t{"},
};

// Several entries share a row here; the menu's order runs across each row before going down. Many
// labels have p or f as their marked letter, so the key texts, such as p4, p3 and p2, tell them
// apart.
const MenuItems kDynamicMenu = {
    {34752, "&pppp\tp4"}, {34753, "&ppp\tp3"}, {34758, "&pp\tp2"}, {34760, "&mp\tmp"},
    {34761, "&mf\tmf"},   {34762, "&f\tf1"},   {34763, "&ff\tf2"},  {34764, "&fff\tf3"},
    {34766, "&ffff\tf4"}, {0, nullptr},        {34768, "&sp\tsp"},  {34769, "&sf\tsf"},
    {34770, "&sfz\tsz"},  {34771, "&fz\tfz"},  {34772, "&fp\tfp"},  {0, nullptr},
    {34774, "&cresc\tc"}, {34777, "dim\td"},   {0, nullptr},        {34802, "&Above chord\tac"},
    {34803, "&Below chord\tbc"}, {34804, "Above &staff\tas"}, {34805, "B&elow staff\tbs"},
    {34806, "Be&tween staves\tbts"},
};

} // namespace

// Items are appended and nothing is removed first, so a menu that is filled again must be emptied
// by the caller. An unknown id returns before the menu is touched.
BOOL FillMarkToolMenu(CCommandRouter& router, QMenu* pMenu, UINT nMenuId) {
    // Pointing at the tables is sound because they and their arrays last as long as the program.
    // An initializer_list made inside a case would lose its array at the end of that block.
    const MenuItems* pItems = nullptr;
    switch (nMenuId) {
    case 318:
        pItems = &kHairpinMenu;
        break;
    case 1799:
        pItems = &kOctaveMenu;
        break;
    case 1795:
        pItems = &kPedalMenu;
        break;
    case 2043:
        pItems = &kLineMenu;
        break;
    case 1800:
        pItems = &kSlurMenu;
        break;
    case 312:
        pItems = &kGraphMenu;
        break;
    case 1802:
        pItems = &kLayoutMenu;
        break;
    case 317:
        pItems = &kBracketMenu;
        break;
    case 311:
        pItems = &kDynamicMenu;
        break;
    default:
        return FALSE;
    }
    for (const auto& [nID, pszText] : *pItems) {
        // The command is tested before the text is used, as a separator's text is null.
        if (nID == 0)
            pMenu->addSeparator();
        else
            router.AddMenuItem(pMenu, nID, pszText);
    }
    return TRUE;
}
