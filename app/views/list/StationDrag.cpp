/*
 * Writes station ids into drag data and reads them back, one per line. encode() offers the same
 * text in two formats; stationIDs() prefers the private one and falls back to plain text.
 */
#include "app/views/list/StationDrag.h"

#include <QMimeData>

namespace tolvane {

namespace {

std::vector<std::string> lines(const QString& text) {
    std::vector<std::string> ids;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Trimming also drops the "\r" of Windows line ends: "a\r\n \r\nb" gives "a" and "b".
        const QString id = line.trimmed();
        if (!id.isEmpty()) ids.push_back(id.toStdString());
    }
    return ids;
}

}  // namespace

bool StationDrag::canDecode(const QMimeData& data) {
    return data.hasFormat(mimeType) || data.hasText();
}

std::vector<std::string> StationDrag::stationIDs(const QMimeData& data) {
    QString text;
    if (data.hasFormat(mimeType)) {
        const QByteArray bytes = data.data(mimeType);
        // Checked before decoding. Data over a limit is refused whole, never cut short.
        if (bytes.size() > byteLimit) return {};
        text = QString::fromUtf8(bytes);
    } else if (data.hasText()) {
        text = data.text();
    }
    if (text.size() > byteLimit) return {};
    std::vector<std::string> ids = lines(text);
    if (ids.size() > idLimit) return {};
    return ids;
}

void StationDrag::encode(QMimeData& data, const std::vector<std::string>& ids) {
    QStringList lines;
    for (const std::string& id : ids) lines << QString::fromStdString(id);
    const QString text = lines.join(u'\n');
    data.setData(mimeType, text.toUtf8());
    data.setText(text);
}

}  // namespace tolvane
