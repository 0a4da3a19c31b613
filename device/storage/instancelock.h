#pragma once

// The names the console's single-instance guard goes by, and the guard's lock file, without the rest of
// the guard (its local server needs more than Qt Core). A program that talks to the amplifier beside
// the console, such as the command-line tool, asks here whether a console holds it.

#include <QLockFile>
#include <QString>

constexpr const char *kOrganizationName = "VEKT";
constexpr const char *kApplicationName = "AMP";
// Names the guard segment and the local server of the product.
constexpr const char *kSingleInstanceKey = "vekt vastrel quo";

// The guard's lock file for `key`: in the temporary folder, named after the key (and the user on Unix).
QString instanceLockFilePath(const QString &key);

// A claim on the amplifier taken beside the console's guard: while it is held, a console starting up
// finds its guard taken and does not open the amplifier.
class amplifierClaim {
public:
    // Tries once, without waiting, to take the lock at `lockPath`. When that lock cannot be used at all
    // (no such folder, no permission), a guard segment under `key` means a console holds the amplifier.
    amplifierClaim(const QString &key, const QString &lockPath);
    ~amplifierClaim();
    amplifierClaim(const amplifierClaim &) = delete;
    amplifierClaim &operator=(const amplifierClaim &) = delete;

    // True when a running console holds the guard; nothing may then talk to the amplifier.
    bool consoleHolds() const { return m_consoleHolds; }

private:
    QLockFile m_lock;
    bool m_consoleHolds = false;
};
