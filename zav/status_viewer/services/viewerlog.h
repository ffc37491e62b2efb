#pragma once

#include <QDebug>

// Viewer log lines carry the source file, line and function before the text:
//   ZLOG() << "error get setting";
#define ZLOG()         \
    qDebug().noquote() \
        << QStringLiteral("%1(%2) %3:").arg(QLatin1String(__FILE__)).arg(__LINE__).arg(QLatin1String(Q_FUNC_INFO))
