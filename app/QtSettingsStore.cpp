/*
 * Stores settings through a QSettings object whose file format is JSON, registered here as a pair
 * of read and write callbacks. Both constructors open the file and check the outcome at once; if
 * it did not parse, the file is moved aside and a new object is opened in place of the first.
 * After that, value() and setValue() translate between QVariant and SettingValue, and changes stay
 * in memory until QSettings writes them out.
 */
#include "app/QtSettingsStore.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

#include "kit/base/Files.h"

namespace tolvane {

namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // An empty file counts as valid settings with no entries. Returning false here would make
    // QSettings report a format error, and the file would be set aside.
    if (bytes.trimmed().isEmpty()) return true;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Text that does not parse gives a null document, which is no object either, so broken JSON
    // and a top-level array both end here.
    if (!document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isBool())
            map.insert(it.key(), v.toBool());
        else if (v.isDouble()) {
            // JSON has one number type: a whole number reads back as an integer, any other as a double.
            const double d = v.toDouble();
            // 9007199254740992 is 2^53; below it a double holds whole numbers exactly. So 3.0
            // becomes the integer 3, 0.8 stays a double, and 1e300, though whole, stays one too
            // because the cast would overflow. A double saved as 1.0 therefore comes back from
            // value() as an int64_t once the file is read again.
            if (std::floor(d) == d && std::abs(d) < 9007199254740992.0)
                map.insert(it.key(), static_cast<qlonglong>(d));
            else
                map.insert(it.key(), d);
        } else if (v.isString())
            map.insert(it.key(), v.toString());
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    // The static registers the format once, on first use; each further registerFormat() call would
    // take another of Qt's limited custom formats.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readJson, writeJson);
    return format;
}

QString qKey(std::string_view key) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::unique_ptr<QSettings> userSettings() {
    return std::make_unique<QSettings>(jsonFormat(), QSettings::UserScope, QStringLiteral("Tolvane"),
                                       QStringLiteral("Tolvane"));
}

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(userSettings()) {
    setAsideIfUnreadable([] { return userSettings(); });
}

QtSettingsStore::QtSettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, jsonFormat())) {
    setAsideIfUnreadable([path] { return std::make_unique<QSettings>(path, jsonFormat()); });
}

void QtSettingsStore::setAsideIfUnreadable(const std::function<std::unique_ptr<QSettings>()>& reopen) {
    // QSettings would replace a file it cannot read with what it holds, and the user's settings
    // would be gone for good; set aside, the file can still be looked at.
    if (settings_->status() != QSettings::FormatError) return;
    // Read before the reset, since the path comes from the object about to be destroyed.
    const QString path = settings_->fileName();
    settings_.reset();
    if (const auto ec =
            files::moveAside(QFile::encodeName(path).toStdString(), QDateTime::currentSecsSinceEpoch()))
        qWarning("Tolvane: the settings file %s could not be read or set aside: %s", qPrintable(path),
                 ec.message().c_str());
    settings_ = reopen();
}

std::optional<SettingValue> QtSettingsStore::value(std::string_view key) const {
    const QString k = qKey(key);
    // Separates a key that was never stored from one that holds a value, so callers can apply
    // their own default.
    if (!settings_->contains(k)) return std::nullopt;
    const QVariant v = settings_->value(k);
    switch (v.typeId()) {
        case QMetaType::Bool:
            return SettingValue(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return SettingValue(static_cast<int64_t>(v.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return SettingValue(v.toDouble());
        case QMetaType::QString:
            return SettingValue(v.toString().toStdString());
        default:
            // A value of another type looks to the caller just like a missing key.
            return std::nullopt;
    }
}

void QtSettingsStore::setValue(std::string_view key, SettingValue value) {
    QVariant v;
    std::visit(
        [&v](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // QVariant takes no std::string, and int64_t may be a type for which it has no exact
            // constructor, so both are converted by hand; the remaining types are assigned as they
            // are.
            if constexpr (std::is_same_v<T, std::string>)
                v = QString::fromStdString(x);
            else if constexpr (std::is_same_v<T, int64_t>)
                v = static_cast<qlonglong>(x);
            else
                v = x;
        },
        value);
    settings_->setValue(qKey(key), v);
}

void QtSettingsStore::remove(std::string_view key) {
    settings_->remove(qKey(key));
}

void QtSettingsStore::sync() {
    settings_->sync();
}

}  // namespace tolvane
