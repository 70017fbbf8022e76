#include "app/shell/documents/CustomFileDialog.h"

#include "app/shell/program/TunewrightApp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

std::string CCustomFileDialog::s_nextStartFolder;
std::function<void(QWidget*)> CCustomFileDialog::s_transcriptionOptions;

QStringList CCustomFileDialog::NameFilters(const std::string& filter) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < filter.size()) {
        std::size_t end = filter.find('\0', start);
        if (end == std::string::npos)
            end = filter.size();
        items.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    QStringList filters;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        // "Label (*.a)" and "*.a;*.b": Qt takes the patterns from the parentheses, so
        // they are written there, blank-separated; "*.*" means every file.
        QString patterns = QString::fromStdString(items[i + 1]).replace(';', ' ');
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        QString label = QString::fromStdString(items[i]);
        int paren = label.indexOf('(');
        if (paren > 0)
            label = label.left(paren).trimmed();
        filters << label + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return filters;
}

CCustomFileDialog::CCustomFileDialog(BOOL bOpenFileDialog, BOOL bDownloadDialog,
                                     const std::string& defaultExt, const std::string& filter,
                                     const std::string& startFolder, QWidget* parent)
    : QFileDialog(parent), m_bOpenDialog(bOpenFileDialog), m_bDownloadDialog(bDownloadDialog) {
    // The boxes go into the dialog's own layout, so the dialog is the program's, not the
    // desktop's.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!defaultExt.empty())
        setDefaultSuffix(
            QString::fromStdString(defaultExt).remove(0, defaultExt[0] == '.' ? 1 : 0));
    setNameFilters(NameFilters(filter));

    CTunewrightApp* app = GetTheApp();
    if (app != nullptr)
        app->GetSongsFolder(m_strSongsFolder);
    std::string folder;
    if (!s_nextStartFolder.empty()) {
        folder = s_nextStartFolder;
        std::string recover;
        if (app != nullptr)
            app->GetRecoverFolder(recover);
        m_bRecoverMode = !recover.empty() && folder == recover;
    } else if (!startFolder.empty()) {
        folder = startFolder;
    } else if (app != nullptr && app->m_bFirstFileDialogUsesSongsFolder) {
        app->m_bFirstFileDialogUsesSongsFolder = FALSE;
        folder = m_strSongsFolder;
        // The songs folder is made the first time it is needed, so that the dialog opens
        // there and not in the system's choice.
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error))
            std::filesystem::create_directories(folder, error);
    }
    if (!folder.empty())
        setDirectory(QString::fromStdString(folder));

    m_pDefaultFolder = new QCheckBox(QStringLiteral("Set directory as default"), this);
    m_pDefaultFolder->setObjectName(QStringLiteral("1704"));
    m_pQuantize = new QCheckBox(
        QStringLiteral("Quantize the note locations and durations as durevad, if saving MIDI file"),
        this);
    m_pQuantize->setObjectName(QStringLiteral("1844"));
    m_pRepeats = new QCheckBox(
        QStringLiteral("Write out repeats and separate lyric verses in saved MIDI file"), this);
    m_pRepeats->setObjectName(QStringLiteral("1845"));
    m_pOptions = new QPushButton(QStringLiteral("Transcription Options"), this);
    m_pOptions->setObjectName(QStringLiteral("1415"));

    auto* extra = new QWidget(this);
    auto* column = new QVBoxLayout(extra);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pDefaultFolder);
    row->addStretch(1);
    row->addWidget(m_pOptions);
    column->addLayout(row);
    column->addWidget(m_pQuantize);
    column->addWidget(m_pRepeats);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Shown only when saving; the options only when opening outside recover mode (or for
    // a download); the default-folder box not in recover mode.
    bool saving = !m_bOpenDialog && !m_bDownloadDialog && !m_bRecoverMode;
    m_pQuantize->setVisible(saving);
    m_pRepeats->setVisible(saving);
    m_pOptions->setVisible(m_bDownloadDialog || (m_bOpenDialog && !m_bRecoverMode));
    m_pDefaultFolder->setVisible(!m_bRecoverMode);

    connect(this, &QFileDialog::directoryEntered, this,
            [this](const QString& dir) { OnFolderChange(dir.toStdString()); });
    connect(m_pDefaultFolder, &QCheckBox::clicked, this, [this] {
        ReadBoxes();
        if (m_bDefaultFolder) {
            if (CTunewrightApp* a = GetTheApp()) {
                // A folder that cannot be stored is not reported.
                a->WriteSongsFolder(m_strCurrentFolder);
                m_strSongsFolder = m_strCurrentFolder;
            }
        }
    });
    connect(m_pQuantize, &QCheckBox::clicked, this, [this] { ReadBoxes(); });
    connect(m_pRepeats, &QCheckBox::clicked, this, [this] { ReadBoxes(); });
    // The options set there are the defaults with which the file opened is transcribed.
    m_pOptions->setEnabled(static_cast<bool>(s_transcriptionOptions));
    connect(m_pOptions, &QPushButton::clicked, this, [this] {
        if (s_transcriptionOptions)
            s_transcriptionOptions(this);
    });
    OnFolderChange(directory().absolutePath().toStdString());
}

void CCustomFileDialog::OnFolderChange(const std::string& folder) {
    m_strCurrentFolder = folder;
    // Exact comparison: the same folder in another case is another folder here.
    m_pDefaultFolder->setChecked(!m_strSongsFolder.empty() && folder == m_strSongsFolder);
    ReadBoxes();
}

void CCustomFileDialog::ReadBoxes() {
    m_bDefaultFolder = m_pDefaultFolder->isChecked();
    m_bQuantize = m_pQuantize->isChecked();
    m_bWriteRepeats = m_pRepeats->isChecked();
}

void CCustomFileDialog::done(int result) {
    s_nextStartFolder.clear();
    ReadBoxes();
    QFileDialog::done(result);
}
