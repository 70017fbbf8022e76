// The score view's share of typing texts in place: the view's editor, lyrics typed
// syllable by syllable under the notes, and the editor ended before any other command.
#include "app/view/QLView.h"

#include "app/view/EditTextCtl.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/tree/Score.h"

using namespace QV;

CEditTextCtl& CQLView::GetTextEditor() {
    if (!m_pTextEditor)
        m_pTextEditor = std::make_unique<CEditTextCtl>(this);
    return *m_pTextEditor;
}

BOOL CQLView::IsTextBeingEdited() const {
    return m_pTextEditor && m_pTextEditor->IsOpen() ? TRUE : FALSE;
}

void CQLView::EndTextEditing() {
    if (IsTextBeingEdited())
        m_pTextEditor->EndEditing(TRUE);
}

BOOL CQLView::EditLyricAt(CTrack* pTrack, const CLocation& location, int nVerse) {
    if (m_pScore == nullptr || pTrack == nullptr)
        return FALSE;
    EndTextEditing();
    m_pScore->WaitForRepaginationPause();
    if (CLyric* pLyric = FindLyric(m_pScore.get(), pTrack, location.m_nMeasure, location.m_offset)) {
        std::string text;
        pLyric->GetText(text, 0);
        if (!text.empty())
            return GetTextEditor().BeginEditing(pLyric, FALSE, nVerse,
                                                CEditTextCtl::SelectionColor(this));
    }
    // A new syllable: the command that adds it takes the typing too.
    if (!BeginCommand("Add Lyric", 0, FALSE, TRUE))
        return FALSE;
    CLyric* pLyric = CreateLyric(m_pScore.get(), pTrack, location);
    if (pLyric == nullptr ||
        !GetTextEditor().BeginEditing(pLyric, TRUE, nVerse, CEditTextCtl::SelectionColor(this))) {
        EndCommand(FALSE);
        return FALSE;
    }
    return TRUE;
}

void CQLView::OnLyricKey(BOOL bBackward, int nVerse) {
    if (!IsTextBeingEdited() || !m_pTextEditor->IsLyric())
        return;
    CTrack* pTrack = m_pTextEditor->GetLyricTrack();
    CLocation location = m_pTextEditor->GetLyricLocation();
    m_pTextEditor->EndEditing(FALSE);
    // The next (or previous) note a syllable can be sung on.
    m_pScore->WaitForRepaginationPause();
    // (Without a lyric there the search answers none but still moves the location.)
    const CLocation from = location;
    FindNextLyricPosition(m_pScore.get(), pTrack, &location, nullptr, bBackward != FALSE, true,
                          true, false);
    if (location == from)
        return;
    EditLyricAt(pTrack, location, nVerse);
}
