#pragma once

#include "filter/JobOptions.h"
#include "filter/UserAuthSecretStore.h"
#include "filter/ZEUAfilterPSA.h"

#include <string>

// Per-user values go back into the queue's PPD as "PPD:" lines on standard error; the print
// system records each as a PPD attribute. A line is written only when the print system can
// store it without making the PPD unreadable: the key is a valid main keyword, the value holds
// no blank, quote or control byte, and the stored line stays within 255 characters.

// Writes "PPD:<key>=<value>\n" when both are given and fit. Answers whether it was written.
bool writeToDynamicPPD(const OptionalText& key, const OptionalText& value);
// Writes the "UAData" line of the record: scrambled user name, the password's placeholder (the
// password itself stays in the secret store), scrambled account id and use flag.
bool writeUAInfoToDynamicPPD(const std::string& key, const user_auth_data_t& data);

// The 27 fields of the stored position adjustment, or nothing when any option is missing or
// not of its kind.
OptionalText composePosAdjValue(const JobOptions& options);
// The stored white adjustment "X,Y", or nothing.
OptionalText composeWhiteAdjValue(const JobOptions& options);

// Fills the record from the user's stored "UAData" and "ZEAuthType-<user>" attributes and
// the secret store. Answers whether a stored "UAData" attribute was found.
bool readStoredUserAuth(ppd_file_t* ppd, const std::string& user, const UserAuthSecretStore& store,
                        user_auth_data_t& data);
