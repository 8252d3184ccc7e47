#pragma once

// What the test add-in saw, read by the tests through the loaded library.
struct TestAddinState {
    int entryCalls;
    unsigned initResult;
    unsigned optionsAfterInit;
    unsigned openResult;
    int connectedEvents;
    int terminatedEvents;
    int messagesReceived;
    int repliesWritten;
    int writesCompleted;
    int openEventsOffMainThread; // open events must come on the GUI (main) thread
};

extern "C" const TestAddinState* JemTestAddinState();
