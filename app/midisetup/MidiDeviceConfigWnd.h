// The MIDI device configuration window: the graphical editor of the user's MIDI setup. It
// shows the current configuration's diagram (its ports, the devices connected to them with
// their playback channels, and the unassigned devices) as the configuration model lays it
// out, and adds zoom, scrolling, selection, the channel buttons, the keyboard and the
// commands that change configurations, ports and devices. One window exists at a time.
#pragma once

#include "app/shell/services/MidiNoteIndicator.h"

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCloseEvent;
class CDC;
class CWnd;
class QAction;
class QMenu;

namespace QV {
class CDrawMidiConfigNode;
class CMidiConfigNode;
class CMidiDevice;
class CMidiDeviceConfig;
class CMidiDeviceConfigManager;
class CMidiDeviceConnection;
class CWindowsMidiPort;
} // namespace QV

// The commands of the window's menus.
enum : unsigned {
    ID_CONFIG_SELECT = 33008,
    ID_CONFIG_AUTO_SELECT = 42713,
    ID_CONFIG_INITIALIZE = 42037,
    ID_CONFIG_NEW = 32964,
    ID_CONFIG_CLONE = 33010,
    ID_CONFIG_RENAME = 32967,
    ID_CONFIG_DELETE = 32968,
    ID_CONFIG_REPORT = 42953,
    ID_CONFIG_BACKUP = 42954,
    ID_CONFIG_RESTORE = 42955,
    ID_CONFIG_EXIT = 32969,
    ID_PORT_SELECT = 43708,
    ID_PORT_PROPERTIES = 33016,
    ID_PORT_CONNECT = 35354,
    ID_PORT_ADD = 33006,
    ID_DEVICE_NEW = 32973,
    ID_DEVICE_IMPORT = 33017,
    ID_DEVICE_CLONE = 35355,
    ID_DEVICE_EXPORT = 33018,
    ID_DEVICE_REMOVE = 32974,
    ID_DEVICE_PROPERTIES = 33007,
    ID_DEVICE_DEFAULT = 33884,
    ID_DEVICE_CONNECT = 35353,
    ID_DEVICE_DISCONNECT = 42036,
    ID_DEVICE_UP = 32975,
    ID_DEVICE_DOWN = 32976,
    ID_DEVICE_TEST = 35356,
    ID_CONFIG_ZOOM_IN = 33012,
    ID_CONFIG_ZOOM_OUT = 33013,
    ID_CONFIG_SCALE_TO_FIT = 33003,
};

class CMidiDeviceConfigView;

// The dialogs that edit a device are built above this library, on the program's grids; the
// program installs them. Device properties: true on OK.
struct CDeviceDialogHooks {
    std::function<bool(QV::CMidiDeviceConfig* pConfig, QV::CMidiDevice* pDevice, QWidget* pParent)>
        properties;
    // Import (or export) of a device description, from choosing the file to the end.
    std::function<void(bool bImport, CMidiDeviceConfigView* pView)> description;
};
CDeviceDialogHooks& GetDeviceDialogHooks();

class CMidiDeviceConfigView : public QAbstractScrollArea, public CMidiNoteOnOffIndicatorWnd {
public:
    static constexpr const char* kNoConfiguration = "Use Config menu command Select or New";
    static constexpr const char* kInitializeQuestion =
        "This command completely re-initializes the current MIDI device configuration by "
        "detecting Windows MIDI ports on your system.  This command replaces any custom changes "
        "you may have made to the current configuration.  Do you wish to continue?";
    static constexpr const char* kNameTaken =
        "The new configuration cannot be added because another configuration has the same name.";
    static constexpr const char* kDeleteQuestion =
        "Are you sure that you want to delete the currently viewed MIDI device configuration?";
    static constexpr const char* kReportCopied =
        "The MIDI Device Configuration Report has been copied to the clipboard. You can view it "
        "by opening a new text file in your favorite text editor (such as NotePad) and using the "
        "Paste command in the Edit menu of the text editor.";
    static constexpr const char* kReplaceFile = "Do you wish to replace file %s";
    static constexpr const char* kCannotRestore = "Cannot restore MIDI device configurations";
    static constexpr const char* kInternalDevice =
        "Internal MIDI devices can be renamed but not deleted. Delete the corresponding internal "
        "MIDI port if you wish to remove this internal device from the MIDI device configuration.";
    static constexpr const char* kDefaultDevice =
        "This is currently the default output device.  Before removing this device, please first "
        "select another device and apply to it the Set As Default Playback Device command in the "
        "the Device menu.";
    static constexpr const char* kUsedElsewhere =
        "This device is used in at least one other configuration. Do you wish to delete this "
        "device (and its bank, patch, and drum note names) in this configuration as well as in "
        "all other configurations?";
    static constexpr const char* kDeleteDevice =
        "Are you sure you wish to delete this device, and all of its bank, patch, and drum note names?";
    static constexpr const char* kAssignToStaves =
        "Do you wish to assign the new default MIDI output device (%s)\nto all of the staves of "
        "the currently viewed song?\n";
    static constexpr const char* kCloneWhich = "Select an external device to clone.";
    static constexpr const char* kTestWhich = "Select a device to test playback.";
    static constexpr const char* kTestNotConnected =
        "The selected device cannot be tested for playback because it is not connected to a port.";

    explicit CMidiDeviceConfigView(QWidget* pParent = nullptr);
    ~CMidiDeviceConfigView() override;

    QV::CMidiDeviceConfig* GetConfig() const { return m_pConfig; }
    QV::CMidiConfigNode* GetSelected() const { return m_pSelected; }
    int GetZoom() const { return m_nZoom; }
    // The selected connection's device, or null.
    QV::CMidiDevice* GetSelectedDevice() const;
    QV::CWindowsMidiPort* GetSelectedPort() const;
    const std::vector<QV::CDrawMidiConfigNode*>& GetNodes() const { return m_nodes; }

    // Shows the manager's current configuration with nothing selected.
    void ShowCurrentConfiguration();
    void Select(QV::CMidiConfigNode* pNode);
    // Lays the diagram out again, repaints, tells the note indicators and takes the focus.
    void Refresh();
    // Draws the diagram (or the hint without a configuration) on a context set up as the
    // window's.
    void Draw(CDC& dc);

    void ZoomIn();
    void ZoomOut();
    void ScaleToFit();

    // The commands (see the menus); the enabled test of each.
    void RunCommand(unsigned nID);
    bool IsCommandEnabled(unsigned nID) const;
    bool IsCommandChecked(unsigned nID) const;
    // Backup and restore with the file already chosen.
    bool BackUpTo(const std::string& path);
    bool RestoreFrom(const std::string& path);
    // The report as the clipboard gets it.
    std::string ReportText() const;

    // The mix-in.
    void OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int nChannel,
                    int nVelocity) override;
    void* GetIndicatorWindow() override;
    void OnPlaybackStopped() override;
    void OnDeviceConfigurationChanged(QV::CMidiDeviceConfig* pConfig) override;

    // Chooses files for backup and restore; the standard form asks with file dialogs. Empty:
    // cancelled.
    std::function<std::string(bool bSave, const std::string& proposed)> m_chooseFile;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    void PrepareDC(CDC& dc) const;
    // Lays out without drawing (the size and the nodes).
    void LayOut();
    void UpdateScrollBars();
    POINT ToLogical(const QPoint& pt) const;
    void HitAndSelect(const QPoint& pt);
    void SweepChannel(const QPoint& pt);

    void OnInitializeConfiguration(bool bAsk);
    void OnNewConfiguration();
    void OnCloneConfiguration();
    void OnRenameConfiguration();
    void OnDeleteConfiguration();
    void OnReport();
    void OnBackUp();
    void OnRestore();
    void OnSelectPorts();
    void OnPortProperties();
    void OnConnect();
    void OnCloneDevice();
    void OnRemoveDevice();
    void OnSetDefaultDevice();
    void OnDisconnect();
    void OnMoveDevice(bool bUp);
    void OnTest();
    void OnDeviceProperties();
    void OnNewDevice();
    void OnDeviceDescription(bool bImport);

    QV::CMidiDeviceConfigManager* m_pManager = nullptr;
    QV::CMidiDeviceConfig* m_pConfig = nullptr;
    QV::CMidiConfigNode* m_pSelected = nullptr;
    int m_nZoom = 1000;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nDiagramWidth = 0;
    int m_nDiagramHeight = 0;
    int m_channelsAtPress[16] = {};
    bool m_bDragging = false;
    bool m_bZoomKeyHeld = false;
    bool m_bUpdatingScrollBars = false;
    int m_nWheel = 0;
    std::vector<QV::CDrawMidiConfigNode*> m_nodes;
    QPointer<QWidget> m_pTestView;
    std::unique_ptr<CWnd> m_pMailbox;
};

class CMidiDeviceConfigFrameWnd : public QMainWindow {
public:
    explicit CMidiDeviceConfigFrameWnd(QWidget* pParent = nullptr);
    ~CMidiDeviceConfigFrameWnd() override;

    CMidiDeviceConfigView* GetView() const { return m_pView; }
    // The one window open, or null.
    static CMidiDeviceConfigFrameWnd* GetOpen();
    // Opens the window over the main frame (or brings it forward), unless playback runs.
    static void Open();

protected:
    // The placement is kept under "MidiConfigWindowPos" for the next opening.
    void closeEvent(QCloseEvent* event) override;

private:
    QMenu* AddMenu(const char* title, std::initializer_list<std::pair<unsigned, const char*>> items);

    CMidiDeviceConfigView* m_pView;
};

// Every window below the main frame hears that the device configuration changed
// (WM_MIDI_CONFIG_CHANGED); the score view passes it on to an open staff setup dialog.
void SendMidiConfigChangedBelowFrame();
