#pragma once

#include <QString>

// Where the skin dialog opens: the program's own folder when skins lie beside
// it (a portable copy), else the skins installed with it under
// <prefix>/share/quillanvero/skins, found relative to <prefix>/bin so any
// install prefix works; the program's folder when neither holds skins.
QString skinFolderFor(const QString& programFolder);
