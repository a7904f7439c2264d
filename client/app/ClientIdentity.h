#pragma once

#include <QString>

// The names the client goes by: the program's own, on which its settings and folders hang, and
// the product's, which its windows, alerts and notifications show the user.
class ClientIdentity {
public:
    // "Quor".
    static QString productName();
    // Names the running application: "quor-duzidudi" of the organisation "Quor", shown to the
    // user as the product.
    static void apply();
};
