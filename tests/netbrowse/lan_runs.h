#pragma once

// What the LAN tests read back from netbrowse_lan_lister's output.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "support/lan_fixture.h"

namespace lanruns {

struct Run {
    qint64 ms = 0;
    QStringList lines;
};

struct WindowResult {
    int exitCode = -1;
    QVector<Run> runs;
    QStringList messages;
    int asked = -1;
};

inline WindowResult parseWindow(int exitCode, const QByteArray& output) {
    WindowResult result;
    result.exitCode = exitCode;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("RUN ")))
            result.runs.push_back({line.mid(4).toLongLong(), {}});
        else if (line == QLatin1String("END") || line.isEmpty())
            continue;
        else if (line.startsWith(QLatin1String("MESSAGE ")))
            result.messages << line.mid(8);
        else if (line.startsWith(QLatin1String("ASKED ")))
            result.asked = line.mid(6).toInt();
        else if (!result.runs.isEmpty())
            result.runs.back().lines << line;
    }
    return result;
}

// The Path Information window run in the LAN's client namespace with the name typed.
inline WindowResult runWindow(const testsupport::LanFixture& lan, const QString& name,
                              int refreshes = 0) {
    QByteArray output;
    const int code = lan.runInClient(QStringLiteral(LAN_LISTER),
                                     {QStringLiteral("window"), name, QString::number(refreshes)},
                                     &output, 90000, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    return parseWindow(code, output);
}

// One enumeration in the client namespace: "CODE n" then "REC type display usage name" lines;
// the "DONE code ms" line in done.
inline QStringList runEnumeration(const testsupport::LanFixture& lan, const QString& type,
                                  const QString& name, QString* done = nullptr) {
    QByteArray output;
    lan.runInClient(QStringLiteral(LAN_LISTER), {QStringLiteral("enum"), type, name}, &output,
                    60000, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    QStringList records;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("REC ")) || line.startsWith(QLatin1String("CODE ")))
            records << line;
        else if (line.startsWith(QLatin1String("DONE ")) && done)
            *done = line;
    }
    return records;
}

} // namespace lanruns
