/*
 * Builds small forms whose answers are left in public members for the caller to read after OK.
 * Each constructor lays out its widgets in code and tags the input controls with an ID. In the
 * channel, check box and number dialogs that ID is the link by which DoDataExchange moves data
 * between control and member. The device dialog works differently: it fills its combo boxes itself
 * and copies their text out only when saving. Hide and mute share one check box class, pan and
 * volume one number class, so their own constructors supply just IDs, texts and a starting value.
 */
#include "app/dialogs/AssignAllDlgs.h"

#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// OK, Cancel and Help under the body.
void AddButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    // Both slots are virtual in QDialog, so a subclass that overrides accept or reject gets its
    // own version called from these buttons.
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

// A sorted insertion into a combo box, byte-wise.
void AddSorted(QComboBox* pCombo, const std::string& text, const QVariant& data = QVariant()) {
    // Stops at the first item that is not less than the text, which needs the combo to be in order
    // already; that holds as long as its items come in through here. With "Bass" and "Piano"
    // present, "Drums" stops at 1 and lands between them. Comparing bytes puts capitals before
    // small letters, so "Zither" precedes "alto".
    int at = 0;
    while (at < pCombo->count() && pCombo->itemText(at).toStdString() < text)
        ++at;
    pCombo->insertItem(at, QString::fromStdString(text), data);
}

} // namespace

// ---- channel

CAssignChannelAllTracksDlg::CAssignChannelAllTracksDlg(QWidget* pParent)
    : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Assign Channel to All Staves"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pGroup = new QGroupBox(QStringLiteral("Channel Assignment Method"), this);
    auto* pRadios = new QVBoxLayout(pGroup);
    const char* kMethods[2] = {"Use automatic channel assignments during playback",
                               "Sequentially assign channel numbers to staves"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kMethods[i]), pGroup);
        // The IDs run on from IDC_METHOD, 1263 for automatic and 1264 for sequential, in the order
        // of the values of m_nMethod. IDC_KEEP_DRUMS is 1265, so a third method would collide with
        // it.
        SetControlId(pRadio, IDC_METHOD + i);
        pRadios->addWidget(pRadio);
    }
    pLayout->addWidget(pGroup);
    auto* pKeep =
        new QCheckBox(QStringLiteral("Leave General MIDI drum staves assignment to channel 10"), this);
    SetControlId(pKeep, IDC_KEEP_DRUMS);
    pLayout->addWidget(pKeep);
    AddButtons(this, pLayout);
}

void CAssignChannelAllTracksDlg::DoDataExchange(CDataExchange& dx) {
    // Just the first ID of the group is passed; m_nMethod holds the position in the group, so 1
    // means the button with ID 1264.
    dx.Radio(IDC_METHOD, m_nMethod);
    dx.Check(IDC_KEEP_DRUMS, m_bKeepDrums);
}

// ---- device

CDeviceAllTracksDlg::CDeviceAllTracksDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig) {
    setWindowTitle(QStringLiteral("Assign Device to All Staves"));
    auto* pLayout = new QVBoxLayout(this);
    m_pDevice = new QComboBox(this);
    // Editable, so a name that is not in the list can be typed; DoDataExchange takes the text and
    // not the item.
    m_pDevice->setEditable(true);
    SetControlId(m_pDevice, IDC_DEVICE);
    m_pBank = new QComboBox(this);
    m_pBank->setEditable(true);
    SetControlId(m_pBank, IDC_BANK);
    pLayout->addWidget(new QLabel(QStringLiteral("Select device to be assigned to all staves:"), this));
    pLayout->addWidget(m_pDevice);
    pLayout->addWidget(
        new QLabel(QStringLiteral("Select MIDI bank to be assigned to all staves:"), this));
    pLayout->addWidget(m_pBank);
    AddButtons(this, pLayout);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so resetting the
    // selection in OnInitDialog does not start a bank lookup.
    QObject::connect(m_pDevice, &QComboBox::activated, this, [this] { OnDeviceChosen(); });
}

BOOL CDeviceAllTracksDlg::OnInitDialog() {
    if (m_pConfig != nullptr && m_pConfig->GetConnections() != nullptr) {
        for (const QV::CMidiDeviceConnection* pConnection : *m_pConfig->GetConnections()) {
            // The walk goes over connections, and two of them may lead to devices of the same
            // name. The name is listed once, with the device pointer of the first such connection
            // as its item data.
            if (pConnection->m_pDevice != nullptr &&
                m_pDevice->findText(QString::fromStdString(pConnection->m_pDevice->m_strName)) < 0)
                AddSorted(m_pDevice, pConnection->m_pDevice->m_strName,
                          QVariant::fromValue<void*>(pConnection->m_pDevice));
        }
    }
    // Qt makes the first item put into an empty combo box current, so the selection is taken back
    // here and the dialog opens with no device picked.
    m_pDevice->setCurrentIndex(-1);
    return CDialogWithHelp::OnInitDialog();
}

void CDeviceAllTracksDlg::OnDeviceChosen() {
    // Cleared before the early return, so a device without banks does not keep showing those of
    // the previous one.
    m_pBank->clear();
    // The item data went in as a void pointer to a CMidiDevice and must be cast back to that same
    // type. With no current item the variant is empty and yields null.
    auto* pDevice = static_cast<QV::CMidiDevice*>(m_pDevice->currentData().value<void*>());
    if (pDevice == nullptr || pDevice->GetBanks() == nullptr)
        return;
    for (const QV::CMidiBank* pBank : *pDevice->GetBanks())
        AddSorted(m_pBank, pBank->m_strName);
    m_pBank->setCurrentIndex(m_pBank->count() > 0 ? 0 : -1);
}

void CDeviceAllTracksDlg::DoDataExchange(CDataExchange& dx) {
    // Data flows one way here: text set in m_strDevice or m_strBank before the dialog runs is not
    // shown in the combo boxes.
    if (!dx.m_bSaveAndValidate)
        return;
    m_strDevice = m_pDevice->currentText().toStdString();
    m_strBank = m_pBank->currentText().toStdString();
}

// ---- hide and mute

CAssignFlagAllTracksDlg::CAssignFlagAllTracksDlg(UINT nId, const char* pszTitle, int nCheckId,
                                                 const char* pszCheck, QWidget* pParent)
    : CDialogWithHelp(nId, pParent), m_nCheckId(nCheckId) {
    setWindowTitle(QString::fromLatin1(pszTitle));
    auto* pLayout = new QVBoxLayout(this);
    auto* pCheck = new QCheckBox(QString::fromLatin1(pszCheck), this);
    SetControlId(pCheck, nCheckId);
    pLayout->addWidget(pCheck);
    AddButtons(this, pLayout);
}

void CAssignFlagAllTracksDlg::DoDataExchange(CDataExchange& dx) {
    // Uses the ID remembered by the constructor, which is how one exchange serves both the hide
    // and the mute box.
    dx.Check(m_nCheckId, m_bValue);
}

CAssignHideAllTracksDlg::CAssignHideAllTracksDlg(QWidget* pParent)
    : CAssignFlagAllTracksDlg(IDD, "Assign Hide / No Hide to All Staves", IDC_HIDE,
                              "Hide all staves", pParent) {}

CAssignMuteAllTracksDlg::CAssignMuteAllTracksDlg(QWidget* pParent)
    : CAssignFlagAllTracksDlg(IDD, "Assign Mute/ No Mute to All Staves", IDC_MUTE,
                              "Mute all staves", pParent) {}

// ---- pan and volume

CAssignValueAllTracksDlg::CAssignValueAllTracksDlg(UINT nId, const char* pszTitle, int nEditId,
                                                   const char* pszLabel, int nDefault,
                                                   QWidget* pParent)
    : CDialogWithHelp(nId, pParent), m_nValue(nDefault), m_nEditId(nEditId) {
    setWindowTitle(QString::fromLatin1(pszTitle));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    auto* pEdit = new QLineEdit(this);
    SetControlId(pEdit, nEditId);
    pForm->addRow(new QLabel(QString::fromLatin1(pszLabel), this), pEdit);
    pLayout->addLayout(pForm);
    AddButtons(this, pLayout);
}

void CAssignValueAllTracksDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(m_nEditId, m_nValue);
    // Must follow the Text call, since it checks the number that call has just read; 0 and 127
    // themselves are within the range.
    dx.MinMaxInt(m_nValue, 0, 127);
}

// Starts at 64, the middle of 0 to 127 rounded up, while the volume dialog below starts at the top
// of the range.
CAssignPanAllTracksDlg::CAssignPanAllTracksDlg(QWidget* pParent)
    : CAssignValueAllTracksDlg(IDD, "Assign Pan to All Staves", IDC_PAN,
                               "Pan (0 = left, 127 = right):", 64, pParent) {}

CAssignVolumeAllTracksDlg::CAssignVolumeAllTracksDlg(QWidget* pParent)
    : CAssignValueAllTracksDlg(IDD, "Assign Volume Level to All Staves", IDC_VOLUME,
                               "Volume Level:", 127, pParent) {}
