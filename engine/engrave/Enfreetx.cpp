/*
 * Builds, stores and edits a text or music symbol placed at a time in a track measure. Both
 * constructors that take a measure make it the owner, add the text to its engravings and mark it
 * for engraving. The setters prepare the undo before they touch a field, so that the old value can
 * come back; the undoable fields sit together in a state struct, for which the macro at the end
 * supplies the snapshot code.
 */
#include "engine/engrave/Enfreetx.h"

#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <cstdio>

namespace QV {

IMPLEMENT_SERIAL(CEngraveFreeText, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveFreeText::CEngraveFreeText(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                                   const TIMEVALUE& time)
    : CEngrave(pUndo), CEngraveFreeTextUndoState{.m_time = time} {
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

CEngraveFreeText::CEngraveFreeText(CUndoManager* pUndo, const CEngraveFreeText& source,
                                   CTrackMeasure* pMeasure, const TIMEVALUE& time)
    : CEngrave(pUndo), CEngraveFreeTextUndoState{.m_time = time,
                                                 .m_text = source.m_text,
                                                 .m_bSymbol = source.m_bSymbol,
                                                 .m_nOffsetX = source.m_nOffsetX,
                                                 .m_nOffsetY = source.m_nOffsetY,
                                                 .m_nOption = source.m_nOption} {
    m_pOwner = pMeasure;
    // A font index only has meaning within its own song, so it is translated here instead of being
    // copied with the other fields.
    m_nFontIndex = TranslateFontIndex(pUndo, &source, source.m_nFontIndex);
    pMeasure->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

void CEngraveFreeText::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_time << m_text;
        ar << static_cast<WORD>(m_nFontIndex);
        ar << static_cast<int32_t>(m_nOffsetX) << static_cast<int32_t>(m_nOffsetY);
        ar << static_cast<WORD>(m_nOption);
        ar << static_cast<BYTE>(m_bSymbol);
        return;
    }
    ar >> m_time >> m_text;
    m_nFontIndex = ReadInt16(ar);
    int32_t x = 0;
    int32_t y = 0;
    ar >> x >> y;
    m_nOffsetX = x;
    m_nOffsetY = y;
    m_nOption = ReadInt16(ar);
    // Below schema 466 the record ends at the option. Reading a byte there would take the first
    // byte of whatever follows and shift the rest of the load.
    m_bSymbol = nSchema >= 466 ? ReadByte(ar) : 0;
}

void CEngraveFreeText::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    m_time.Scale(nDivisor, nMultiplier);
}

void CEngraveFreeText::SetTime(CUndoManager* pUndo, const TIMEVALUE& time) {
    SaveUndoState(pUndo);
    m_time = time;
}

void CEngraveFreeText::SetText(CUndoManager* pUndo, const std::string& text) {
    SaveUndoState(pUndo);
    m_text = text;
    SetNeedsEngraving();
}

void CEngraveFreeText::SetSymbol(CUndoManager* pUndo, int nCode) {
    SaveUndoState(pUndo);
    char buffer[16];
    // The code is written in decimal, padded to three digits: 7 gives \007 and 65 gives \065. A
    // longer code is not cut, so 1234 gives \1234, and a 32-bit value fits in the 16 bytes.
    std::snprintf(buffer, sizeof buffer, "\\%03i", nCode);
    m_text = buffer;
    m_bSymbol = 1;
}

void CEngraveFreeText::MarkAsSymbol(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    m_bSymbol = 1;
}

void CEngraveFreeText::SetFontIndex(CUndoManager* pUndo, int nIndex) {
    PrepareChange(pUndo);
    m_nFontIndex = nIndex;
}

void CEngraveFreeText::SetOffset(CUndoManager* pUndo, int x, int y) {
    PrepareChange(pUndo);
    m_nOffsetX = x;
    m_nOffsetY = y;
}

void CEngraveFreeText::SetOption(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nOption = nValue;
}

IMPLEMENT_UNDO_STATE(CEngraveFreeText, CEngrave, CEngraveFreeTextUndoSnapshot)

} // namespace QV
