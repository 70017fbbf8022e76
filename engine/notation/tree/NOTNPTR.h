// Locators: a notation object found again by musical coordinates after its score's tree
// is rebuilt. Every locator registers with its song for its whole life; the song forgets
// the remembered objects of a score's locators when that score's pages are rebuilt, and
// deletes the locators that remain when it is destroyed.
#pragma once

#include "engine/song/SongLocator.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"
#include "platform/core/Types.h"

#include <vector>

namespace QV {

class CNotation;
class CScore;
class CSong;
class CTrack;

class CNotationPtr : public CSongLocator {
public:
    // Registers with the song when one is given (the remembered object stays null).
    CNotationPtr(CSong* pSong, CScore* pScore);
    // The object's score and that score's song; a null object gives an unregistered
    // locator.
    explicit CNotationPtr(const CNotation* pObject);
    explicit CNotationPtr(CScore* pScore);
    // Song and score copied (asserted present); remembered object and mark cleared.
    CNotationPtr(const CNotationPtr& other);
    CNotationPtr& operator=(const CNotationPtr&) = delete;
    // Unregisters from the song.
    ~CNotationPtr() noexcept(false) override;

    virtual CNotationPtr* Clone() const;
    // With useCache and a remembered object, that object; otherwise a search by the key,
    // remembered (null when nothing matches).
    virtual CNotation* Resolve(BOOL bUseCache);
    virtual BOOL IsEqual(const CNotationPtr* pOther) const;
    virtual const CRuntimeClass* GetTargetClass() const;

    CScore* GetScore() const { return m_pScore; }
    void ForgetRemembered() { m_pCachedObject = nullptr; }
    BOOL IsMarked() const { return m_bSelected; }
    void SetMarked(BOOL b) { m_bSelected = b; }

    BOOL m_bSelected = FALSE;

protected:
    // The shared part of Resolve: the cache, then Find, asserting the class.
    CNotation* ResolveBy(BOOL bUseCache);
    virtual CNotation* Find() const { return nullptr; }
};

// Staff measures: track and measure number.
class CMeasurePtr : public CNotationPtr {
public:
    CMeasurePtr(CScore* pScore, CTrack* pTrack, int nMeasure);
    explicit CMeasurePtr(const CNotation* pMeasure);
    CNotationPtr* Clone() const override { return new CMeasurePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;

protected:
    CNotation* Find() const override;
};

// Chords (and rests): track, measure number, time, voice.
class CChordPtr : public CNotationPtr {
public:
    CChordPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice);
    explicit CChordPtr(const CNotation* pChord);
    CNotationPtr* Clone() const override { return new CChordPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    TIMEVALUE m_time;
    int m_nVoice = 0;

protected:
    CNotation* Find() const override;
};

class CRestPtr : public CChordPtr {
public:
    using CChordPtr::CChordPtr;
    CNotationPtr* Clone() const override { return new CRestPtr(*this); }
    const CRuntimeClass* GetTargetClass() const override;
};

// Note heads: track, measure number, time, pitch and voice.
class CNoteHeadPtr : public CNotationPtr {
public:
    CNoteHeadPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                 int nPitch, int nVoice);
    explicit CNoteHeadPtr(const CNotation* pHead);
    CNotationPtr* Clone() const override { return new CNoteHeadPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    TIMEVALUE m_time;
    int m_nPitch = 0;
    int m_nVoice = 0;

protected:
    CNotation* Find() const override;
};

// Ties: the key of the note head they end at (pitch as the further value, voice as the
// byte; voice 3 finds a tie of any voice); beams and articulations: the key of their
// (first) chord.
class CTiePtr : public CNoteHeadPtr {
public:
    explicit CTiePtr(const CNotation* pTie);
    CTiePtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nPitch,
            int nVoice)
        : CNoteHeadPtr(pScore, pTrack, nMeasure, time, nPitch, nVoice) {}
    CNotationPtr* Clone() const override { return new CTiePtr(*this); }
    const CRuntimeClass* GetTargetClass() const override;

protected:
    CNotation* Find() const override;
};

class CBeamPtr : public CChordPtr {
public:
    explicit CBeamPtr(const CNotation* pBeam);
    CNotationPtr* Clone() const override { return new CBeamPtr(*this); }
    const CRuntimeClass* GetTargetClass() const override;

protected:
    CNotation* Find() const override;
};

class CArticulationPtr : public CChordPtr {
public:
    explicit CArticulationPtr(const CNotation* pArticulation);
    CNotationPtr* Clone() const override { return new CArticulationPtr(*this); }
    const CRuntimeClass* GetTargetClass() const override;

protected:
    CNotation* Find() const override;
};

// A list of notation classes, used as a class filter.
class CNotationRuntimeClassList {
public:
    // Removes every class that objects of the class contain, then appends the class.
    void Add(const CRuntimeClass* pClass);
    void Remove(const CRuntimeClass* pClass);
    void RemoveAll() { m_classes.clear(); }
    BOOL Contains(const CRuntimeClass* pClass) const;
    const std::vector<const CRuntimeClass*>& GetClasses() const { return m_classes; }

private:
    std::vector<const CRuntimeClass*> m_classes;
};

} // namespace QV
