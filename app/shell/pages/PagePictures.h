// The pictures of the built-in pages and the start page, drawn when the program has no
// picture file of that name: a return arrow, the guide, the forum, the knowledge base, mail,
// MIDI files on the web, the web site, the update, new and open files, help, the check
// marks of the browser choice, and the program's logo.
#pragma once

#include <QImage>
#include <QString>

// The picture of the page image name ("Forum.gif"): 48 by 48 pixels, the logo 200 by 96. A
// name without a picture of its own gets a tile with its initial.
QImage DrawPagePicture(const QString& name);
