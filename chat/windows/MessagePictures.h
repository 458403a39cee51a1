#pragma once
// Where the pictures a received message shows may come from: the faces beside the library (unpacked
// once from its face archive) and the picture cache, into which received pictures are downloaded.

#include "chat/windows/FaceList.h"

#include <QString>

namespace parlone {

struct MessagePictures {
    FaceList faces;
    QString faceFolder;
    QString pictureCache;

    // A file inside the face folder or the picture cache, links resolved.
    bool Allows(const QString& path) const;
};

// Unpacks the faces when they are not there yet, reads their configuration and makes the picture cache.
MessagePictures LoadMessagePictures();

}  // namespace parlone
