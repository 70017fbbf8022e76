// The part of a locator that the song keeps: every locator of a notation object registers
// with its song for its whole life, linked into the song's list, and the song forgets the
// remembered objects of a score's locators when that score's pages are rebuilt and deletes
// the locators that remain when it is destroyed. What a locator finds, and how, is the
// notation tree's (CNotationPtr derives from this).
#pragma once

namespace QV {

class CNotation;
class CScore;
class CSong;

class CSongLocator {
public:
    // Locators are deleted through this base (the song deletes the ones that remain).
    virtual ~CSongLocator() noexcept(false);

    CSong* m_pSong = nullptr;
    CSongLocator* m_pNextPtr = nullptr;
    CSongLocator* m_pPrevPtr = nullptr;
    CScore* m_pScore = nullptr;
    CNotation* m_pCachedObject = nullptr;

protected:
    explicit CSongLocator(CScore* pScore = nullptr) : m_pScore(pScore) {}
    CSongLocator(const CSongLocator&) = delete;
    CSongLocator& operator=(const CSongLocator&) = delete;
};

} // namespace QV
