#pragma once

// The web view's engine writes its own messages to standard error, which is the client's log:
// a school's sign-on page that is reloaded would leave the same certificate and network
// complaints there on every load, while the client logs its own verdict on each certificate.
class WebEngineLogging {
public:
    // Keeps the engine to its fatal messages, adding to the engine flags the user set (a
    // log level the user chose stays). Called before the first web view is made.
    static void keepToFatalMessages();
};
