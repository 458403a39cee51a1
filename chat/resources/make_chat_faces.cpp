// Draws the chat library's faces: each one an SVG made here from a few shapes (skin, eyes, mouth
// and a mark of its mood), rendered to PNG and packed with FaceConfig.xml into face.zip.
//   make_chat_faces <out dir>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <minizip/zip.h>

#include <cstdio>
#include <string>

namespace {

// Picture edge in pixels. It equals the 24-unit view box in Svg, so one SVG unit is one pixel; the
// two should change together.
constexpr int kSize = 24;

// One row of the table. The shape fields are bare SVG fragments placed inside a common svg
// element, so they need no root of their own.
struct Face {
    // Also names the picture, 4 becoming "4.png", so it must be unique.
    int id;
    // Goes into an XML attribute without escaping, so it must not contain a double quote, an
    // ampersand or a less-than sign.
    const char* tip;
    // The fill of the head; "#ffffff" is special and means that no head is drawn.
    const char* skin;
    const char* eyes;   // SVG shapes
    const char* mouth;
    // Drawn last, so it can cover the eyes and the mouth.
    const char* mark;
};

// The eye sets sit around x 8.5 and 15.5, 3.5 units either side of the middle at 12, so they can
// be swapped freely and combined with any mouth. Face 23 mixes one eye of this set with one of the
// next.
const char* const kDotEyes = R"(<circle cx="8.5" cy="10" r="1.6" fill="#3b2a14"/><circle cx="15.5" cy="10" r="1.6" fill="#3b2a14"/>)";
const char* const kShutEyes = R"(<path d="M6.5 10.5 q2 -2 4 0 M13.5 10.5 q2 -2 4 0" stroke="#3b2a14" stroke-width="1.2" fill="none"/>)";
const char* const kWideEyes = R"(<circle cx="8.5" cy="10" r="2.6" fill="white" stroke="#3b2a14"/><circle cx="15.5" cy="10" r="2.6" fill="white" stroke="#3b2a14"/><circle cx="8.5" cy="10" r="1" fill="#3b2a14"/><circle cx="15.5" cy="10" r="1" fill="#3b2a14"/>)";
// In SVG y grows downwards, so a positive control offset bends the line down: from 14.5 the
// control point lies at 18.5 and the curve reaches 16.5, half of the way.
const char* const kSmile = R"(<path d="M7.5 14.5 q4.5 4 9 0" stroke="#3b2a14" stroke-width="1.4" fill="none"/>)";
const char* const kGrin = R"(<path d="M7 14 h10 q-5 6 -10 0z" fill="#7a2b1a"/>)";
const char* const kFlat = R"(<path d="M8.5 16 h7" stroke="#3b2a14" stroke-width="1.4"/>)";
// The negative offset arches the line upwards, from 17.5 to a top of 15.75.
const char* const kSad = R"(<path d="M8 17.5 q4 -3.5 8 0" stroke="#3b2a14" stroke-width="1.4" fill="none"/>)";
const char* const kOpen = R"(<ellipse cx="12" cy="16.5" rx="2.2" ry="2.6" fill="#7a2b1a"/>)";
const char* const kPout = R"(<circle cx="12" cy="16" r="1.4" fill="none" stroke="#3b2a14" stroke-width="1.2"/>)";
const char* const kNone = "";

// The ids have a gap, 28 being followed by 30, so an id cannot be derived from a row's position.
// Rows are packed and listed in this order.
const Face kFaces[] = {
    {1, "[鄙视]", "#ffd24a", kShutEyes, kFlat, R"(<path d="M15 7 l4 -1" stroke="#3b2a14"/>)"},
    {2, "[闭嘴]", "#ffd24a", kDotEyes, R"(<path d="M8 16 h8 M10 14.5 v3 M14 14.5 v3" stroke="#3b2a14"/>)", kNone},
    {3, "[财迷]", "#ffd24a", R"(<text x="5.5" y="12.5" font-size="6" fill="#2f8f2f">$ $</text>)", kGrin, kNone},
    {4, "[大笑]", "#ffc83a", kShutEyes, kGrin, kNone},
    {5, "[嘟嘴]", "#ffd24a", kDotEyes, kPout, kNone},
    {6, "[发呆]", "#ffe07a", kWideEyes, kFlat, kNone},
    {7, "[翻白眼]", "#ffd24a", R"(<circle cx="8.5" cy="10" r="2.4" fill="white" stroke="#3b2a14"/><circle cx="15.5" cy="10" r="2.4" fill="white" stroke="#3b2a14"/><circle cx="8.5" cy="8.6" r="0.9"/><circle cx="15.5" cy="8.6" r="0.9"/>)", kFlat, kNone},
    {8, "[烦]", "#f4b942", kShutEyes, kSad, R"(<path d="M5 5 l3 2 M19 5 l-3 2" stroke="#3b2a14"/>)"},
    {9, "[鬼脸]", "#ffd24a", kShutEyes, kGrin, R"(<ellipse cx="14" cy="19" rx="1.8" ry="2" fill="#e8506a"/>)"},
    {10, "[汗]", "#ffd24a", kDotEyes, kFlat, R"(<path d="M19 4 q2 3 0 4 q-2 -1 0 -4z" fill="#5aa9e6"/>)"},
    {11, "[好奇]", "#ffd24a", kWideEyes, kPout, R"(<text x="17" y="7" font-size="6" fill="#3366cc">?</text>)"},
    {12, "[花痴]", "#ffd24a", R"(<path d="M6 9 l2.5 3 l2.5 -3 q-1.2 -2 -2.5 0 q-1.3 -2 -2.5 0z M13 9 l2.5 3 l2.5 -3 q-1.2 -2 -2.5 0 q-1.3 -2 -2.5 0z" fill="#e8506a"/>)", kSmile, kNone},
    {13, "[火大]", "#f0643c", kShutEyes, kSad, R"(<path d="M6 6 l4 2 M18 6 l-4 2" stroke="#3b2a14" stroke-width="1.4"/>)"},
    {14, "[加油]", "#ffd24a", kDotEyes, kGrin, R"(<path d="M3 4 h18" stroke="#e8506a" stroke-width="2"/>)"},
    {15, "[惊恐]", "#e6e6a0", kWideEyes, kOpen, kNone},
    {16, "[惊讶]", "#ffd24a", kWideEyes, kOpen, R"(<text x="17.5" y="7" font-size="6" fill="#cc3333">!</text>)"},
    {17, "[瞌睡]", "#ffd24a", kShutEyes, kFlat, R"(<text x="15" y="7" font-size="6" fill="#3366cc">z</text>)"},
    {18, "[可爱]", "#ffd24a", kDotEyes, kSmile, R"(<circle cx="6.5" cy="14" r="1.6" fill="#f49aa8"/><circle cx="17.5" cy="14" r="1.6" fill="#f49aa8"/>)"},
    {19, "[口水]", "#ffd24a", kDotEyes, kOpen, R"(<path d="M14 18 q1 3 0 4" stroke="#5aa9e6" stroke-width="1.2" fill="none"/>)"},
    {20, "[哭]", "#ffd24a", kShutEyes, kSad, R"(<path d="M7 12 v5 M17 12 v5" stroke="#5aa9e6" stroke-width="1.6"/>)"},
    {21, "[酷]", "#ffd24a", R"(<rect x="5" y="8" width="6" height="3.5" rx="1" fill="#222"/><rect x="13" y="8" width="6" height="3.5" rx="1" fill="#222"/><path d="M11 9 h2" stroke="#222"/>)", kSmile, kNone},
    {22, "[困]", "#ffe07a", kShutEyes, kOpen, kNone},
    {23, "[媚眼]", "#ffd24a", R"(<circle cx="8.5" cy="10" r="1.6" fill="#3b2a14"/><path d="M13.5 10.5 q2 -2 4 0" stroke="#3b2a14" stroke-width="1.2" fill="none"/>)", kSmile, kNone},
    {24, "[生气]", "#f0643c", kDotEyes, kSad, R"(<path d="M6 7 l4 1.5 M18 7 l-4 1.5" stroke="#3b2a14" stroke-width="1.4"/>)"},
    {25, "[偷笑]", "#ffd24a", kShutEyes, kSmile, R"(<ellipse cx="12" cy="17" rx="3.5" ry="2" fill="#f3c07a"/>)"},
    {26, "[微笑]", "#ffd24a", kDotEyes, kSmile, kNone},
    {27, "[委屈]", "#ffd24a", kDotEyes, kSad, R"(<circle cx="8.5" cy="13" r="0.8" fill="#5aa9e6"/>)"},
    {28, "[心碎]", "#ffffff", kNone, kNone, R"(<path d="M12 20 l-7 -7 q-3 -4 1 -7 q3 -2 6 1 q3 -3 6 -1 q4 3 1 7z" fill="#e8506a"/><path d="M12 7 l-1.5 4 l3 2 l-1.5 5" stroke="white" stroke-width="1.2" fill="none"/>)"},
    {30, "[晕]", "#ffd24a", R"(<path d="M6 8 l5 4 M11 8 l-5 4 M13 8 l5 4 M18 8 l-5 4" stroke="#3b2a14" stroke-width="1.1"/>)", kPout, kNone},
    {31, "[再见]", "#ffd24a", kDotEyes, kSmile, R"(<path d="M19 12 q3 -4 2 -8" stroke="#d9a63a" stroke-width="2" fill="none"/>)"},
    {32, "[抓狂]", "#f0643c", kWideEyes, kGrin, R"(<path d="M4 5 l2 3 M8 3 l1 3 M16 3 l-1 3 M20 5 l-2 3" stroke="#3b2a14"/>)"},
};

QByteArray Svg(const Face& face)
{
    // Compared as std::string, since comparing the pointers would compare addresses and not the
    // text. Only the broken heart, face 28, uses the white that leaves the head out.
    const bool plainHead = std::string(face.skin) != "#ffffff";
    // Starting from a QByteArray lets each plus join text, as two char pointers cannot be added.
    // The order is the painting order: in face 25 the mark's ellipse spans y 15 to 19 and so hides
    // the lowest part of the smile.
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)") +
           (plainHead ? QByteArray(R"(<circle cx="12" cy="12" r="10.5" fill=")") + face.skin +
                            R"(" stroke="#c98a1b" stroke-width="0.8"/>)"
                      : QByteArray()) +
           face.eyes + face.mouth + face.mark + "</svg>";
}

QByteArray Png(const QByteArray& svg)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without this the area outside the head would hold
    // leftovers instead of being clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(svg).render(&painter);
    // Drawing must be finished before the image is saved, while the painter would otherwise live
    // until the method returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool Add(zipFile zip, const std::string& name, const QByteArray& bytes)
{
    zip_fileinfo info{};
    // The steps depend on each other, so the first failure skips the rest. An entry has to be
    // closed before the next one can be opened in the same archive.
    return zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
           zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the archive cannot be created, filled or closed, and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chat_faces <out dir>\n");
        return 2;
    }
    // Must come before the application object, which picks its platform plugin when constructed;
    // "offscreen" lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt needs this object before it can use fonts, and faces such as 3, 11 and 17 contain text.
    QGuiApplication app(argc, argv);
    const std::string out = std::string(argv[1]) + "/face.zip";
    // Replaces an existing face.zip; the output folder itself must already exist.
    zipFile zip = zipOpen(out.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return 1;
    // The element names must match what FaceConfigXml looks for: a faceconfig root with face
    // children.
    QByteArray config = R"(<?xml version="1.0" encoding="utf-8"?>)"
                        "\n<faceconfig item_width=\"28\" item_height=\"28\" zoom_width=\"84\" zoom_height=\"84\" "
                        "row=\"8\" col=\"15\">\n";
    bool ok = true;
    for (const Face& face : kFaces) {
        const std::string file = std::to_string(face.id) + ".png";
        // After one failure no further picture is drawn or added, and the result stays false to
        // the end.
        ok = ok && Add(zip, file, Png(Svg(face)));
        // The archive stores "4.png" at its top level while the configuration says "Face/4.png",
        // so the pictures are expected in a folder named Face.
        config += "  <face id=\"" + QByteArray::number(face.id) + "\" tip=\"" + face.tip + "\" file=\"Face/" +
                  QByteArray::fromStdString(file) + "\"/>\n";
    }
    config += "</faceconfig>\n";
    // Added last, because its text is complete only after the loop.
    ok = ok && Add(zip, "FaceConfig.xml", config);
    // zipClose stands first so that it runs even when an entry failed; with the operands swapped,
    // a failure would leave the archive open.
    return zipClose(zip, nullptr) == ZIP_OK && ok ? 0 : 1;
}
