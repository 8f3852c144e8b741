#pragma once

#include <gio/gio.h>

#include <atomic>
#include <memory>

namespace tolvane {

// A TLS database that trusts exactly what another one trusts and remembers why it last refused a
// server's certificate, which GStreamer's HTTP source does not tell.
struct TlsVerdict {
    std::atomic<unsigned> refusedFlags{0};  // GTlsCertificateFlags of the last refusal, 0 if none
};

// A new reference; `inner` is the database that decides (the system's when null).
GTlsDatabase* recordingTlsDatabaseNew(GTlsDatabase* inner, std::shared_ptr<TlsVerdict> verdict);

}  // namespace tolvane
