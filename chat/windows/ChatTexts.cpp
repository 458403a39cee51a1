/*
 * Looks up a window text by key in one static table of Chinese and English pairs and converts the
 * chosen half to a QString. Text() asks EnglishTexts() on each call, so the language is not stored
 * here. A new key needs a row in the table as well as its enumerator.
 */
#include "chat/windows/ChatTexts.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace parlone {
namespace {

// Both halves are string literals, so the pointers stay valid for the whole run; Text() reads them
// as UTF-8.
struct Pair {
    const char* zh;
    const char* en;
};

const std::map<ChatText, Pair>& Table()
{
    // Built on first use, which C++ does once even with several threads. An & marks the shortcut
    // letter of a button or menu, and %1 stays in the returned text for the caller to fill, so a
    // changed translation has to keep both.
    static const std::map<ChatText, Pair> table{
        {ChatText::ColleagueCaption, {"同事聊天窗口", "Colleague chat"}},
        {ChatText::VisitorCaption, {"用户聊天窗口", "Visitor chat"}},
        {ChatText::NotifyCaption, {"消息通知窗口", "Messages"}},
        {ChatText::Send, {"发送(&S)", "&Send"}},
        {ChatText::MoreHistory, {"查看更多信息", "Earlier messages"}},
        {ChatText::TalkingWith, {"与%1对话", "Talking with %1"}},
        {ChatText::NoConversation, {"无聊天对象", "No conversations"}},
        {ChatText::Font, {"字体", "Font"}},
        {ChatText::Face, {"表情", "Faces"}},
        {ChatText::Image, {"图片", "Picture"}},
        {ChatText::Info, {"资料", "Details"}},
        {ChatText::Bold, {"粗", "B"}},
        {ChatText::Italic, {"斜", "I"}},
        {ChatText::Underline, {"下", "U"}},
        {ChatText::Color, {"颜色", "Colour"}},
        {ChatText::PickPicture, {"选择图片", "Choose a picture"}},
        {ChatText::PictureFilter, {"图像文件(*.bmp *.jpg *.jpeg *.gif *.png)", "Pictures (*.bmp *.jpg *.jpeg *.gif *.png)"}},
        {ChatText::SavePicture, {"保存图片", "Save picture"}},
        {ChatText::Untitled, {"未命名", "untitled"}},
        {ChatText::Copy, {" 复制(&C) ", " &Copy "}},
        {ChatText::Cut, {" 剪切(&T) ", " Cu&t "}},
        {ChatText::Paste, {" 粘贴(&P) ", " &Paste "}},
        {ChatText::SelectAll, {" 全部选择(&A) ", " Select &all "}},
        {ChatText::Clear, {" 清屏 ", " Clear "}},
        {ChatText::Zoom, {" 显示比例 ", " Zoom "}},
        {ChatText::SaveAs, {" 另存为(&S)... ", " &Save as... "}},
        {ChatText::FontMenu, {" 字体(&F) ", " &Font "}},
        {ChatText::AddFace, {"点击添加表情", "Add to faces"}},
        {ChatText::SaveAsTip, {"点击另存为...", "Save as..."}},
        {ChatText::EditFace, {"点击涂鸦编辑表情", "Draw on the face"}},
        {ChatText::SearchFace, {"搜索相关表情", "Find similar faces"}},
        {ChatText::ShareFace, {"分享到空间或者微博", "Share"}},
        {ChatText::NotSent, {"(发送失败)", "(not sent)"}},
        {ChatText::TooLong, {"消息太长，未发送", "The message is too long and was not sent"}},
        {ChatText::Picture, {"[图片]", "[picture]"}},
        {ChatText::VisitorName, {"姓名:", "Name:"}},
        {ChatText::VisitorSex, {"性别:", "Sex:"}},
        {ChatText::Male, {"男", "Male"}},
        {ChatText::Female, {"女", "Female"}},
        {ChatText::VisitorBirth, {"出生年月:", "Born:"}},
        {ChatText::VisitorMobile, {"手机:", "Mobile:"}},
        {ChatText::VisitorPhone, {"固话:", "Phone:"}},
        {ChatText::VisitorNote, {"备注:", "Notes:"}},
    };
    return table;
}

}  // namespace

bool EnglishTexts()
{
    const char* language = std::getenv("ORVANTEL_CHAT_LANGUAGE");
    // Only exactly "en" selects English: an unset variable, "EN" or "en_US" gives Chinese.
    return language && std::strcmp(language, "en") == 0;
}

QString Text(ChatText key)
{
    // at() throws std::out_of_range for a key without a row instead of showing a blank text.
    const Pair& pair = Table().at(key);
    return QString::fromUtf8(EnglishTexts() ? pair.en : pair.zh);
}

}  // namespace parlone
