#pragma once
// The chat windows' small icons, drawn here so that every picture the library shows is its own.

#include <QIcon>

namespace parlone {

enum class ChatIcon { AddFace, Save, EditFace, Search, Share, Font, Face, Image, Info, Close, Avatar, History };

QIcon ChatIconImage(ChatIcon icon);

}  // namespace parlone
