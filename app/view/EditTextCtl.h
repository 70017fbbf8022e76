// The score view's in-place text editor: an editing box opened over a text object of the
// score (a lyric, a text cell, a free or page text), in which the user types in place.
// The change becomes one undoable edit of the song when the editor closes: Esc commits,
// so does any other command of the view; an unchanged text leaves no undo step. A format
// set while typing (bold, italic, size, face: the text tools set it on the object within the
// edit) shows at once and makes the edit commit even when the text itself is unchanged.
//
// For lyrics, Tab (and Space without Shift) commits the syllable and moves to the next
// note, and Ctrl+Minus (or Ctrl+Insert) splits the word at the caret with a hyphen, the
// rest of the word going to the next note. Ctrl with an arrow (or M) commits the text and
// lets the tool move on, the editor opening again over the text it moved to. Over a page
// text, Ctrl+Shift with F, I, P or T inserts at the caret the field of the file name, the
// part name, the page number or the song title when the current tool takes these keys (the
// page text tool); elsewhere they do nothing.
//
// The text is typed in the object's font at the view's zoom, in the colour it is given (the
// selection's). The box stands over the object's anchor: centred on it for a centred text
// (alignment 0), else with its left edge there. Its frame is drawn in a light blue, as thick
// as one logical unit at the view's zoom.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <QPlainTextEdit>

#include <string>

class CQLView;
class QKeyEvent;
class QTextCharFormat;

namespace QV {
class CNotation;
class CNotationPtr;
class CTrack;
} // namespace QV

class CEditTextCtl : public QPlainTextEdit {
public:
    explicit CEditTextCtl(CQLView* pView);
    ~CEditTextCtl() override;

    // Opens the editor over the object: an existing text opens the command "Edit " + the
    // object's name; a new object's typing joins the command that added it (bNew). The
    // caret goes to the end of the caret line (lines are added up to it); the text is typed
    // in the colour. FALSE when the object offers no text.
    BOOL BeginEditing(QV::CNotation* pObject, BOOL bNew, int nCaretLine, COLORREF textColor);
    // The colour of selected objects in the view's drawing, which the editor types in.
    static COLORREF SelectionColor(CQLView* pView);
    // Commits (or, unchanged, drops) the edit; TRUE when an edit was open and its object
    // still existed.
    BOOL EndEditing(BOOL bClearSelection);
    BOOL IsOpen() const { return m_bOpen; }
    // Lets go of the edited object without ending the edit: its view goes, and the song may
    // go before the view, taking the object's locator with it.
    void ForgetObject();
    BOOL HoldsObject() const { return m_pLocator != nullptr || m_pObject != nullptr; }
    // While held (a dialog about the edited text is up), requests to end the edit are
    // ignored, so that the edit outlives the dialog.
    void SetHold(BOOL bHold) { m_bHold = bHold; }
    BOOL IsHeld() const { return m_bHold; }

    void GetAllText(std::string& text) const;
    void ReplaceAllText(const std::string& text);
    void InsertText(const std::string& text);

    // The format becomes the typing's default and the whole text's; the caret and the
    // selection stay. Any of these marks the format changed, so that the edit commits even
    // with its text unchanged. Nothing happens while the editor is closed.
    void ApplyCharFormat(const QTextCharFormat& format);
    void SetBold(BOOL bBold);
    void SetItalic(BOOL bItalic);
    // The size (tenths of a point) at the view's zoom, in whole points.
    void SetFontSize(int nTenthsOfPoint);
    // The face's name in the song's encoding.
    void SetFaceName(const std::string& face);
    BOOL IsFormatChanged() const { return m_bFormatChanged; }

    // Sizes and places the box over its text; with bRecomputeAnchor the object is
    // measured again first (an object gone from the current page ends the edit).
    void RefitToText(BOOL bRecomputeAnchor);
    // The caret's line (0-based).
    int GetCaretLine() const;
    QV::CNotation* GetObject() const;

    // Lyrics: the word is split at the caret with a hyphen, the rest going to the next
    // note (Ctrl+dash).
    void HyphenateAtCaret() { if (m_bOpen && IsLyric()) Hyphenate(); }

    // Lyrics: the track and location of the edited lyric, when it is one.
    BOOL IsLyric() const { return m_pLyricTrack != nullptr; }
    QV::CTrack* GetLyricTrack() const { return m_pLyricTrack; }
    const QV::CLocation& GetLyricLocation() const { return m_lyricLocation; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    void Hyphenate();
    // Commits this text, gives the tool the key (Ctrl held) and, when the tool moved to
    // another text object, opens the editor over it.
    void MoveToNextText(UINT nKey, BOOL bShift);
    // The edit is abandoned: what it (and a new object's adding command) did is undone.
    void DropEdit();
    void SetObjectHidden(QV::CNotation* pObject, BOOL bHidden);

    CQLView* m_pView;
    BOOL m_bOpen = FALSE;
    BOOL m_bNew = FALSE;
    BOOL m_bHold = FALSE;
    BOOL m_bFormatChanged = FALSE;
    std::string m_strOldText;
    // How the object is found again after the score was engraved anew.
    QV::CNotationPtr* m_pLocator = nullptr;
    QV::CNotation* m_pObject = nullptr;
    QV::CTrack* m_pLyricTrack = nullptr;
    QV::CLocation m_lyricLocation;
    int m_nMeasure = -1;
    POINT m_anchor{0, 0};
    int m_nAnchorWidth = 0;
    // Whether the object's text is centred over its anchor (alignment 0).
    BOOL m_bCentred = TRUE;
    // The frame's pen width in pixels.
    int m_nFrame = 1;
};
