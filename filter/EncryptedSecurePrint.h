#pragma once

#include <string>
#include <string_view>
#include <vector>

// The encrypted secure-print panel's settings, which reach the filter as one job option
// ("com.zepwork.print.SecurePrint" = "Type=…&Name=…&Password=…", each value percent-encoded).
// The panel asks for a held print (types "PRIVATE" and "SHARED") that the printer keeps until
// the password is given there; the filter writes no line the printer would hold such a job by,
// so only a normal print may go on.
class EncryptedSecurePrint {
public:
    // The job types the settings give, decoded, in the order given.
    static std::vector<std::string> types(std::string_view settings);
    // Whether the settings ask for a normal print: they give a type, and every type they give
    // is "NORMAL" (in any case). Anything else may be a print its sender meant to hold.
    static bool isNormalPrint(const std::vector<std::string>& types);
    // Whether one of the types asks for a held print ("PRIVATE" or "SHARED", in any case).
    static bool asksToBeHeld(const std::vector<std::string>& types);
};
