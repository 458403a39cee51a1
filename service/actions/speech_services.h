#pragma once
// Connects the call audio to the speech services: both sides go to speech-to-text, and the speech
// script's audio comes from the player. Installed once at start-up.

namespace quorvex {

void install_speech_services();

}  // namespace quorvex
