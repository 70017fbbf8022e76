// The program's file dialog for opening and saving songs: the file dialog with the
// default-folder box, the two MIDI save boxes and the transcription options button.
#pragma once

#include "platform/core/Types.h"

#include <QFileDialog>

#include <functional>
#include <string>

class QCheckBox;
class QPushButton;

class CCustomFileDialog : public QFileDialog {
public:
    // Filters in the system's form: label, pattern, ... each followed by a NUL.
    CCustomFileDialog(BOOL bOpenFileDialog, BOOL bDownloadDialog, const std::string& defaultExt,
                      const std::string& filter, const std::string& startFolder,
                      QWidget* parent = nullptr);

    // The next dialog's start folder (the recover command sets it); empty: none.
    static std::string s_nextStartFolder;
    // The transcription options dialog, modal over the file dialog; installed by the
    // dialogs' library. Without it the button is disabled.
    static std::function<void(QWidget* pParent)> s_transcriptionOptions;

    // The filters of the system's form as the dialog's name filters.
    static QStringList NameFilters(const std::string& filter);

    BOOL m_bDefaultFolder = FALSE; // 1704
    BOOL m_bQuantize = FALSE;      // 1844
    BOOL m_bWriteRepeats = FALSE;  // 1845
    BOOL m_bOpenDialog;
    BOOL m_bDownloadDialog;
    BOOL m_bRecoverMode = FALSE;

    QCheckBox* DefaultFolderBox() const { return m_pDefaultFolder; }
    QCheckBox* QuantizeBox() const { return m_pQuantize; }
    QCheckBox* RepeatsBox() const { return m_pRepeats; }
    QPushButton* TranscriptionOptionsButton() const { return m_pOptions; }

    // The folder changed: the default-folder box says whether it is the songs folder.
    void OnFolderChange(const std::string& folder);

    void done(int result) override;

private:
    void ReadBoxes();
    std::string m_strSongsFolder;
    std::string m_strCurrentFolder;
    QCheckBox* m_pDefaultFolder;
    QCheckBox* m_pQuantize;
    QCheckBox* m_pRepeats;
    QPushButton* m_pOptions;
};
