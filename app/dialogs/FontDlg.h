// The font dialogs: "Fonts" edits a part's font slots by type of text (and applies them to
// chosen parts), rescaling the sizes of its own of every other type in proportion when the
// default size changes; "Select Font" sets the font of one text object. Faces are the
// system's font families (fontconfig's).
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"

#include <string>
#include <vector>

class CPointSizeComboBox;
class CQLView;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace QV {
class CSong;
class CStaffArrangement;
} // namespace QV

// A type of text of "Fonts" and its font slot.
struct CFontType {
    const char* name;
    int nSlot;
};
inline constexpr int kFontTypeCount = 12;
const CFontType& GetFontType(int nIndex);
// The name of the type of text of a slot.
const char* GetFontTypeName(int nSlot);
// The sizes the size lists offer, in points, after "(default)".
inline constexpr int kFontListSizeCount = 22;
int GetFontListSize(int nIndex);
// Fills a size list: "(default)" (item data 0) and the sizes (data in tenths).
void FillFontSizeList(QComboBox* pBox);
// Fills a face list: "(default)" and every font family, each once.
void FillFontFaceList(QComboBox* pBox);

class CFontsDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 211,
        IDC_TYPES = 1308,
        IDC_FACE = 1131,
        IDC_DEFAULT_FACE = 1768,
        IDC_SIZE = 1132,
        IDC_DEFAULT_SIZE = 1769,
        IDC_BOLD = 1313,
        IDC_ITALIC = 1314,
        IDC_SCALE = 1639,
        IDC_PARTS = 1560,
        IDC_ALL_PARTS = 1561,
        IDC_SAVE_DEFAULT = 42942,
        IDC_RESTORE_DEFAULT = 42945
    };
    CFontsDlg(CQLView* pView, QV::CSong* pSong, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // A slot's own size after the default size went from its size at opening to the new
    // one (tenths of a point).
    static int RescaledSize(int nSizeAtOpening, int nDefaultAtOpening, int nNewDefault);

    // The events of the controls.
    void ShowType(int nIndex);
    void OnTypeChosen(int nIndex);
    void OnFaceChosen();
    void OnUseDefaultFace();
    void OnUseDefaultSize();
    void OnSizeChosen();
    void OnSizeTyped();
    BOOL CommitSize();
    void OnBold();
    void OnItalic();
    void OnSaveAsDefault();
    void OnRestoreDefault();

    const QV::CFontDescription& GetSlot(int nSlot) const { return m_fonts[nSlot]; }
    int GetShownType() const { return m_nType; }
    CPointSizeComboBox* SizeBox() const { return m_pSize; }
    QCheckBox* ScaleBox() const { return m_pScale; }
    QCheckBox* DefaultSizeBox() const { return m_pDefaultSize; }
    QComboBox* FaceBox() const { return m_pFace; }
    QListWidget* Parts() const { return m_pParts; }

private:
    int ShownSlot() const { return GetFontType(m_nType).nSlot; }
    std::vector<QV::CStaffArrangement*> ChosenParts() const;
    CQLView* m_pView;
    QV::CSong* m_pSong;
    QV::CStaffArrangement* m_pCurrentPart = nullptr;
    std::vector<QV::CStaffArrangement*> m_parts;
    QV::CFontDescription m_fonts[QV::CSongFontManager::kSlotCount];
    int m_sizesAtOpening[QV::CSongFontManager::kSlotCount] = {};
    bool m_edited[QV::CSongFontManager::kSlotCount] = {};
    int m_nType = 0;
    bool m_bLoading = false;
    QListWidget* m_pTypes;
    QComboBox* m_pFace;
    QCheckBox* m_pDefaultFace;
    CPointSizeComboBox* m_pSize;
    QCheckBox* m_pDefaultSize;
    QCheckBox* m_pBold;
    QCheckBox* m_pItalic;
    QCheckBox* m_pScale;
    QListWidget* m_pParts;
};

// "Font Size and Spacing": the default font size and the spacing of parts. The vertical
// spacings come and go in 1/16 of a quarter staff space and show in quarter staff spaces.
class CFontSizeAndSpacingDlg : public CDialogWithHelp {
public:
    enum { IDD = 473, IDC_SIZE = 1132, IDC_HORIZONTAL = 1483, IDC_MIN_VERTICAL = 1449,
           IDC_MAX_VERTICAL = 1450, IDC_SCALE = 1639, IDC_FONT_SETUP = 42941, IDC_SAVE = 1700,
           IDC_RESTORE = 1701, IDC_PARTS = 1560 };
    CFontSizeAndSpacingDlg(QV::CSong* pSong, int nHorizontal, int nMinVertical, int nMaxVertical,
                           int nMinVerticalMax, int nMaxVerticalMax, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnFontSetup();
    void OnSizeTyped();
    void OnSaveAsDefault();
    void OnRestoreDefault();

    // The answers: the size (0 for the default), the spacings in the caller's units, the
    // parts chosen (the current part when none is).
    int m_nSize = 0;
    int m_nHorizontal;
    int m_nMinVertical;
    int m_nMaxVertical;
    std::vector<QV::CStaffArrangement*> m_chosen;
    CPointSizeComboBox* SizeBox() const { return m_pSize; }
    QCheckBox* ScaleBox() const { return m_pScale; }

private:
    BOOL Collect();
    QV::CSong* m_pSong;
    int m_nMinVerticalMax;
    int m_nMaxVerticalMax;
    int m_nShownMin = 0;
    int m_nShownMax = 0;
    std::vector<QV::CStaffArrangement*> m_parts;
    CPointSizeComboBox* m_pSize;
    QCheckBox* m_pScale;
    QListWidget* m_pParts;
};

// "Select Font": the font of one text object of a type; the description is edited.
class CObjectFontDlg : public CDialogWithHelp {
public:
    enum { IDD = 1796, IDC_DEFAULT_BOLD = 1394, IDC_TYPE_FONT = 1642 };
    CObjectFontDlg(QV::CSongFontManager* pFonts, QV::CFontDescription& description,
                   QV::CStaffArrangement* pPart, int nSlot, const std::string& title,
                   QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The type's own font replaces the description.
    void OnUseTypeFont();
    // Whether the choice at OK is the type's own font.
    BOOL IsTypeFont() const { return m_bTypeFont; }
    CPointSizeComboBox* SizeBox() const { return m_pSize; }
    QCheckBox* BoldBox() const { return m_pBold; }

private:
    void Load();
    QV::CSongFontManager* m_pFonts;
    QV::CFontDescription& m_description;
    QV::CFontDescription m_typeFont;
    BOOL m_bTypeFont = FALSE;
    QComboBox* m_pFace;
    QCheckBox* m_pDefaultFace;
    CPointSizeComboBox* m_pSize;
    QCheckBox* m_pDefaultSize;
    QCheckBox* m_pDefaultBold;
    QCheckBox* m_pBold;
    QCheckBox* m_pItalic;
};
