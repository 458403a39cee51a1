#pragma once
// The chat windows' own texts in Chinese (the shipped language) and English, chosen once per process
// by ORVANTEL_CHAT_LANGUAGE ("en" for English).

#include <QString>

namespace parlone {

enum class ChatText {
    ColleagueCaption, VisitorCaption, NotifyCaption, Send, MoreHistory, TalkingWith, NoConversation,
    Font, Face, Image, Info, Bold, Italic, Underline, Color, PickPicture, PictureFilter, SavePicture, Untitled,
    Copy, Cut, Paste, SelectAll, Clear, Zoom, SaveAs, FontMenu, AddFace, SaveAsTip, EditFace, SearchFace, ShareFace,
    NotSent, TooLong, Picture, VisitorName, VisitorSex, Male, Female, VisitorBirth, VisitorMobile, VisitorPhone,
    VisitorNote,
};

QString Text(ChatText key);
bool EnglishTexts();

}  // namespace parlone
