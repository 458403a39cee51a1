/*
 * Prepares the folders message pictures come from and decides whether a given path lies in one of
 * them. LoadMessagePictures has to run first: with empty folder names Allows refuses everything.
 */
#include "chat/windows/MessagePictures.h"

#include "chat/ChatSettings.h"
#include "chat/ChatUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace parlone {

bool MessagePictures::Allows(const QString& path) const
{
    // Empty for a file that does not exist, so a picture must already be on disk to be allowed.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString& root : {pictureCache, faceFolder}) {
        const QString folder = QFileInfo(root).canonicalFilePath();
        // The added slash keeps a sibling such as Face2 from matching Face, and an empty folder is
        // skipped because "/" alone would match absolute paths.
        if (!folder.isEmpty() && canonical.startsWith(folder + '/'))
            return true;
    }
    return false;
}

MessagePictures LoadMessagePictures()
{
    MessagePictures pictures;
    const QString resources = GetLibraryDirectory();
    pictures.faceFolder = resources + QStringLiteral("Face");
    if (!QFileInfo(pictures.faceFolder).isDir()) {
        // Unpacked aside and renamed into place, so that another process never sees half of it.
        const QString unpacking = pictures.faceFolder + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
        CreateDirectoryTree(unpacking);
        UnzipToFolder(resources + QStringLiteral("face.zip"), unpacking);
        // The rename can fail because another process put its folder there first; this copy is
        // then dropped.
        if (!QDir().rename(unpacking, pictures.faceFolder))
            QDir(unpacking).removeRecursively();
    }
    ParseFaceConfig(pictures.faceFolder + QStringLiteral("/FaceConfig.xml"), resources, pictures.faces);
    pictures.pictureCache = QString::fromStdString(GetAppDataFolder()) + QStringLiteral("/PicCache");
    CreateDirectoryTree(pictures.pictureCache);
    return pictures;
}

}  // namespace parlone
