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
// Writes a per-user value ("PosAdj<user>", "WhiteAdj<user>") as writeToDynamicPPD does, but
// only where it removes nothing of another user's: the print system replaces every attribute
// whose keyword equals the key ignoring case. Answers whether it was written; otherwise why
// says, for the job log, why the value cannot be kept.
bool storeUserValue(ppd_file_t* ppd, const std::string& key, const std::string& value,
                    std::string& why);
// The name the queue's printer accounts are kept under: "<queue>#<uuid>", the uuid being the one
// the print system gave the queue when it was made (QueueIdentity). A PPD update keeps it; a
// queue made again under its name, even from a copy of the old queue's PPD, gets a new one, so
// the accounts kept for the old queue are never sent to the new one's printer. Nothing when the
// print system cannot name the queue (why says why): no account of the queue can then be kept or
// read, and a job that keeps or uses one cannot go on.
OptionalText queueAccountName(const std::string& queue, std::string& why);
// Keeps the job's printer account (user name, password, account id, use flag and type) for the
// user's later jobs on the queue named accountQueue (queueAccountName), in the secret store:
// the PPD, which every client of the print
// system can fetch, gets none of it. A record an earlier version kept in the queue's PPD
// ("UAData<user>", "ZEAuthType-<user>") is overwritten with the placeholder. Answers whether
// the account was kept; a record whose fields are not of their kinds is not (error empty).
bool storeUserAuth(ppd_file_t* ppd, const std::string& accountQueue, const std::string& user,
                   const user_auth_data_t& data, const UserAuthSecretStore& store,
                   std::string& error);

// The 27 fields of the stored position adjustment, or nothing when any option is missing or
// not of its kind.
OptionalText composePosAdjValue(const JobOptions& options);
// The stored white adjustment "X,Y", or nothing.
OptionalText composeWhiteAdjValue(const JobOptions& options);

// Fills the record from the user's account kept for the queue named accountQueue
// (queueAccountName); without one, from the record
// an earlier version kept in the queue's PPD ("UAData<user>" and "ZEAuthType-<user>") and its
// password file. Answers whether an account was found.
bool readStoredUserAuth(ppd_file_t* ppd, const std::string& accountQueue, const std::string& user,
                        const UserAuthSecretStore& store, user_auth_data_t& data);
