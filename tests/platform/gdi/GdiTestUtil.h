// Helpers of the drawing-layer tests: the program's music font loaded privately, and
// the ink of an image.
#pragma once

#include "platform/gdi/FontFace.h"
#include "tests/common/BuildFolders.h"

#include <QImage>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gditest {

inline std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

inline std::string MusicFontPath() {
    return std::string(QUILLORA_RES_DIR) + "/Sonorix.ttf";
}

// Loads the music font for this process once; answers its handle.
inline int LoadMusicFont() {
    static const int handle = gdi::AddPrivateFont(ReadFile(MusicFontPath()));
    return handle;
}

// The smallest rectangle holding every pixel that is not white; empty when none.
inline RECT InkBox(const QImage& image) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
                if (!any) {
                    box = RECT{x, y, x + 1, y + 1};
                    any = true;
                } else {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
    }
    return box;
}

inline QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

inline bool IsInk(const QImage& image, int x, int y) {
    return (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
}

} // namespace gditest
