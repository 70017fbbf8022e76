// The application's services that belong to no window: the idle steps, the drawing
// contexts that an escaped exception must still free, the low-memory warning, and the
// texts of the application's own messages.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <vector>

namespace QV {
class CDurevaDC;
} // namespace QV

// ---- live drawing contexts

// Every drawing context the application made and has not deleted yet.
class CLiveDrawingContexts {
public:
    ~CLiveDrawingContexts();
    void Add(QV::CDurevaDC* pDC);
    // Deletes the context and drops every entry of it (null does nothing).
    void Delete(QV::CDurevaDC* pDC);
    // Drops it without deleting it.
    void Forget(QV::CDurevaDC* pDC);
    // Deletes every context and empties the list.
    void DeleteAll();
    size_t GetCount() const { return m_contexts.size(); }

private:
    std::vector<QV::CDurevaDC*> m_contexts;
};

// ---- memory

// The percentage of memory in use (from /proc/meminfo), or -1 when it cannot be read.
int ReadMemoryLoadPercent();
// The status-bar warning when the load is above the threshold while the status bar shows
// its ready text; empty otherwise.
std::string LowMemoryWarning(int nLoadPercent, int nThresholdPercent, bool bStatusShowsReady);

// ---- idle

// What the idle steps reach of the rest of the program.
class CIdleServices {
public:
    virtual ~CIdleServices();
    // Step 1: the framework's own idle work; TRUE when it wants more.
    virtual BOOL FrameworkIdle(LONG lCount);
    // Step 3: the main frame's palette button and the active view's first page.
    virtual void UpdateMainFrame();
    virtual bool StatusShowsReadyText();
    virtual void SetStatusText(const std::string& text);
    // Step 5: runs one queued auto-save; TRUE when one ran.
    virtual BOOL RunQueuedAutoSave();
    virtual int GetLowMemoryThreshold();
    virtual int GetMemoryLoadPercent();
    // The device configuration file's path.
    virtual std::string GetDeviceConfigPath();
};

// One idle call: TRUE to be called again.
BOOL RunIdleSteps(LONG lCount, CIdleServices& services);

class CScoreViewPages;
// Step 3's part for the active score view: while it has no current page, an idle worker is
// waited for, and otherwise the view's whole score is engraved again (not while playing).
void SettleFirstPage(CScoreViewPages* pView, bool bPlaying);

// ---- texts

inline constexpr const char* kNoScoreOpenMessage =
    "Please first open a song file (.vqs or .mid) using the Open command in the File menu.  Or, "
    "use the Browse command in the File menu to search for and download a MIDI file from the "
    "Internet.";
inline constexpr const char* kErrorReportOnMessage =
    "Ctrl + F7 has turned on the Automated Send Error Report to Developer option.\n\nPLEASE "
    "NOTE: If you have recently encountered a program error, it is too late to send us an "
    "automated report for that error. In that case, please try to produce the error again.  If "
    "you can, this program will capture the error when it happens, and will then give you an "
    "opportunity to send the information via email to the Quillora developer.\n\nWe appreciate "
    "your assistance in helping us improve Quillora by sending us this automated program error "
    "data.";
inline constexpr const char* kErrorReportOffMessage =
    "Ctrl + F7 has turned off the Automated Send Error Report to Developer option.";
inline constexpr const char* kMusicFontFailedMessage =
    "Quillora's Sonorix font could not be correctly loaded";
