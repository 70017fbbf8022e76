// The root of the device configuration model and the object the configuration file holds:
// every port, device and configuration, the current configuration, and the choice of a
// configuration at start-up from the ports present. Every change marks it modified; the
// idle pass saves it while the mark is set.
//
// The file ("MidiDev.cfg", backups "MidiDevBackup.cfg") is one archive holding the manager.
// It is written to "<name>.tmp" and renamed over the old file; the modified mark is
// cleared only when that succeeded. A file that cannot be read (damaged, or written by a
// newer program) at start-up is moved aside to "<name>.bad" before a fresh manager takes
// its place; a backup that cannot be restored is left alone.
#pragma once

#include "engine/midi/config/Config.h"
#include "engine/midi/config/Port.h"

#include <string>

namespace QV {

class CMidiDeviceConfigManager : public CMidiConfigNode {
    DECLARE_SERIAL(CMidiDeviceConfigManager)
public:
    static constexpr const char* kNewlyDetectedName = "Newly Detected Configuration";
    static constexpr const char* kTemporaryName = "Temporary Configuration";

    CMidiDeviceConfigManager();
    ~CMidiDeviceConfigManager() override;

    void Serialize(CArchive& ar) override;
    void Report(DWORD_PTR context, ReportLineCallback pCallback) const;

    CMidiDeviceConfigManager* GetConfigManager() const override {
        return const_cast<CMidiDeviceConfigManager*>(this);
    }
    void Deselect(BOOL bClearRect) override;

    void Init(BOOL bCreateLists);
    // Reads the file, or makes a fresh manager; then detects the ports.
    static CMidiDeviceConfigManager* LoadOrCreate(const std::string& path, BOOL bIncludeInputs);
    // The manager the file holds, or null (also when the file cannot be read; such a file
    // is moved aside, see above).
    static CMidiDeviceConfigManager* LoadFromFile(const std::string& path);
    // The manager the file holds, or null; the file is left as it is (a backup the user
    // chose). pReason, when given, gets why a file that opened could not be read.
    static CMidiDeviceConfigManager* ReadFromFile(const std::string& path,
                                                  std::string* pReason = nullptr);
    // True when the file was written; on failure the modified mark stays and the user is
    // told once.
    bool SaveToFile(const std::string& path);
    void TakeOver(CMidiDeviceConfigManager* pOther);
    void DetectPorts(BOOL bIncludeInputs);
    CMidiDeviceConfig* AddConfiguration(const std::string& name, BOOL bIncludeInputs,
                                        BOOL bMakeCurrent);
    CMidiDeviceConfig* ChooseConfiguration(CMidiDeviceConfig* pDetected,
                                           CMidiDeviceConfig* pCurrent, BOOL bCreate);
    void SetCurrentConfig(CMidiDeviceConfig* pConfig);
    CMidiDeviceConfig* GetCurrentConfig() const { return m_pCurrentConfig; }
    void SetAutoSelect(BOOL b);
    CMidiDeviceConfig* FindConfigByName(const std::string& name) const;
    CMidiDevice* FindDeviceByName(const std::string& name) const;
    CMidiDevice* FindDeviceOfPort(const CWindowsMidiPort* pPort) const;
    BOOL IsDeviceUsedElsewhere(const CMidiDevice* pDevice, const CMidiDeviceConfig* pConfig) const;
    void AddPortToAllConfigs(CWindowsMidiPort* pPort, BOOL bConnectInternal);
    void RemovePort(CWindowsMidiPort* pPort);

    // The controller row of a controller number, or -1.
    int GetControllerRow(int nController) const;
    int GetControllerCount() const { return m_nControllerCount; }

    BOOL m_bModified = TRUE;
    BOOL m_bSuspended = FALSE;
    CListWindowsMidiPort* m_pPorts = nullptr;
    CListMidiDevice* m_pDevices = nullptr;
    CListMidiDeviceConfig* m_pConfigs = nullptr;
    CMidiDeviceConfig* m_pCurrentConfig = nullptr;
    BOOL m_bAutoSelect = TRUE;
    int m_nControllerRows[128] = {};
    int m_nControllerCount = 0;

private:
    // After reading: whether the lists form one tree holding every object the file made.
    bool IsWholeLoadedTree(const CArchive& ar);

    bool m_bSaveFailureShown = false;
};

} // namespace QV
