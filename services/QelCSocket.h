#pragma once

// The exports of the services library, bound by the channel add-in when it is loaded.

#include "pub_Define.h"

extern "C" {
// Keeps the add-in's write routine and prepares the transfer state.
void LoadCSocket(jem::TWriteCallback writeCallback);
// Releases the transfer state and forgets the write routine.
void unloadDllCSock(void);
// Handles one request from the server; always returns normally.
void QelVCOnRead(jem::TSdkPacket packet);
}
