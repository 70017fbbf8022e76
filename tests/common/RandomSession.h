// What the random user sessions share: the seeds to run (from the environment), a small
// generator that gives the same actions for a seed on every machine, the log of a session's
// steps (printed when a seed fails, and by the crash handlers when the process dies in the
// middle of one), the faults' tally, and the answerer of modal dialogs and menus.
//
// Environment:
//   QUILLORA_SESSION_SEEDS       how many seeds each session test runs (default: its own)
//   QUILLORA_SESSION_FIRST_SEED  the first of them (default 1)
//   QUILLORA_SESSION_SEED        one seed alone, its steps printed (replays a failure)
//   QUILLORA_SESSION_STEPS       the actions of each session (default: the test's own)
//   QUILLORA_SESSION_KNOWN       "off": the known faults' skips and allowances are off
//   QUILLORA_SESSION_TALLY       a file that each finished seed appends its figures to
//   QUILLORA_SESSION_DUMP        a folder that an inexact undo or redo writes the song's
//                                bytes expected and found to (expected.bin, actual.bin)
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Undo/src/Undotrns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace session {

inline long EnvNumber(const char* name, long nDefault) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return nDefault;
    return std::strtol(value, nullptr, 10);
}

// The known faults' skips hold unless switched off.
inline bool KnownFaultsSkipped() {
    const char* value = std::getenv("QUILLORA_SESSION_KNOWN");
    return value == nullptr || std::strcmp(value, "off") != 0;
}

// The seeds this process runs, split into blocks that the test programs' shards share.
struct SeedBlock {
    long first = 1;
    long count = 0;
};
inline std::vector<SeedBlock> SeedBlocks(long nDefaultSeeds, int nBlocks, long nDefaultFirst = 1) {
    std::vector<SeedBlock> blocks;
    const long nOne = EnvNumber("QUILLORA_SESSION_SEED", 0);
    if (nOne > 0) {
        blocks.push_back({nOne, 1});
        return blocks;
    }
    const long nSeeds = EnvNumber("QUILLORA_SESSION_SEEDS", nDefaultSeeds);
    const long nFirst = EnvNumber("QUILLORA_SESSION_FIRST_SEED", nDefaultFirst);
    const long nPer = (nSeeds + nBlocks - 1) / nBlocks;
    for (long s = 0; s < nSeeds; s += nPer)
        blocks.push_back({nFirst + s, std::min(nPer, nSeeds - s)});
    return blocks;
}
inline std::string BlockName(const ::testing::TestParamInfo<SeedBlock>& info) {
    return "seeds_" + std::to_string(info.param.first) + "_to_" +
           std::to_string(info.param.first + info.param.count - 1);
}

// A small generator of its own (xorshift), so that a seed gives the same session wherever
// it runs.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) { Next(); }
    std::uint64_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // 0 .. n-1.
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int nPercent) { return Below(100) < nPercent; }
    template <class T> const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<int>(items.size()))]; }

private:
    std::uint64_t m_state;
};

// The steps of the running session, kept as one text so that a crash handler can write it.
class StepLog {
public:
    static StepLog& Running() {
        static StepLog log;
        return log;
    }
    void Begin(const char* pszSession, long nSeed) {
        m_text = std::string(pszSession) + " seed " + std::to_string(nSeed) +
                 " (replay: QUILLORA_SESSION_SEED=" + std::to_string(nSeed) + ")\n";
        m_nSteps = 0;
        InstallCrashReport();
    }
    void Step(const std::string& what) {
        ++m_nSteps;
        m_text += "  " + std::to_string(m_nSteps) + ". " + what + "\n";
    }
    void Note(const std::string& what) { m_text += "     " + what + "\n"; }
    const std::string& Text() const { return m_text; }
    void End() { m_text.clear(); }
    // Writes the steps to the error output without allocating (crash handlers).
    void WriteNow() const {
        if (!m_text.empty()) {
            const char head[] = "\nThe random session that was running:\n";
            [[maybe_unused]] ssize_t n = ::write(2, head, sizeof head - 1);
            n = ::write(2, m_text.data(), m_text.size());
        }
    }

private:
    static void OnDeath() { Running().WriteNow(); }
    static void OnSignal(int nSignal) {
        Running().WriteNow();
        std::signal(nSignal, SIG_DFL);
        std::raise(nSignal);
    }
    static void InstallCrashReport() {
        static bool bInstalled = false;
        if (bInstalled)
            return;
        bInstalled = true;
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(OnDeath);
#else
        std::signal(SIGSEGV, OnSignal);
        std::signal(SIGBUS, OnSignal);
#endif
        // std::terminate aborts: the sanitizers leave that signal alone.
        std::signal(SIGABRT, OnSignal);
    }
    std::string m_text;
    int m_nSteps = 0;
};

// What the sessions of one process found, by kind.
struct Tally {
    long nSeeds = 0;
    long nSteps = 0;
    long nUndoSteps = 0;  // steps that added an undo step, each checked
    long nInexact = 0;    // an undo or redo that did not give the bytes
    long nEmptySteps = 0; // an undo step that changed nothing
    long nSkipped = 0;    // actions left out for a known fault
    long nUnrecorded = 0; // changes of the song without an undo step
    std::map<std::string, long> errors; // the messages of engine errors, by text
    std::map<std::string, long> seedOfError;

    static Tally& Process() {
        static Tally tally;
        return tally;
    }
    void Error(const std::string& text, long nSeed) {
        if (errors[text]++ == 0)
            seedOfError[text] = nSeed;
    }
    // Appends the figures of a finished seed to the file the environment names.
    static void AppendSeed(const char* pszSession, long nSeed, long nSteps, long nUndo,
                           long nInexact, long nEmpty, const std::vector<std::string>& errors) {
        const char* path = std::getenv("QUILLORA_SESSION_TALLY");
        if (path == nullptr || *path == '\0')
            return;
        std::ofstream out(path, std::ios::app);
        out << pszSession << " seed=" << nSeed << " steps=" << nSteps << " undo=" << nUndo
            << " inexact=" << nInexact << " empty=" << nEmpty;
        for (const std::string& e : errors)
            out << " error=\"" << e << "\"";
        out << "\n";
    }
};

// The engine's assertion texts: a fault in the program, never a refusal meant for the user.
inline bool IsEngineFault(const std::string& text) {
    return text.find("unexpectedly complex") != std::string::npos ||
           text.find("Internal Program Error") != std::string::npos;
}

// The source and line of an engine fault ("Spanobj:230"), or the whole text.
inline std::string FaultPlace(const std::string& text) {
    const std::size_t open = text.rfind('(');
    const std::size_t close = text.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return text.substr(open + 1, close - open - 1);
    return text;
}

// Follows the undo history through a session and checks each new step at once: its undo
// gives the bytes before it, its redo the bytes after, and it changed something; an Undo or
// Redo of the session gives the bytes of that point of the history.
class HistoryCheck {
public:
    using Bytes = std::vector<unsigned char>;
    // Runs the document's Undo (true) or Redo and answers the song's bytes after it.
    using Step = std::function<Bytes(bool bUndo)>;

    explicit HistoryCheck(StepLog& log) : m_log(log) {}
    // The faults of undo steps known at times, allowed until they are mended: asked with
    // "empty: ", "undo: " or "redo: " and the step's name.
    void AllowKnown(std::function<bool(const std::string&)> isKnown) {
        m_isKnown = std::move(isKnown);
    }

    void Start(const CUndoManager& undo, Bytes now) {
        m_nLast = DoneCount(undo);
        m_points.assign(static_cast<size_t>(m_nLast), Point{nullptr, Bytes(), false});
        m_points.push_back(Point{NewestDone(undo), std::move(now), true});
    }

    // After a step with no command open; bHistoryMove when the step was an Undo or Redo.
    void AfterStep(const CUndoManager& undo, Bytes now, bool bHistoryMove, const Step& step) {
        const int nDone = DoneCount(undo);
        const CUndoTransaction* pNewest = NewestDone(undo);
        if (bHistoryMove) {
            if (nDone < static_cast<int>(m_points.size()) &&
                m_points[static_cast<size_t>(nDone)].pTransaction == pNewest) {
                if (m_points[static_cast<size_t>(nDone)].bKnown)
                    Compare(m_points[static_cast<size_t>(nDone)].bytes, now,
                        nDone < m_nLast ? "after Undo" : "after Redo");
            } else {
                Resync(nDone, now, pNewest);
            }
        } else if (nDone > m_nLast) {
            // New steps (one, mostly): all undone give the bytes before, all redone after.
            const int nNew = nDone - m_nLast;
            nUndoSteps += nNew;
            const char* pszName = undo.GetLastTransaction() != nullptr
                                      ? undo.GetLastTransaction()->GetNameText()
                                      : nullptr;
            const std::string name = pszName != nullptr ? pszName : "";
            m_log.Note("undo step \"" + name + "\"");
            const Point& start = m_points[static_cast<size_t>(m_nLast)];
            const Bytes before = start.bytes;
            if (nNew == 1 && start.bKnown && before == now) {
                ++nEmpty;
                if (m_isKnown && m_isKnown("empty: " + name))
                    m_log.Note("a known empty step");
                else
                    ADD_FAILURE() << "the undo step \"" << name << "\" changed nothing\n"
                                  << m_log.Text();
            }
            const Point* pOlder =
                m_nLast > 0 ? &m_points[static_cast<size_t>(m_nLast - 1)] : nullptr;
            if (CheckSteps(nNew, start.bKnown ? &before : nullptr, now, name, step,
                           pOlder != nullptr && pOlder->bKnown ? &pOlder->bytes : nullptr)) {
                // The step before went on first: its own end was never seen.
                m_log.Note("undo step before it went on first");
                m_points[static_cast<size_t>(m_nLast)].bKnown = false;
            }
            m_points.resize(static_cast<size_t>(m_nLast) + 1);
            while (static_cast<int>(m_points.size()) < nDone)
                m_points.push_back(Point{nullptr, Bytes(), false});
            m_points.push_back(Point{pNewest, now, true});
        } else if (nDone == m_nLast && nDone > 0 &&
                   m_points[static_cast<size_t>(nDone)].pTransaction == pNewest &&
                   m_points[static_cast<size_t>(nDone)].bKnown &&
                   m_points[static_cast<size_t>(nDone)].bytes != now) {
            // The last step went on (a command continued): checked again as it is now.
            const char* pszName = pNewest->GetNameText();
            const std::string name = pszName != nullptr ? pszName : "";
            m_log.Note("undo step \"" + name + "\" went on");
            const Point& start = m_points[static_cast<size_t>(nDone - 1)];
            const Bytes before = start.bytes;
            CheckSteps(1, start.bKnown ? &before : nullptr, now, name, step);
            m_points[static_cast<size_t>(nDone)].bytes = now;
        } else if (nDone != m_nLast) {
            Resync(nDone, now, pNewest);
        } else if (m_points[static_cast<size_t>(nDone)].bytes != now) {
            // The song changed without an undo step of its own.
            ++nUnrecorded;
            m_log.Note("the song changed without an undo step");
            m_points[static_cast<size_t>(nDone)].bytes = now;
            m_points[static_cast<size_t>(nDone)].bKnown = true;
        }
        m_nLast = nDone;
    }

    long nUndoSteps = 0;
    long nInexact = 0;
    long nEmpty = 0;
    long nUnrecorded = 0; // changes of the song's bytes outside any undo step

private:
    struct Point {
        const CUndoTransaction* pTransaction;
        Bytes bytes;
        bool bKnown; // the bytes of a point the session reached
    };
    static int DoneCount(const CUndoManager& undo) {
        int n = 0;
        for (CUndoTransaction* p = undo.GetOldestTransaction(); p != nullptr; p = p->GetNewer())
            n += p->IsUndone() ? 0 : 1;
        return n;
    }
    static const CUndoTransaction* NewestDone(const CUndoManager& undo) {
        for (CUndoTransaction* p = undo.GetNewestTransaction(); p != nullptr; p = p->GetOlder()) {
            if (!p->IsUndone())
                return p;
        }
        return nullptr;
    }
    // Steps of one action, all undone and redone. A repeated key may first go on with the
    // step before them (its presses join one step) and then begin new ones: when pOlder
    // gives the bytes before that step, and the steps undone do not give the bytes before
    // the action but one more undo gives pOlder, the whole run is checked from there. True
    // in that case.
    bool CheckSteps(int nCount, const Bytes* pBefore, const Bytes& after, const std::string& name,
                    const Step& step, const Bytes* pOlder = nullptr) {
        Bytes undone;
        for (int i = 0; i < nCount; ++i)
            undone = step(true);
        int nUndone = nCount;
        bool bBeforeWentOn = false;
        if (pBefore != nullptr && pOlder != nullptr && undone != *pBefore) {
            Bytes older = step(true);
            if (older == *pOlder) {
                undone = std::move(older);
                pBefore = pOlder;
                bBeforeWentOn = true;
                ++nUndone;
            } else {
                step(false);
            }
        }
        Bytes redone;
        for (int i = 0; i < nUndone; ++i)
            redone = step(false);
        if (pBefore != nullptr)
            Compare(*pBefore, undone, "the undo of \"" + name + "\"", "undo: " + name);
        Compare(after, redone, "the redo of \"" + name + "\"", "redo: " + name);
        return bBeforeWentOn;
    }
    void Compare(const Bytes& expected, const Bytes& actual, const std::string& what,
                 const std::string& known = std::string()) {
        if (expected == actual)
            return;
        ++nInexact;
        if (!known.empty() && m_isKnown && m_isKnown(known)) {
            m_log.Note("a known inexact step: " + what);
            return;
        }
        DumpBytes(expected, actual);
        size_t i = 0;
        while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
            ++i;
        ADD_FAILURE() << what << " is not exact: sizes " << expected.size() << " and "
                      << actual.size() << ", first difference at offset " << i << " ("
                      << Around(expected, i) << " expected, " << Around(actual, i) << ")\n"
                      << m_log.Text();
    }
    static void DumpBytes(const Bytes& expected, const Bytes& actual) {
        const char* folder = std::getenv("QUILLORA_SESSION_DUMP");
        if (folder == nullptr || *folder == '\0')
            return;
        const std::pair<const char*, const Bytes*> files[] = {{"/expected.bin", &expected},
                                                              {"/actual.bin", &actual}};
        for (const auto& [name, pBytes] : files) {
            std::ofstream out(std::string(folder) + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(pBytes->data()),
                      static_cast<std::streamsize>(pBytes->size()));
        }
    }
    // The bytes from a little before the offset, in hexadecimal.
    static std::string Around(const Bytes& bytes, size_t nOffset) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        for (size_t i = nOffset >= 8 ? nOffset - 8 : 0; i < bytes.size() && i < nOffset + 8; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
            text += i + 1 == nOffset ? '|' : ' ';
        }
        return text;
    }
    // The history changed in a way the steps did not follow: it is taken as it is now.
    void Resync(int nDone, const Bytes& now, const CUndoTransaction* pNewest) {
        m_points.resize(std::min(m_points.size(), static_cast<size_t>(nDone)));
        while (static_cast<int>(m_points.size()) < nDone)
            m_points.push_back(Point{nullptr, Bytes(), false});
        m_points.push_back(Point{pNewest, now, true});
    }

    StepLog& m_log;
    std::function<bool(const std::string&)> m_isKnown;
    std::vector<Point> m_points;
    int m_nLast = 0;
};

// Answers the modal dialogs and menus that open while a session runs, as a user would:
// a menu is closed, a dialog gets one of its buttons OK, Next, Finish, Yes, No, Close or
// Cancel pressed (which one, from the session's generator). A timer looks for them in
// every event loop, the dialogs' own loops among them.
class ModalAnswerer {
public:
    explicit ModalAnswerer(Random& random) : m_random(random) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    ~ModalAnswerer() { m_timer.stop(); }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    int Answered() const { return m_nAnswered; }

    static std::string Plain(const QString& text) {
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        return plain.trimmed().toStdString();
    }

private:
    // Each answer is delivered by the event loop, not from the timer's own call: a dialog
    // that the answer opens (an OK that asks a further question) runs its loop inside the
    // answer, and a timer does not fire again while its call is still running, so the
    // dialog would wait for ever. The button or dialog may go before the answer arrives;
    // until it has arrived no other answer is given.
    void Deliver(QWidget* pTarget, std::function<void(QWidget*)> answer) {
        m_bAnswerPending = true;
        QPointer<QWidget> target(pTarget);
        QMetaObject::invokeMethod(
            &m_timer,
            [this, target, answer = std::move(answer)] {
                m_bAnswerPending = false;
                if (target != nullptr)
                    answer(target.data());
            },
            Qt::QueuedConnection);
    }
    static void Dismiss(QWidget* pModal) {
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
    }
    void Answer() {
        if (m_bAnswerPending)
            return;
        if (QWidget* pPopup = QApplication::activePopupWidget()) {
            StepLog::Running().Note("menu closed");
            Deliver(pPopup, [](QWidget* p) { p->close(); });
            return;
        }
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible())
            return;
        // A dialog that stays up through many answers (a button that does nothing) is
        // closed.
        if (pModal == m_pLast && ++m_nSame > 20) {
            StepLog::Running().Note("dialog \"" + Plain(pModal->windowTitle()) + "\" rejected");
            Deliver(pModal, Dismiss);
            return;
        }
        if (pModal != m_pLast) {
            m_pLast = pModal;
            m_nSame = 0;
        }
        static const char* const kAnswers[] = {"OK", "Next >", "Next", "Finish", "Yes",
                                               "No", "Close", "Cancel", "Done"};
        std::vector<QAbstractButton*> buttons;
        for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
            if (!pButton->isVisible() || !pButton->isEnabled())
                continue;
            const std::string text = Plain(pButton->text());
            for (const char* answer : kAnswers) {
                if (text == answer)
                    buttons.push_back(pButton);
            }
        }
        ++m_nAnswered;
        if (buttons.empty()) {
            StepLog::Running().Note("dialog \"" + Plain(pModal->windowTitle()) + "\" rejected");
            Deliver(pModal, Dismiss);
            return;
        }
        QAbstractButton* pButton = m_random.Pick(buttons);
        StepLog::Running().Note("dialog \"" + Plain(pModal->windowTitle()) + "\": " +
                                Plain(pButton->text()));
        Deliver(pButton, [](QWidget* p) { static_cast<QAbstractButton*>(p)->click(); });
    }

    Random& m_random;
    QTimer m_timer;
    QWidget* m_pLast = nullptr;
    int m_nSame = 0;
    int m_nAnswered = 0;
    bool m_bAnswerPending = false;
};

} // namespace session
