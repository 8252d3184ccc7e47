#pragma once

#include <QString>
#include <filesystem>

namespace jem::rdp {

// What this computer offers for playing the session's sound.
struct SoundFacts {
    bool pulseServer = false;   // a PulseAudio server (or PipeWire's) answers for this user
    bool alsaPlayback = false;  // an ALSA playback device exists
};

// The FreeRDP sound back-end the session plays through, named as FreeRDP's rdpsnd takes it
// ("pulse", "alsa"); empty when there is nothing to play on.
QString ChooseSoundSubsystem(const SoundFacts& facts);

// Looks at $PULSE_SERVER, the server's socket in the runtime folder and /dev/snd.
SoundFacts DetectSoundFacts(const std::filesystem::path& runtimeFolder, const std::filesystem::path& soundDevices);
SoundFacts DetectSoundFacts();

} // namespace jem::rdp
