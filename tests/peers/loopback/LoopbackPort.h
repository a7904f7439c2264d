#pragma once

// TCP ports on 127.0.0.1 for a server a fixture starts.
class LoopbackPort {
public:
    // A port that was free a moment ago (the kernel's pick); 0 when none could be had. Another
    // program may take it before the server binds, so a fixture tries again on "in use".
    static int freePort();
    // Whether something accepts connections on the port.
    static bool acceptsConnections(int port);
};
