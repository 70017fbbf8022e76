/*
 * Stores a syllable of lyrics as an event and turns engraved syllables into event texts. The event
 * is little more than a string with undo, saving and a MIDI meta event for output.
 * GetLyricEventTexts works apart from the class: it reads the last one or two characters of a
 * syllable and produces one or two strings.
 */
#include "engine/song/events/Evntlyrc.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/midifile/MidiFile.h"
#include "platform/core/Archive.h"

namespace QV {

IMPLEMENT_SERIAL(CEventLyric, CEvent, 513 | VERSIONABLE_SCHEMA)

CEventLyric::CEventLyric(CUndoManager* pUndo, CEventStream* pStream, int nTime,
                         const std::string& text, bool bAppend)
    : CEvent(pUndo, nTime), CEventLyricUndoState{.m_strText = text} {
    if (pStream != nullptr) {
        pStream->Insert(pUndo, this, bAppend);
        CallAppNotify(kAppNotifyEventCreated, this, 0);
    }
}

void CEventLyric::Serialize(CArchive& ar) {
    CEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strText;
    } else {
        ar >> m_strText;
    }
}

bool CEventLyric::IsSameAs(const CEvent* pOther) const {
    return pOther->IsExactly(GetRuntimeClass()) &&
           static_cast<const CEventLyric*>(pOther)->m_strText == m_strText;
}

CEvent* CEventLyric::Clone(CUndoManager* pUndo, CEventStream* pStream, int nTickOffset) const {
    return new CEventLyric(pUndo, pStream, m_nTime + nTickOffset, m_strText, true);
}

void CEventLyric::WriteMidi(CMidiFile* pFile, int) const {
    // The length is passed along, so the text goes out without a terminating zero.
    pFile->WriteMetaEvent(m_nTime, 5, reinterpret_cast<const BYTE*>(m_strText.data()),
                          static_cast<int>(m_strText.size()));
}

bool CEventLyric::IsShownByFilter(const CEventListFilter&) const {
    return false;
}

void CEventLyric::SetText(CUndoManager* pUndo, const std::string& text) {
    SaveUndoState(pUndo);
    m_strText = text;
}

IMPLEMENT_UNDO_STATE(CEventLyric, CEvent, CEventLyricUndoSnapshot)

void GetLyricEventTexts(const std::string& syllable, std::vector<std::string>& texts) {
    texts.clear();
    const size_t n = syllable.size();
    // An empty syllable gets a zero character here, falls through to the blank case below and
    // yields a single " ".
    const char last = n > 0 ? syllable[n - 1] : '\0';
    // A hyphen means the word goes on, so no blank follows: "Hal-" gives "Hal", while "lu" gives
    // "lu ".
    if (last == '-') {
        texts.push_back(syllable.substr(0, n - 1));
        return;
    }
    if (last != '/' && last != '\\') {
        texts.push_back(syllable + " ");
        return;
    }
    auto breakFor = [](char c) { return c == '/' ? '\n' : '\r'; };
    const char before = n > 1 ? syllable[n - 2] : '\0';
    if (before == '/' || before == '\\') {
        // The last mark goes out first, in an event of its own, and the mark before it ends the
        // syllable. For day\/ the texts are a lone line feed and then "day" with a carriage
        // return.
        texts.push_back(std::string(1, breakFor(last)));
        std::string text = syllable.substr(0, n - 1);
        text.back() = breakFor(before);
        texts.push_back(text);
        return;
    }
    std::string text = syllable;
    text.back() = breakFor(last);
    texts.push_back(text);
}

} // namespace QV
