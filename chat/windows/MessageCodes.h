#pragma once
// The message text codes of the chat windows: "//" a slash, "/f" a face by id, "/s" a face by
// index, "/c" a picture, each code but "//" followed by its argument in [" and "].

#include "chat/windows/FaceList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace parlone {

enum SegmentKind { kSegmentEmpty = 0, kSegmentText = 1, kSegmentPictures = 2, kSegmentFaceIndex = 4 };

QString MakeMessageCode(int kind, const QString& text);  // kind 1 "//", 2 "/c", 3 "/f", 4 "/s"
QString FaceIdCode(int id);                               // "/f[\"%03d\"]"
int GetSegmentKind(const QString& part);
// The parts to send: the pictures first (when any), then the text with faces turned into their tips.
// Typed text arrives with its slashes doubled and is sent as typed; a "/f" code that names no face
// is sent as it stands.
QStringList SplitForSending(const QString& text, const FaceList& faces);
// A received text with face tips turned into "/f" codes; other bracketed words stay as they are.
QString TipsToFaceCodes(const QString& text, const FaceList& faces);

// One piece of a message as the windows show it: text as it stands, or a picture file (a face when
// its face numbers are set).
struct MessagePiece {
    QString text;
    QString picture;
    int faceId = -1;
    int faceIndex = -1;
};
// A coded text as the windows show it: "//" a slash, a face code the face it names, a picture code its
// file when `shown` takes the path; anything else is text as typed.
std::vector<MessagePiece> ReadCodedText(const QString& coded, const FaceList& faces,
                                        const std::function<bool(const QString& path)>& shown);

}  // namespace parlone
