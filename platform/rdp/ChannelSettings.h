#pragma once

#include "DriveShares.h"
#include "FreeRdpCompat.h"
#include "RdpSettings.h"

namespace jem::rdp {

// Sets every FreeRDP setting that makes FreeRDP load a channel or add-in from the control's
// own values, so nothing is loaded because of a FreeRDP default: a channel the client does
// not serve, announced to a server that then uses it, ends the session. False when FreeRDP
// refuses a value.
bool ApplyChannelSettings(rdpSettings* settings, const RdpSettings& values);

// Registers FreeRDP's built-in channels (rdpdr, rdpsnd, cliprdr...) with its add-in loader;
// once per process, before the first load.
void RegisterFreeRdpChannels();

// In PreConnect: adds the drives to share (when drive redirection is on) and loads the FreeRDP
// channels the settings ask for. Only these drives are shared, none when there are none.
bool LoadFreeRdpChannels(rdpChannels* channels, rdpSettings* settings, const RdpSettings& values,
                         const std::vector<DriveShare>& drives);

} // namespace jem::rdp
