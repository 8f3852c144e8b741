/*
 * Wraps a GTlsDatabase so that the reason for a refused certificate outlives the TLS handshake.
 * Each operation is forwarded to the inner database; verifyChain also stores non-zero flags in the
 * shared TlsVerdict, where the bus handler reads them when it classifies an error.
 */
#include "RecordingTlsDatabase.h"

namespace tolvane {

namespace {

// The parent must stay the first member, because GObject casts between the two types. GObject
// allocates the instance without running C++ constructors, so the shared_ptr lives on the heap
// behind a plain pointer.
struct RecordingTlsDatabase {
    GTlsDatabase parent;
    GTlsDatabase* inner;
    std::shared_ptr<TlsVerdict>* verdict;
};

struct RecordingTlsDatabaseClass {
    GTlsDatabaseClass parent;
};

G_DEFINE_TYPE(RecordingTlsDatabase, recording_tls_database, G_TYPE_TLS_DATABASE)

RecordingTlsDatabase* self(GTlsDatabase* database) {
    return reinterpret_cast<RecordingTlsDatabase*>(database);
}

// The inner database's result is returned unchanged, so recording does not affect whether the
// chain is accepted. A chain that passes leaves flags stored earlier as they are.
GTlsCertificateFlags verifyChain(GTlsDatabase* database, GTlsCertificate* chain, const gchar* purpose,
                                 GSocketConnectable* identity, GTlsInteraction* interaction,
                                 GTlsDatabaseVerifyFlags flags, GCancellable* cancellable, GError** error) {
    const GTlsCertificateFlags result = g_tls_database_verify_chain(
        self(database)->inner, chain, purpose, identity, interaction, flags, cancellable, error);
    if (result != 0) (*self(database)->verdict)->refusedFlags = result;
    return result;
}

// A handle has meaning for the database that made it, so both creating it and looking it up go to
// inner.
gchar* createHandle(GTlsDatabase* database, GTlsCertificate* certificate) {
    return g_tls_database_create_certificate_handle(self(database)->inner, certificate);
}

GTlsCertificate* lookupForHandle(GTlsDatabase* database, const gchar* handle, GTlsInteraction* interaction,
                                 GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error) {
    return g_tls_database_lookup_certificate_for_handle(self(database)->inner, handle, interaction, flags,
                                                        cancellable, error);
}

GTlsCertificate* lookupIssuer(GTlsDatabase* database, GTlsCertificate* certificate,
                              GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                              GCancellable* cancellable, GError** error) {
    return g_tls_database_lookup_certificate_issuer(self(database)->inner, certificate, interaction, flags,
                                                    cancellable, error);
}

GList* lookupIssuedBy(GTlsDatabase* database, GByteArray* issuer, GTlsInteraction* interaction,
                      GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error) {
    return g_tls_database_lookup_certificates_issued_by(self(database)->inner, issuer, interaction, flags,
                                                        cancellable, error);
}

// Deleting verdict gives up only this object's share; the TlsVerdict lives on while another owner
// holds it. The parent's finalize comes last.
void finalize(GObject* object) {
    auto* database = reinterpret_cast<RecordingTlsDatabase*>(object);
    if (database->inner != nullptr) g_object_unref(database->inner);
    delete database->verdict;
    G_OBJECT_CLASS(recording_tls_database_parent_class)->finalize(object);
}

void recording_tls_database_class_init(RecordingTlsDatabaseClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* database = G_TLS_DATABASE_CLASS(klass);
    database->verify_chain = verifyChain;
    database->create_certificate_handle = createHandle;
    database->lookup_certificate_for_handle = lookupForHandle;
    database->lookup_certificate_issuer = lookupIssuer;
    database->lookup_certificates_issued_by = lookupIssuedBy;
}

// Null fields let finalize run even on an object that was never filled in.
void recording_tls_database_init(RecordingTlsDatabase* database) {
    database->inner = nullptr;
    database->verdict = nullptr;
}

}  // namespace

// Without an inner database the backend's default is used, and null comes back if there is none.
// That call hands over a reference, while a given inner gets an extra one, so either way the new
// object owns exactly one for finalize to release. The caller owns the returned object.
GTlsDatabase* recordingTlsDatabaseNew(GTlsDatabase* inner, std::shared_ptr<TlsVerdict> verdict) {
    if (inner == nullptr) {
        inner = g_tls_backend_get_default_database(g_tls_backend_get_default());
        if (inner == nullptr) return nullptr;
    } else {
        g_object_ref(inner);
    }
    auto* database =
        static_cast<RecordingTlsDatabase*>(g_object_new(recording_tls_database_get_type(), nullptr));
    database->inner = inner;
    database->verdict = new std::shared_ptr<TlsVerdict>(std::move(verdict));
    return G_TLS_DATABASE(database);
}

}  // namespace tolvane
