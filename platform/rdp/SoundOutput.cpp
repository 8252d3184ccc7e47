/*
 * Picks the FreeRDP sound back-end from two facts gathered beforehand, so the choice itself
 * touches neither environment nor disk and the detection can be pointed at other folders.
 */
#include "SoundOutput.h"

#include <unistd.h>

namespace jem::rdp {

namespace fs = std::filesystem;

QString ChooseSoundSubsystem(const SoundFacts& facts) {
    // The desktop's sound server first: it mixes with the other programs' sound.
    if (facts.pulseServer)
        return "pulse";
    if (facts.alsaPlayback)
        return "alsa";
    return {};
}

SoundFacts DetectSoundFacts(const fs::path& runtimeFolder, const fs::path& soundDevices) {
    SoundFacts facts;
    std::error_code ec;
    facts.pulseServer = !qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
                        (!runtimeFolder.empty() && fs::exists(runtimeFolder / "pulse" / "native", ec));
    // The constructor resets ec, so an earlier socket lookup does not stop the scan; a missing
    // folder yields the end iterator instead of an exception. pcmC0D0p counts, pcmC0D0c does not.
    for (fs::directory_iterator it(soundDevices, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ALSA's PCM devices are pcmC<card>D<device>p (playback) or ...c (capture).
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') {
            facts.alsaPlayback = true;
            break;
        }
    }
    return facts;
}

SoundFacts DetectSoundFacts() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // For user id 1000 this gives /run/user/1000.
    if (runtime.isEmpty())
        runtime = QString("/run/user/%1").arg(getuid());
    return DetectSoundFacts(runtime.toStdString(), "/dev/snd");
}

} // namespace jem::rdp
