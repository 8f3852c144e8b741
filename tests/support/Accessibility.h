#pragma once

// What a program shows, read as a screen reader reads it: over AT-SPI, on the accessibility bus
// that the test's private session bus starts. The program joins it when started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <optional>

namespace testpeers::atspi {

// One object of an application's accessibility tree.
struct Node {
    QString service;
    QString path;
};

inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString tableInterface = QStringLiteral("org.a11y.atspi.Table");

inline QDBusConnection accessibilityBus() {
    static const QDBusConnection bus = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
            QDBus::Block, 10000);
        const QString address = reply.arguments().value(0).toString();
        return QDBusConnection::connectToBus(address, QStringLiteral("tolvane-test-a11y"));
    }();
    return bus;
}

inline QDBusMessage ask(const Node& node, const QString& interface, const QString& method,
                        const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(args);
    return accessibilityBus().call(call, QDBus::Block, 2000);
}

// A reference (service, object path) read from a reply.
inline Node readNode(const QDBusArgument& argument) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

inline QList<Node> children(const Node& node) {
    QList<Node> found;
    const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.arguments().isEmpty()) return found;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) found.append(readNode(list));
    list.endArray();
    return found;
}

inline QVariant property(const Node& node, const QString& interface, const QString& name) {
    const QDBusMessage reply = ask(node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("Get"), {interface, name});
    return reply.arguments().isEmpty() ? QVariant()
                                       : reply.arguments().first().value<QDBusVariant>().variant();
}

// The accessibility root of the application that process `pid` runs, if it has joined.
inline std::optional<Node> applicationOf(qint64 pid) {
    if (!accessibilityBus().isConnected()) return std::nullopt;
    for (const Node& app : children({QStringLiteral("org.a11y.atspi.Registry"),
                                     QStringLiteral("/org/a11y/atspi/accessible/root")})) {
        if (accessibilityBus().interface()->servicePid(app.service).value() == pid) return app;
    }
    return std::nullopt;
}

struct Table {
    Node node;
    QString name;
    int rows = -1;
};

// The application's tables; their cells are not walked. A walk that takes longer than a few seconds
// ends with what it found.
inline QList<Table> tables(const Node& application) {
    QList<Table> found;
    QList<Node> pending{application};
    QDeadlineTimer deadline(10000);
    for (int visited = 0; !pending.isEmpty() && visited < 5000 && !deadline.hasExpired(); ++visited) {
        const Node node = pending.takeFirst();
        const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetInterfaces"));
        const QStringList interfaces = reply.arguments().value(0).toStringList();
        if (interfaces.contains(tableInterface)) {
            found.append({node, property(node, accessibleInterface, "Name").toString(),
                          property(node, tableInterface, "NRows").toInt()});
            continue;
        }
        pending.append(children(node));
    }
    return found;
}

// The names of the cells of a table's row, as a screen reader reads them.
inline QStringList rowNames(const Node& table, int row) {
    QStringList names;
    const int columns = property(table, tableInterface, "NColumns").toInt();
    for (int column = 0; column < columns; ++column) {
        const QDBusMessage reply =
            ask(table, tableInterface, QStringLiteral("GetAccessibleAt"), {row, column});
        if (reply.arguments().isEmpty()) continue;
        const Node cell = readNode(reply.arguments().first().value<QDBusArgument>());
        names.append(property(cell, accessibleInterface, "Name").toString());
    }
    return names;
}

// Walking the tree takes a while: the waits below count it against `deadline`, as QTRY would not.

// The application that `program` runs once it has joined the accessibility bus, unless it ends first.
inline std::optional<Node> waitForApplication(const QProcess& program, const QDeadlineTimer& deadline) {
    std::optional<Node> application;
    while (!(application = applicationOf(program.processId())) && program.state() == QProcess::Running &&
           !deadline.hasExpired())
        QTest::qWait(200);
    return application;
}

// The table named `name` (any table when it is empty) that lists the most rows, once it lists at
// least `rows`; else the one that the last walk before the deadline found.
inline std::optional<Table> waitForTable(const Node& application, const QString& name, int rows,
                                         const QDeadlineTimer& deadline) {
    for (;;) {
        std::optional<Table> table;
        for (const Table& candidate : tables(application))
            if ((name.isEmpty() || candidate.name == name) && (!table || candidate.rows > table->rows))
                table = candidate;
        if ((table && table->rows >= rows) || deadline.hasExpired()) return table;
        QTest::qWait(500);
    }
}

}  // namespace testpeers::atspi
