/*
 * Turns the bytes of an update feed into a list of items that may be offered. parseFeed walks the
 * document and hands the reader to an ItemReader at each item; that consumes the element up to its
 * end tag, so the outer loop carries on with the next one. An unusable item is dropped and the
 * rest kept, whereas a document that is too large, malformed or not a feed yields an error and no
 * items.
 */
#include "update/Feed.h"

#include <QXmlStreamReader>

namespace tolvane::update {

namespace {

// Absent for malformed and relative addresses, so a stored link has a scheme of its own; which
// scheme is left to the caller.
std::optional<QUrl> urlOf(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return url;
}

struct ItemReader {
    QXmlStreamReader& xml;
    AppcastItem item;
    bool signatureValid = false;
    bool hasEnclosure = false;

    void readEnclosure() {
        const auto attributes = xml.attributes();
        Enclosure enclosure;
        enclosure.url = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
        bool lengthOk = false;
        enclosure.length = attributes.value(QStringLiteral("length")).toULongLong(&lengthOk);
        enclosure.type = attributes.value(QStringLiteral("type")).toString();
        // Strict decoding: one stray character makes the result false instead of being skipped.
        // The attribute counts only under the feed's own namespace.
        const auto signature = QByteArray::fromBase64Encoding(
            attributes.value(QLatin1String(feedNamespace), QStringLiteral("signature")).toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        hasEnclosure = true;
        // This checks form only: a length above zero, a valid address and 64 signature bytes.
        // Whether the signature matches is found out after the download. A second enclosure in an
        // item replaces the first together with this verdict.
        signatureValid = lengthOk && enclosure.length > 0 && enclosure.url.isValid() && signature &&
                         signature.decoded.size() == 64;
        if (signature) enclosure.signature = *signature;
        item.enclosure = enclosure;
        xml.skipCurrentElement();
    }

    void read() {
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            const bool ours = xml.namespaceUri() == QLatin1String(feedNamespace);
            const bool plain = xml.namespaceUri().isEmpty();
            if (plain && name == u"title") {
                item.title = xml.readElementText();
            } else if (plain && name == u"pubDate") {
                item.date = QDateTime::fromString(xml.readElementText().trimmed(), Qt::RFC2822Date);
            } else if (plain && name == u"link") {
                item.infoURL = urlOf(xml.readElementText());
            } else if (plain && name == u"description") {
                // The attributes belong to the current start tag, so they are read before
                // readElementText moves on.
                const auto format = xml.attributes().value(QStringLiteral("format"));
                if (!format.isEmpty()) item.descriptionFormat = format.toString();
                item.itemDescription = xml.readElementText();
            } else if (plain && name == u"enclosure") {
                readEnclosure();
            } else if (ours && name == u"build") {
                item.build = xml.readElementText().trimmed();
            } else if (ours && name == u"displayVersion") {
                item.displayVersion = xml.readElementText().trimmed();
            } else if (ours && name == u"critical") {
                // The element's presence sets the flag; its text is not looked at.
                item.critical = true;
                xml.skipCurrentElement();
            } else if (ours && name == u"informationOnly") {
                item.informationOnly = true;
                xml.skipCurrentElement();
            } else if (ours && name == u"notesLink") {
                item.releaseNotesURL = urlOf(xml.readElementText());
            } else if (ours && name == u"fullNotesLink") {
                item.fullReleaseNotesURL = urlOf(xml.readElementText());
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    // An information-only item needs just a build, because nothing is downloaded for it; any other
    // needs a well-formed enclosure. SoftwareUpdater::download relies on this when it dereferences
    // the enclosure.
    bool usable() const {
        if (item.build.isEmpty()) return false;
        if (item.informationOnly) return true;
        return hasEnclosure && signatureValid;
    }
};

}  // namespace

FeedParse parseFeed(const QByteArray& document) {
    FeedParse result;
    if (document.size() > maxFeedBytes) {
        result.error = QStringLiteral("the feed is larger than %1 bytes").arg(maxFeedBytes);
        return result;
    }
    QXmlStreamReader xml(document);
    // Only the structure is read here; the document's own refusals come from the token loop.
    bool inChannel = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A document type can stand only before the root element, so it is met here before any
        // item is read.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            result.error = QStringLiteral("the feed declares a document type");
            return result;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        // Entered rather than skipped, as their children are wanted; other elements are skipped
        // with all they contain.
        if (xml.name() == u"rss" || xml.name() == u"channel") {
            inChannel = inChannel || xml.name() == u"channel";
            continue;
        }
        if (inChannel && xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
            ItemReader reader{xml, {}};
            reader.read();
            if (xml.hasError()) break;
            if (reader.item.displayVersion.isEmpty()) reader.item.displayVersion = reader.item.build;
            if (reader.usable()) result.items.push_back(std::move(reader.item));
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        // An error may come after good items, as in a feed cut off half way; those are thrown away
        // so that a partial list is not mistaken for the whole.
        result.items.clear();
        result.error = xml.errorString();
        return result;
    }
    if (!inChannel) {
        result.error = QStringLiteral("the document is not an update feed");
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace tolvane::update
