/*
 * Finds the skin dialog's start folder by checking, in turn, the program folder and an installed
 * skins folder for .skn files.
 */
#include "app/main_window/skin_folder.h"

#include <QDir>
#include <QStringList>

namespace {

bool holdsSkins(const QDir& folder) {
    return !folder.entryList({QStringLiteral("*.skn"), QStringLiteral("*.SKN")}, QDir::Files)
                .isEmpty();
}

}  // namespace

QString skinFolderFor(const QString& programFolder) {
    const QDir program(programFolder);
    if (holdsSkins(program)) {
        return programFolder;
    }
    const QDir installed(program.filePath(QStringLiteral("../share/quillanvero/skins")));
    if (holdsSkins(installed)) {
        // canonicalPath resolves the ../ step into an absolute path.
        return installed.canonicalPath();
    }
    return programFolder;
}
