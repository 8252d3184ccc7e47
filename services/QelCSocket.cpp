#include "QelCSocket.h"

#include "CMain.h"

// C linkage, and no failure ever leaves them: the caller is the channel add-in.

extern "C" void LoadCSocket(jem::TWriteCallback writeCallback) {
    try {
        jem::ServiceLibrary().LoadCSocket(writeCallback);
    } catch (...) {
    }
}

extern "C" void unloadDllCSock(void) {
    try {
        jem::ServiceLibrary().unloadDllCSock();
    } catch (...) {
    }
}

extern "C" void QelVCOnRead(jem::TSdkPacket packet) {
    try {
        jem::ServiceLibrary().QelVCOnRead(packet);
    } catch (...) {
    }
}
