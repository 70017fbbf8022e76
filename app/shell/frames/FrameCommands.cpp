/*
 * Pairs the main frame's key combinations with the command ids they send. The list is built on the
 * first call and the same vector is handed out from then on. CMainFrame::BuildMenus passes it on
 * to the frame's accelerators as its last step, once the menus exist.
 */
#include "app/shell/frames/FrameCommands.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/ViewCommands.h"
#include "platform/ui/UiTypes.h"

namespace {

// Folds the modifiers and the key into a sequence of one combination, so a table row reads as a
// single press and not as keys typed one after another.
QKeySequence Key(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    return QKeySequence(QKeyCombination(modifiers, key));
}

} // namespace

const std::vector<CAccelerator>& MainFrameAccelerators() {
    // A function-local static is initialised once, even with several threads, and lives until the
    // program ends, so callers may keep the reference.
    static const std::vector<CAccelerator> table = [] {
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers alt = Qt::AltModifier;
        const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
        // A command may have two keys: ID_EDIT_CUT is sent by Shift+Delete and by Ctrl+X.
        std::vector<CAccelerator> keys = {
            {Key(ctrl, Qt::Key_B), ID_TEXT_BOLD},
            {Key(ctrl, Qt::Key_D), ID_EDIT_CLEAR},
            {Key(ctrl, Qt::Key_F), ID_TEXT_FONT},
            {Key(ctrl, Qt::Key_G), ID_VIEW_GO_TO_MENU},
            {Key(ctrl, Qt::Key_I), ID_TEXT_ITALIC},
            {Key(ctrl, Qt::Key_M), ID_HEAR_METRONOME},
            {Key(ctrl, Qt::Key_N), ID_FILE_NEW},
            {Key(ctrl, Qt::Key_O), ID_FILE_OPEN},
            {Key(ctrl, Qt::Key_P), ID_FILE_PRINT},
            {Key(ctrl, Qt::Key_S), ID_FILE_SAVE},
            {Key(ctrl | shift, Qt::Key_S), ID_TURN_OFF_STUCK_NOTES},
            {Key(shift, Qt::Key_Delete), ID_EDIT_CUT},
            {Key(alt, Qt::Key_Down), ID_NOTE_TOOL_KEY},
            {Key(ctrl, Qt::Key_End), ID_VIEW_LAST_PAGE},
            {Key(shift, Qt::Key_F1), ID_CONTEXT_HELP},
            {Key(ctrl | shift, Qt::Key_F3), ID_ERROR_REPORTS_TOGGLE},
            {Key(ctrl, Qt::Key_F6), ID_WINDOW_NEXT},
            {Key(ctrl, Qt::Key_F7), ID_ERROR_REPORTS_TOGGLE},
            {Key(ctrl, Qt::Key_Home), ID_VIEW_FIRST_PAGE},
            {Key(ctrl, Qt::Key_Return), ID_STEP_TIME_MODE},
            {Key(shift, Qt::Key_Return), ID_SELECT_OBJECT_TOOL},
            {Key(ctrl, Qt::Key_Space), ID_RECORD_START_END},
            {Key(alt, Qt::Key_Space), ID_PRACTICE_START},
            {Key(ctrl | pad, Qt::Key_Minus), ID_TEXT_SMALLER},
            {Key(ctrl | pad, Qt::Key_Plus), ID_TEXT_LARGER},
            {Key(ctrl, Qt::Key_X), ID_EDIT_CUT},
            {Key(ctrl, Qt::Key_Y), ID_EDIT_REDO_FIRST},
            {Key(ctrl, Qt::Key_Z), ID_EDIT_UNDO_FIRST},
        };
        // The Enter of the numeric pad is the same key as the main Enter here.
        keys.push_back({Key(ctrl | pad, Qt::Key_Enter), ID_STEP_TIME_MODE});
        // Qt reports this key as Key_Enter with KeypadModifier and the main one as Key_Return, so
        // the Return rows above do not match it.
        keys.push_back({Key(shift | pad, Qt::Key_Enter), ID_SELECT_OBJECT_TOOL});
        return keys;
    }();
    return table;
}
