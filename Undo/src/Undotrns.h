// The undo history: a manager keeps named transactions from the oldest to the newest; each
// transaction holds one atom for every object that took part in it (see Undoatom.h for the
// objects, their atoms and who owns what).
#pragma once

#include "platform/core/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CUndoAtom;
class CUndoObj;
class CUndoTransaction;

class CUndoManager {
public:
    explicit CUndoManager(BOOL bEnabled = TRUE);
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;
    // Clears the history (open transactions included). A manager that is the current one
    // stops being current.
    virtual ~CUndoManager();

    // Opens a transaction named by a text (null: no name) or by a string-table id, with a
    // kind id chosen by the caller (0 when not needed). A transaction opened while another
    // is open is nested: it merges into the enclosing one when it ends. Answers the new
    // transaction, or null when the manager is disabled. Opening does not change the
    // current manager.
    CUndoTransaction* BeginTransaction(const char* pszName, int nKindId = 0);
    CUndoTransaction* BeginTransactionById(UINT nNameId, int nKindId = 0);

    // Closes the newest open transaction. A nested one merges into its parent. An
    // outermost one that recorded nothing, or nothing but the listener's state, is deleted
    // and leaves the redo steps as they were (bKeepListenerOnly is accepted for the callers
    // and changes nothing: such a transaction never stands as an undo step). Otherwise it
    // becomes the newest undo step and, with bDropRedo, the undone transactions are
    // deleted.
    void EndTransaction(BOOL bDropRedo = TRUE, BOOL bKeepListenerOnly = TRUE);

    // How EndTransactionAsNoStep closed the transaction.
    enum class NoStep {
        kNotOpen,    // nothing was done: no outermost transaction is open alone
        kDropped,    // it only saved states, and went without being applied
        kRolledBack, // it made or deleted objects, and was undone and discarded
    };

    // Whether the open outermost transaction (none nested in it) made or deleted objects,
    // beyond saving states.
    BOOL OpenTransactionMadeOrDeletedObjects() const;

    // Closes the open outermost transaction as no undo step of its own, for a caller that
    // found everything it recorded as it was when the transaction opened; the redo steps
    // stay. One that only saved states is deleted without being applied: each object's
    // older record serves again. One that also made or deleted objects is undone and
    // discarded: the objects it deleted are back in place, exactly those that anything
    // outside (a view, a layout) held before, and the objects it made are freed, so the
    // caller tells whoever saw them about the restored state. Does nothing, and answers
    // kNotOpen, unless an outermost transaction is open with none nested in it.
    NoStep EndTransactionAsNoStep();

    // Reopens the newest transaction so that more changes join it, and makes this manager
    // the current one. Answers 0, and does nothing, while a transaction is open, when there
    // is none, and when the newest transaction is undone (changes must not join an undone
    // step: the caller opens a new transaction instead).
    BOOL ReopenLastTransaction();

    // The newest finished transaction: the newest when none is open, else the one just
    // older than the open outermost transaction. Null when there is none, when that
    // transaction is undone (it cannot be continued), or when the manager is disabled.
    CUndoTransaction* GetLastTransaction() const;

    // Undo and Redo apply one transaction each; both answer 0 while a transaction is open
    // or when there is nothing to apply.
    BOOL Undo();
    BOOL Redo();
    // Undoes the newest open transaction and deletes it. Answers 0 and does nothing when no
    // transaction is open.
    BOOL UndoAndDiscardLastTransaction();

    // Deletes every finished transaction; an open transaction stays (it becomes the whole
    // history).
    void Clear();

    // The names of the transactions that Undo and Redo would apply, as
    // CUndoTransaction::GetDescription; -1 when there is none or the manager is disabled.
    int GetUndoDescription(char* pszBuffer, int nSize) const;
    int GetRedoDescription(char* pszBuffer, int nSize) const;

    BOOL IsEnabled() const { return m_bEnabled; }
    // Enabled and a transaction open: recording calls store what they are given. Never on
    // a thread that records nothing (which then reads nothing of the manager for it).
    BOOL IsRecording() const { return !IsThreadUnrecorded() && m_bEnabled && m_nDepth > 0; }
    int GetDepth() const { return m_nDepth; }
    // Transactions in the history, counting an open outermost one but not nested ones.
    int GetTransactionCount() const { return m_nTopLevelCount; }
    CUndoTransaction* GetOldestTransaction() const { return m_pOldest; }
    CUndoTransaction* GetNewestTransaction() const { return m_pNewest; }
    CUndoTransaction* GetOpenTransaction() const { return m_pOpen; }
    // The oldest undone transaction (what Redo applies), or null.
    CUndoTransaction* GetRedoTransaction() const { return m_pRedo; }

    // An object whose state is saved at the start of every outermost transaction (the
    // score view). Not owned; whoever sets it clears it before it goes away.
    void SetListener(CUndoObj* pListener) { m_pListener = pListener; }
    CUndoObj* GetListener() const { return m_pListener; }

    // A word the library never reads, kept for the engraving driver.
    int GetContext() const { return m_nContext; }
    void SetContext(int nContext) { m_nContext = nContext; }

    // Called with the manager before any manager opens an outermost transaction, so that
    // the layer that installs it can bring the manager's song to a whole state first (the
    // layout finishes an engraving it still owes). Null by default.
    using BeforeTransactionFn = void (*)(CUndoManager* pManager);
    static void SetBeforeTransaction(BeforeTransactionFn fn);
    // Called with the manager before it frees the objects of whole transactions (a Clear,
    // or the undone transactions that a new one drops), so that the layer that installs it
    // can let the threads still reading the manager's song finish first (the layout's
    // workers). Null by default.
    using BeforeFreeingFn = void (*)(CUndoManager* pManager);
    static void SetBeforeFreeing(BeforeFreeingFn fn);

    // From here on the calling thread records nothing in any manager: a layout worker that
    // goes on while the window's thread opens, fills and ends transactions. For the
    // thread's life.
    static void SetThreadUnrecorded();
    static bool IsThreadUnrecorded();

private:
    CUndoTransaction* Begin(const char* pszName, UINT nNameId, int nKindId);
    void MergeNewestIntoOlder();
    // Deletes the undone transactions (the redo steps) older than the newest one.
    void DeleteUndoneTransactions();
    // The hook of SetBeforeFreeing, when there is one.
    void BeforeFreeing();
    void DeleteTransaction(CUndoTransaction* pTransaction);
    void DeleteAll();

    BOOL m_bEnabled;
    CUndoTransaction* m_pOldest = nullptr;
    CUndoTransaction* m_pNewest = nullptr;
    CUndoTransaction* m_pOpen = nullptr;
    int m_nTopLevelCount = 0;
    CUndoTransaction* m_pRedo = nullptr;
    int m_nDepth = 0;
    CUndoObj* m_pListener = nullptr;
    int m_nContext = 0;
};

class CUndoTransaction {
public:
    CUndoTransaction(const CUndoTransaction&) = delete;
    CUndoTransaction& operator=(const CUndoTransaction&) = delete;
    // Deletes the atoms (which frees the objects that stand deleted in them).
    virtual ~CUndoTransaction();

    // The name: the text when there is one, else the string of the name id (at most 255
    // characters). With a null buffer answers the name's length. When the name is shorter
    // than nSize it is copied whole with its zero and its length is answered; otherwise
    // nSize - 1 characters and a zero are written and nSize is answered. No name (or a
    // string that cannot be loaded) answers 0 and writes an empty text when nSize >= 1.
    int GetDescription(char* pszBuffer, int nSize) const;
    // Replaces the name text by a copy of pszName (null: no text).
    void SetName(const char* pszName);
    // Applies every atom: undo visits them newest first, the following redo oldest first.
    void Apply(BOOL bUndo);

    CUndoManager* GetManager() const { return m_pManager; }
    int GetKindId() const { return m_nKindId; }
    UINT GetNameId() const { return m_nNameId; }
    // The name text, or null when the transaction has none.
    const char* GetNameText() const { return m_name ? m_name->c_str() : nullptr; }
    BOOL IsUndone() const { return m_bUndone; }
    // A number no other transaction of the process has had.
    std::uint64_t GetSerialNumber() const { return m_stamps.front(); }
    CUndoAtom* GetFirstAtom() const { return m_pFirstAtom; }
    CUndoTransaction* GetOlder() const { return m_pOlder; }
    CUndoTransaction* GetNewer() const { return m_pNewer; }

private:
    friend class CUndoManager;
    friend class CUndoAtom;
    friend class CUndoObj;

    CUndoTransaction(CUndoManager* pManager, const char* pszName, UINT nNameId, int nKindId);

    void LinkAtomAtHead(CUndoAtom* pAtom);
    void UnlinkAtom(CUndoAtom* pAtom);
    bool HasStamp(std::uint64_t nStamp) const;
    std::uint64_t GetStamp() const { return m_stamps.front(); }

    CUndoAtom* m_pFirstAtom = nullptr;
    UINT m_nNameId;
    std::optional<std::string> m_name;
    CUndoManager* m_pManager;
    int m_nKindId;
    // The atom a walk over the list visits next; an atom that leaves the list during the
    // walk moves it on.
    CUndoAtom* m_pVisit = nullptr;
    bool m_bVisitBackward = false;
    BOOL m_bUndone = FALSE;
    CUndoTransaction* m_pOlder = nullptr;
    CUndoTransaction* m_pNewer = nullptr;
    // Objects made in stamp-only mode carry a number unique to the transaction (never a
    // pointer, which a later transaction could reuse). The first entry is this
    // transaction's own; nested transactions merged into it add theirs.
    std::vector<std::uint64_t> m_stamps;
};
