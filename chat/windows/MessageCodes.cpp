#include "chat/windows/MessageCodes.h"

#include "chat/ChatUtils.h"

namespace parlone {

QString MakeMessageCode(int kind, const QString& text)
{
    static const char* const markers[] = {"", "//", "/c", "/f", "/s"};
    if (kind < 1 || kind > 4)
        return text;
    return QString::fromLatin1(markers[kind]) + QStringLiteral("[\"") + text + QStringLiteral("\"]");
}

QString FaceIdCode(int id)
{
    return QString::asprintf("/f[\"%03d\"]", id);
}

int GetSegmentKind(const QString& part)
{
    if (part.isEmpty())
        return kSegmentEmpty;
    if (!part.startsWith('/') || part.startsWith(QStringLiteral("//")) || part.startsWith(QStringLiteral("/f")))
        return kSegmentText;
    if (part.startsWith(QStringLiteral("/s")))
        return kSegmentFaceIndex;
    if (part.startsWith(QStringLiteral("/c")))
        return kSegmentPictures;
    return kSegmentText;
}

QStringList SplitForSending(QString text, const FaceList& faces)
{
    QStringList parts;
    QString pictures;
    for (;;) {
        const int start = text.indexOf(QStringLiteral("/c"));
        const int end = start < 0 ? -1 : text.indexOf(']', start);
        if (start < 0 || end < 0)
            break;
        pictures += text.mid(start, end - start + 1);
        text.remove(start, end - start + 1);
    }
    if (!pictures.isEmpty())
        parts << pictures;
    QString plain;
    for (;;) {
        const int start = text.indexOf(QStringLiteral("/f"));
        const int end = start < 0 ? -1 : text.indexOf(']', start);
        if (start < 0 || end < 0)
            break;
        const QString argument = GetCodeArgument(text.mid(start, end - start + 1));
        const FaceItem* face = IsAllDigits(argument) && !argument.isEmpty() ? faces.ByIndex(argument.toInt()) : nullptr;
        // A code that names no face goes as typed rather than being dropped.
        plain += text.left(start) + (face ? face->tip : text.mid(start, end - start + 1));
        text = text.mid(end + 1);
    }
    parts << plain + text;
    return parts;
}

QString TipsToFaceCodes(const QString& text, const FaceList& faces)
{
    QString result;
    QString rest = text;
    for (;;) {
        const int open = rest.indexOf('[');
        const int close = open < 0 ? -1 : rest.indexOf(']', open);
        if (open < 0 || close < 0)
            break;
        const FaceItem* face = faces.ByTip(rest.mid(open, close - open + 1));
        // Any other bracketed word is shown as it stands.
        result += rest.left(open) + (face ? QStringLiteral("/f[\"%1\"]").arg(face->index) : rest.mid(open, close - open + 1));
        rest = rest.mid(close + 1);
    }
    return result + rest;
}

}  // namespace parlone
