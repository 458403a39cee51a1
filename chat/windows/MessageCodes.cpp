/*
 * Translates between the coded text the windows edit and show and the text that is sent. Outgoing
 * text goes through SplitForSending, which pulls the pictures out and turns face codes into tips;
 * for received text TipsToFaceCodes turns tips into codes, and ReadCodedText cuts coded text into
 * pieces of text and pictures. The three scan from left to right, and what they cannot resolve
 * stays in the text.
 */
#include "chat/windows/MessageCodes.h"

#include "chat/ChatUtils.h"

namespace parlone {

QString MakeMessageCode(int kind, const QString& text)
{
    static const char* const markers[] = {"", "//", "/c", "/f", "/s"};
    // Kind 2 with "a.png" gives /c["a.png"]. Other kinds would pick the empty marker or index
    // outside the array, so the text comes back bare.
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
    // Only the start of the part counts, so one that begins with a picture code is a picture part
    // whatever follows.
    if (!part.startsWith('/') || part.startsWith(QStringLiteral("//")) || part.startsWith(QStringLiteral("/f")))
        return kSegmentText;
    if (part.startsWith(QStringLiteral("/s")))
        return kSegmentFaceIndex;
    if (part.startsWith(QStringLiteral("/c")))
        return kSegmentPictures;
    return kSegmentText;
}

QStringList SplitForSending(const QString& text, const FaceList& faces)
{
    // Read left to right so that a typed slash, which the window doubled, is never the start of a code:
    // only the codes the window itself wrote become pictures and faces.
    QString pictures;
    QString plain;
    for (int i = 0; i < text.size();) {
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        const int end = text[i] == '/' && (next == 'c' || next == 'f') ? CodeEnd(text, i) : -1;
        // Both slashes are consumed together; otherwise the second one of "//c" could start a
        // picture code.
        if (text[i] == '/' && next == '/') {
            plain += QStringLiteral("//");
            i += 2;
            continue;
        }
        if (end < 0) {
            plain += text[i++];
            continue;
        }
        const QString code = text.mid(i, end - i);
        i = end;
        if (next == 'c') {
            pictures += code;
            continue;
        }
        const QString argument = GetCodeArgument(code);
        const FaceItem* face = IsAllDigits(argument) && !argument.isEmpty() ? faces.ByIndex(argument.toInt()) : nullptr;
        // A code that names no face goes as typed rather than being dropped.
        plain += face ? face->tip : code;
    }
    QStringList parts;
    if (!pictures.isEmpty())
        parts << pictures;
    // Added even when empty, so the result has at least one part and the text is the last.
    parts << plain;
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
        // The brackets are part of the lookup key, so a tip matches only if the configuration
        // holds it with them.
        const FaceItem* face = faces.ByTip(rest.mid(open, close - open + 1));
        // Any other bracketed word is shown as it stands.
        result += rest.left(open) + (face ? QStringLiteral("/f[\"%1\"]").arg(face->index) : rest.mid(open, close - open + 1));
        // Only what follows the bracket is searched again: the inserted code has brackets of its
        // own and must not be read as a tip.
        rest = rest.mid(close + 1);
    }
    return result + rest;
}

std::vector<MessagePiece> ReadCodedText(const QString& coded, const FaceList& faces,
                                        const std::function<bool(const QString& path)>& shown)
{
    std::vector<MessagePiece> pieces;
    QString collected;
    auto flush = [&] {
        if (!collected.isEmpty())
            pieces.push_back({collected, QString(), -1, -1});
        collected.clear();
    };
    for (int i = 0; i < coded.size(); ++i) {
        const QChar c = coded[i];
        const QChar next = i + 1 < coded.size() ? coded[i + 1] : QChar();
        if (c != '/' || next.isNull()) {
            collected += c;
            continue;
        }
        if (next == '/') {
            collected += '/';
            ++i;
            continue;
        }
        const int end = CodeEnd(coded, i);
        const QString code = end < 0 ? QString() : coded.mid(i, end - i);
        if (end >= 0 && (next == 'f' || next == 's')) {
            const int number = GetFaceCodeIndex(code);
            const FaceItem* face = next == 'f' ? faces.ById(number) : faces.ByIndex(number);
            if (face) {
                flush();
                pieces.push_back({QString(), face->file, face->id, face->index});
                // The loop's ++i then lands on end, the first character after the code.
                i = end - 1;
                continue;
            }
        } else if (end >= 0 && next == 'c') {
            const QString path = GetCodeArgument(code);
            // The callback is asked only about a non-empty path; a refused picture falls through
            // and stays visible as text.
            if (!path.isEmpty() && shown(path)) {
                flush();
                pieces.push_back({QString(), path, -1, -1});
                i = end - 1;
                continue;
            }
        }
        // Only the slash is taken here; the rest of the failed code is read by the next rounds.
        collected += c;  // not a code: shown as typed
    }
    flush();
    return pieces;
}

}  // namespace parlone
