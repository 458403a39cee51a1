#pragma once
// Helpers of the chat library's tests: a data folder of their own, the simulated chat services on
// loopback with the environment pointing at them, and a small PNG.

#include "tools/platform_sim/chat_services.h"

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace parlone_test {

inline std::string TempFolder(const std::string& name)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("parlone_" + name + "_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The chat sign-in server and IM relay on 127.0.0.1, ports of the system's choice.
inline std::unique_ptr<platform_sim::chat_services> StartChatServices(const std::string& manager = "M")
{
    platform_sim::chat_settings settings;
    settings.sign_in_port = 0;
    settings.relay_port = 0;
    settings.manager_id = manager;
    auto services = std::make_unique<platform_sim::chat_services>(settings);
    setenv("ORVANTEL_TIM_SERVER", ("127.0.0.1:" + std::to_string(services->relay_port())).c_str(), 1);
    setenv("ORVANTEL_CHAT_SIGNIN_BASE", services->sign_in_base().c_str(), 1);
    return services;
}

inline std::string PngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace parlone_test
