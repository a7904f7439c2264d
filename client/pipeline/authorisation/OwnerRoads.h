#pragma once

#include "client/state/JobOwner.h"

#include <QString>

// How the roads make and use a job's owner (see JobOwner): the owner a road gives the job it
// takes, the credentials an owner authorises with, and what becomes of a job whose session
// ended before its reply.
class OwnerRoads {
public:
    // The account signed in now (the session values read once, when the job is taken), of the
    // session running now.
    static JobOwner signedInAccount();
    // A sign-in's owner of a waiting job it takes: the typed name, completed as the service is
    // asked with it. The password stays with the sign-in, never with the job.
    static JobOwner signIn(const QString& userName, SignInSession::Generation generation);
    // The owner the retry roads run a stored job under: its stored owner with the session they
    // were asked for in, or, for a job stored without one, the signed-in account's.
    static JobOwner forRetry(const QString& uuid, SignInSession::Generation generation);
    // Whether the owner's account is the one signed in now.
    static bool isSignedIn(const JobOwner& owner);
    // The password an owner authorises with: the signed-in session's when the owner is that
    // account, else empty (a job never keeps one).
    static QString password(const JobOwner& owner);

    // The job in flight belongs to a session that was ended: its reply changes no shared state
    // and the job goes by the owner's rule (on a lab computer cancelled; on a personal computer
    // kept for the same student's next sign-in: an account's failed and still the account's, a
    // sign-in's waiting for the name that was typed). False when its session still runs.
    static bool endJobOfEndedSession();
    // A job of a sign-in that failed goes back to the place it was taken from (waiting; on a
    // lab computer the hold keeps it or cancels it). A job of an account stays the account's.
    static void giveBackJobOfFailedSignIn();
    // The job `uuid` of `owner` waits again as it waited before the owner's sign-in took it
    // (JobOwner::givenBack): a job kept for a name stays kept for that name. Every give-back
    // goes through here.
    static void giveBack(const QString& uuid, const JobOwner& owner);
};
