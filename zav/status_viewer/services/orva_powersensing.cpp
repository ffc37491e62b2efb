// powerSensing.xml: the load-sensing layout of the power feature. The file
// is read line by line, not as XML: each line is split into tokens at "<",
// white space, "=", '"' and "/>", and keywords are found by case-insensitive
// substring tests. Sections:
//
//   <powerSensing CompartmentID="0"> ... </powerSensing>
//       <signal sensingmoduleId="M1" index="3"/>            source of the compartment
//       <signal SignalName="x" MsgId="100" dlc="8" StartBit="0" BitSize="16"
//               Order="1" Factor="0.01" Offset="0" ch="2"/>   CAN signal definition
//   <powerSensing DomainID="1"> ... </powerSensing>
//       <signal sensingmoduleId="M2" index="0"/>            one load of the domain
//
// Every index taken from the file is checked against its table: compartment
// ids 0-1, domains 0-2, 101 loads per domain, four signal definitions.
#include "orva.h"

#include "datahub/powersensingtables.h"
#include "viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr qint64 kReadPieceBytes = 255;  // a longer line is read in pieces of 254 bytes
constexpr int kNoDomain = 9999;

struct SignalLine {
    QString moduleId;
    QString index;
    bool isSignal = false;
    quint32 channel = 0;
    quint32 msgId = 0;
    quint32 dlc = 0;
    quint32 startBit = 0;
    quint32 bitSize = 0;
    quint8 order = 0;
    double factor = 0.0;
    double offset = 0.0;
};

QStringList tokensOf(const QByteArray& line)
{
    static const QRegularExpression separators(QStringLiteral("<|\\s+|=|\"|/>"));
    return QString::fromLatin1(line).split(separators, Qt::SkipEmptyParts);
}

bool has(const QString& text, const char* keyword)
{
    return text.contains(QLatin1String(keyword), Qt::CaseInsensitive);
}

int toInt(const QString& text)
{
    return text.toInt();
}  // 0 when it does not parse

// Walks the tokens of one line; a keyword with a value takes the next token
// (none when it is the last token).
SignalLine parseLine(const QStringList& tokens, bool compartment)
{
    SignalLine line;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        const bool hasValue = i + 1 < tokens.size();
        const QString value = hasValue ? tokens[i + 1] : QString();
        auto take = [&] {
            if (hasValue)
                ++i;
        };
        if (compartment && has(token, "SignalName")) {
            line.isSignal = true;
            take();
        } else if (has(token, "signal")) {
            // the element name
        } else if (has(token, "sensingmoduleId")) {
            line.moduleId = value;
            take();
        } else if (has(token, "index")) {
            line.index = value;
            take();
        } else if (!compartment) {
            // inside a domain section only the source is read
        } else if (has(token, "MeasurementName")) {
            line.isSignal = true;
            take();
        } else if (has(token, "MsgId")) {
            line.isSignal = true;
            line.msgId = quint32(toInt(value));
            take();
        } else if (has(token, "dlc")) {
            line.isSignal = true;
            line.dlc = quint32(toInt(value));
            take();
        } else if (has(token, "canMessageName")) {
            line.isSignal = true;
            take();
        } else if (has(token, "StartBit")) {
            line.isSignal = true;
            line.startBit = quint32(toInt(value));
            take();
        } else if (has(token, "BitSize")) {
            line.isSignal = true;
            line.bitSize = quint32(toInt(value));
            take();
        } else if (has(token, "Order")) {
            line.isSignal = true;
            line.order = quint8(toInt(value));
            take();
        } else if (has(token, "Factor")) {
            line.isSignal = true;
            line.factor = value.toDouble();
            take();
        } else if (has(token, "Offset")) {
            line.isSignal = true;
            line.offset = value.toDouble();
            take();
        } else if (has(token, "ch")) {
            line.isSignal = true;
            line.channel = quint8(toInt(value));
            take();
        }
    }
    return line;
}

int sectionId(const QStringList& tokens)
{
    return tokens.size() >= 3 ? toInt(tokens[2]) : -1;
}

}  // namespace

bool ORVA::loadPowerSensing(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true;

    clearPowerDomainLoadCounts();
    int signalSlot = 0;
    int loadCount = 0;
    int lastDomain = kNoDomain;
    const bool haveStatusBlock = ZAVController::getStatusBlock() != nullptr;

    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(kReadPieceBytes);
        const QStringList tokens = tokensOf(raw);
        if (tokens.isEmpty() || tokens.first() == QLatin1String("!--"))
            continue;
        const QString line = QString::fromLatin1(raw);

        if (has(line, "CompartmentID")) {
            const int compartment = sectionId(tokens);
            while (!file.atEnd()) {
                const QByteArray inner = file.readLine(kReadPieceBytes);
                if (has(QString::fromLatin1(inner), "/powerSensing"))
                    break;
                const SignalLine fields = parseLine(tokensOf(inner), true);
                if (!fields.moduleId.isEmpty()) {
                    if (compartment >= 0 && compartment < PowerSensingTables::kCompartments)
                        setPowerCompartmentSource(compartment, fields.moduleId, fields.index);
                    else
                        ZLOG() << "powerSensing.xml: no compartment" << compartment;
                } else if (fields.isSignal) {
                    if (signalSlot < kPwrSignalDefCount && haveStatusBlock)
                        ZAVController::setPwrSignalDef(signalSlot, fields.channel, fields.msgId, fields.dlc,
                                                       fields.startBit, fields.bitSize, fields.order, fields.factor,
                                                       fields.offset, 1);
                    else if (signalSlot >= kPwrSignalDefCount)
                        ZLOG() << "powerSensing.xml: more than" << kPwrSignalDefCount << "signal definitions";
                    ++signalSlot;
                }
            }
        } else if (has(line, "DomainID")) {
            const int domain = sectionId(tokens);
            while (!file.atEnd()) {
                const QByteArray inner = file.readLine(kReadPieceBytes);
                if (has(QString::fromLatin1(inner), "/powerSensing")) {
                    appendPowerDomainLoadCount(QString::number(loadCount));
                    break;
                }
                const SignalLine fields = parseLine(tokensOf(inner), false);
                if (fields.moduleId.isEmpty())
                    continue;
                if (domain < 0 || domain >= PowerSensingTables::kDomains) {
                    ZLOG() << "powerSensing.xml: no domain" << domain;
                    continue;
                }
                if (domain != lastDomain) {
                    lastDomain = domain;
                    loadCount = 0;
                }
                if (loadCount >= PowerSensingTables::kLoadsPerDomain) {
                    ZLOG() << "powerSensing.xml: more than" << PowerSensingTables::kLoadsPerDomain << "loads in domain"
                           << domain;
                    continue;
                }
                setPowerDomainLoad(domain, loadCount, fields.moduleId, fields.index);
                ++loadCount;
            }
        }
    }
    return true;
}
