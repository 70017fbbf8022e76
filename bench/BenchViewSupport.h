// What the view benchmarks share: the offscreen application, kept to the end of the process
// (Qt's devices must outlive the exit handlers), and a document that shows a song.
#pragma once

#include "app/shell/documents/SongViewSource.h"
#include "platform/ui/Document.h"

#include <QApplication>

#include <cstdlib>

inline QApplication& BenchApp(const char* pszName) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(pszName), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class CBenchDoc : public CDocument, public CSongViewSource {
public:
    explicit CBenchDoc(QV::CSong* pSong) : m_pSong(pSong) { m_bAutoDelete = FALSE; }
    QV::CSong* GetViewSong() override { return m_pSong; }
    QV::CSong* m_pSong;
};
