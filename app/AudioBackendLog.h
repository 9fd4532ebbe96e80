#pragma once
// The sound libraries under PortAudio print what they find while probing devices (ALSA's
// "ALSA lib ..." lines, JACK's server messages) straight to the terminal. Installed before
// PortAudio starts, these handlers send those lines to the program's log at debug level
// instead. Safe to call more than once and from any thread.
namespace Multimedia {

void routeAudioBackendMessages();

}  // namespace Multimedia
