#pragma once

namespace jem {

// Text key of an extended disconnect reason (the server's published codes 1 to 7).
const char* ExtendedReasonTextKey(int extendedReason);
// Text key of a disconnect reason.
const char* DisconnectReasonTextKey(int reason);

// What a disconnection after the session began shows.
struct DisconnectMessage {
    enum Kind {
        CloseSilently, // the user or the session ended it: hide and close, no message
        Show,          // show `textKey`, then close
    } kind;
    const char* textKey = nullptr;
};

// The decision for a disconnection with this reason and extended reason.
DisconnectMessage ChooseDisconnectMessage(int reason, int extendedReason);

} // namespace jem
