/*
 * Keeps ECU reprogramming packages under the store root, one folder per "<source>/<id>" key, and
 * runs their menus through the engine. Packages arrive from zip archives on removable media, from
 * server downloads in tmp/ and from the PC. A worker thread unpacks each archive into a private
 * folder and posts it back; the GUI thread gives it a free id, places it with one folder rename
 * and parses its descriptor into m_reprogInfoMap. Requests wait in m_requestQueue. A one-second
 * timer starts the next request when idle, then polls the engine's status record until a fresh
 * final state or a timeout, and each end writes a history line and a result record. start must run
 * before any tick, and m_startingUp changes which automatic runs a load queues.
 */
#include "ecuReprogram/ecureprogrammanager.h"

#include "common/app_state.h"
#include "common/monitor_frame.h"
#include "common/status_block.h"
#include "ecuReprogram/ecureprogresult.h"
#include "ecuReprogram/reprogrampolicy.h"
#include "engine/apps/ecu_menu.h"
#include "engine/policy/policy_info.h"
#include "parser/xmlfileio.h"
#include "services/appdir.h"
#include "services/orva.h"
#include "platform/archive_extractor.h"
#include "platform/device_paths.h"
#include "sync/syncmessage.h"
#include "sync/syncprotocol.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One tick is one status poll, so m_pollsUnchanged counts whole seconds without change.
constexpr int kTickMs = 1000;
constexpr char kDescriptorName[] = "reprogram_policy.xml";
constexpr char kTmpFolder[] = "tmp";
// mkdtemp needs the trailing XXXXXX; initialize turns them into "*" to find folders left over.
constexpr char kImportFolderPattern[] = ".import-XXXXXX";
// %1 is a device name from removableDevices; DevicePaths::map turns the result into the real mount
// path.
constexpr char kMediaImportFolder[] = "/media/%1/ecu_reprogram/";
constexpr char kZipFilter[] = "*.zip";
// Ids fit a qint16 (0 to 32767), so nextFreeFileId's table has 32768 slots.
constexpr qint16 kMaxFileId = std::numeric_limits<qint16>::max();
// Engine stop bytes of MSG_ECU_MENU.
constexpr quint8 kEcuMenuStop = 0xFE;
constexpr quint8 kEcuMenuCancel = 0xFF;
// Measurement application start/stop bytes.
constexpr quint8 kAppStop = 0;
constexpr quint8 kAppStart = 1;
// B+ must be above this for a run.
constexpr double kMinBPlusVoltage = 11.0;
// The attached data of one result record is capped; files beyond are logged
// and left out.
constexpr qint64 kMaxAttachedBytes = 16 * 1024 * 1024;
constexpr char kTimeoutMessage[] = "Time-out";
constexpr char kNotStartedMessage[] = "Not started";
// A package key in a log line is cut here (a refused one may be any length).
constexpr int kLoggedPathChars = 128;

// A folder name that stays one folder below its parent.
bool isPlainName(const QString& name)
{
    // Rejects empty names, "." and "..", and any slash or NUL, so the joined path cannot leave its
    // parent: "a/b" and ".." are both refused.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// A package key "<source name>/<folder>".
bool isPackageKey(const QString& key)
{
    // "<source name>/12" splits into two parts and passes; "<source name>/12/x" splits into three
    // and fails.
    const QStringList parts = key.split(QLatin1Char('/'));
    return parts.size() == 2 && reprogSourceOf(parts[0]) >= 0 && isPlainName(parts[1]);
}

QString keyOf(int source, const QString& fileId)
{
    return reprogSourceName(source) + QLatin1Char('/') + fileId;
}

// True when path is a real folder (not a link to one).
bool isRealFolder(const QString& path)
{
    // lstat reports a link as a link, so a link to a folder is not a real folder.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens a regular file for appending without following a link; -1 on failure.
int openForAppend(const QString& path)
{
    // O_NOFOLLOW makes open fail when the last name is a link; the fstat check then refuses
    // anything that is not a regular file, such as a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAndClose(int fd, const QByteArray& bytes)
{
    qint64 written = 0;
    bool ok = true;
    // The loop goes on after partial writes and retries on EINTR. A write returning 0 ends it as a
    // failure so that it cannot spin.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += n;
    }
    // fsync comes before close so that a true result means the bytes reached the device; a failed
    // close also counts as a failure.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

// Reads a regular file without following a link; false when it is none.
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // The size limit is checked before reading, and again after reading in case the file grew in
    // between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile owns fd once the open succeeds; only a failed open leaves fd
    // to be closed here.
    bool ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (ok) {
        *bytes = zav::viewer::readAtMost(file, maxBytes);
        ok = bytes->size() <= maxBytes && file.error() == QFileDevice::NoError;
    } else {
        ::close(fd);
    }
    return ok;
}

// Removes everything inside a folder (links as links), keeping the folder.
void emptyFolder(const QString& path)
{
    const QDir dir(path);
    // Hidden and system entries are included, so sockets and links are removed too; a failed
    // removal is logged and the rest still go.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QFileInfo entry(dir.filePath(name));
        const bool removed = entry.isDir() && !entry.isSymLink() ? ORVA::removeDirRecursively(entry.filePath())
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            ZLOG() << "cannot remove" << entry.filePath();
    }
}

// A snapshot of the engine's record, for change detection.
QByteArray recordBytes(const ECU_REPROG_STATUS_s* status)
{
    // The whole record, byte for byte, is what counts as a change, not only its state field.
    return QByteArray(reinterpret_cast<const char*>(status), int(sizeof *status));
}

bool isFinalState(quint32 state)
{
    return state == APP_STATE_COMPLETE || state == APP_STATE_ERROR;
}

QString recordMessage(const ECU_REPROG_STATUS_s* status)
{
    // The message array need not end in NUL; qstrnlen stops at the array's size.
    return QString::fromUtf8(status->message, int(qstrnlen(status->message, sizeof status->message)));
}

// The files a package brought (name -> size): its plain top-level files
// without what runs add (history.log and the engine's <menu id>.log).
QMap<QString, qint64> packageFiles(const QString& folder)
{
    // Matches names that are all digits before ".log": "3.log" is skipped, "a3.log" is kept.
    static const QRegularExpression menuLog(QStringLiteral("^[0-9]+\\.log$"));
    QMap<QString, qint64> files;
    // Only plain top-level files count; subfolders such as result/ and links are left out.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QLatin1String(kEcuHistoryFileName) || menuLog.match(entry.fileName()).hasMatch())
            continue;
        files.insert(entry.fileName(), entry.size());
    }
    return files;
}

bool sameFileContent(const QString& left, const QString& right)
{
    QFile a(left);
    QFile b(right);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunkBytes = 64 * 1024;
    // Both files are read in equal chunks, and a must not end before b; samePackageFiles has
    // already found the sizes equal.
    while (!a.atEnd()) {
        if (a.read(kChunkBytes) != b.read(kChunkBytes))
            return false;
    }
    return b.atEnd();
}

// Whether two package folders hold the same files with the same content.
bool samePackageFiles(const QString& left, const QString& right)
{
    const QMap<QString, qint64> files = packageFiles(left);
    // A folder with no package files never matches another one.
    if (files.isEmpty() || files != packageFiles(right))
        return false;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        if (!sameFileContent(left + QLatin1Char('/') + it.key(), right + QLatin1Char('/') + it.key()))
            return false;
    return true;
}

}  // namespace

// One archive of an import after the unpacking thread has looked at it.
struct UnpackedArchive {
    QString zipPath;
    // Set only once mkdtemp succeeded; takeArchive removes it after placing or refusing.
    QString importFolder;  // its private folder, removed once taken; empty when none was made
    // The files/ folder inside importFolder that the extractor fills.
    QString files;         // the unpacked files, when it is not refused
    // Empty when the archive is accepted.
    QString refusal;       // why it is not imported, for the user
};

UnpackedArchive EcuReprogramManager::unpackArchive(const QString& zipPath, const QString& root)
{
    UnpackedArchive archive;
    archive.zipPath = zipPath;
    QByteArray pattern = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(kImportFolderPattern));
    // mkdtemp fills in the Xs of pattern in place, so pattern then names the folder it made.
    if (!::mkdtemp(pattern.data())) {
        ZLOG() << "cannot make an import folder:" << std::strerror(errno);
        // An empty error matches no kind in refusalReason, so the user sees the device-fault text.
        archive.refusal = refusalReason(QString());
        return archive;
    }
    archive.importFolder = QFile::decodeName(pattern);
    archive.files = archive.importFolder + QStringLiteral("/files");
    const auto result = zav::platform::extractZip(QFile::encodeName(zipPath).toStdString(),
                                                  QFile::encodeName(archive.files).toStdString());
    if (!result.ok) {
        ZLOG() << "refused" << zipPath << ":" << QString::fromStdString(result.error);
        archive.refusal = refusalReason(QString::fromStdString(result.error));
        return archive;
    }
    // The package must carry a readable descriptor at its top level.
    archive.refusal = descriptorProblem(archive.files);
    return archive;
}

QStringList EcuReprogramManager::removableDevices()
{
    // The fixed list of mount names that importArchives looks under.
    return {QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("usb-sda1"), QStringLiteral("usb-sdb1")};
}

EcuReprogramManager::EcuReprogramManager(QObject* parent) : QObject(parent)
{
    initialize();
}

EcuReprogramManager::~EcuReprogramManager()
{
    // An import still unpacking stops after its current archive; what it
    // left goes at the next start.
    if (m_importThread) {
        // The thread checks m_importCancelled before each archive, so wait blocks only until the
        // unpack in progress ends.
        m_importCancelled = true;
        m_importThread->wait();
        delete m_importThread;
    }
}

QString EcuReprogramManager::storeRoot()
{
    return zav::viewer::appDir() + QStringLiteral("/reprogram");
}

QString EcuReprogramManager::getReprogFolderPath(const QString& key)
{
    return storeRoot() + QLatin1Char('/') + key;
}

// ---- store ---------------------------------------------------------------------------

void EcuReprogramManager::initialize()
{
    // Folders are made first, so the clean-up below and later imports find them.
    createFolders();
    // Imports and downloads left half-done by a power cut.
    emptyFolder(storeRoot() + QLatin1Char('/') + QLatin1String(kTmpFolder));
    // Leftover .import-* folders directly under the store root are removed whole; links are not
    // followed.
    const QFileInfoList imports =
        QDir(storeRoot())
            .entryInfoList(
                {QString::fromLatin1(kImportFolderPattern).replace(QStringLiteral("XXXXXX"), QStringLiteral("*"))},
                QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& leftOver : imports)
        ORVA::removeDirRecursively(leftOver.absoluteFilePath());
    // A new manager starts idle, with no measurement application marked as stopped and both
    // precondition checks on.
    m_runState = kStateIdle;
    m_elapsedTime = 0;
    m_stoppedCcp = m_stoppedJ1979 = m_stoppedDiag = false;
    m_checkIgn = m_checkBPlus = true;
}

void EcuReprogramManager::createFolders()
{
    const QString root = storeRoot();
    const QStringList folders = {root,
                                 root + QLatin1Char('/') + QLatin1String(kEcuResultFolder),
                                 root + QLatin1Char('/') + QLatin1String(kTmpFolder),
                                 root + QLatin1Char('/') + reprogSourceName(REPROG_SOURCE_SERVER),
                                 root + QLatin1Char('/') + reprogSourceName(REPROG_SOURCE_SD),
                                 root + QLatin1Char('/') + reprogSourceName(REPROG_SOURCE_PC)};
    // A folder that cannot be made is only logged; later steps fail on it in their own way.
    for (const QString& folder : folders)
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
            qDebug().noquote() << QStringLiteral("make ecu temp path failed : %1").arg(folder);
}

void EcuReprogramManager::start()
{
    // The timer is made once and is deleted by stop, so a start after a stop makes a new one.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kTickMs);
        connect(m_timer, &QTimer::timeout, this, &EcuReprogramManager::udpateState);
    }
    m_timer->start();
    // m_syncClient, when set, takes the place of the SyncProtocol instance; the connections are
    // kept so that stop removes exactly these.
    SyncProtocol* client = m_syncClient ? m_syncClient : SyncProtocol::getInstance();
    m_syncConnections << connect(client, &SyncProtocol::ecuReprogDownFinished, this,
                                 &EcuReprogramManager::ecuReprogDataDownloaded)
                      << connect(client, &SyncProtocol::noEcuReprogData, this, &EcuReprogramManager::noEcuReprogData)
                      << connect(client, &SyncProtocol::recvError, this, &EcuReprogramManager::recvError)
                      << connect(client, &SyncProtocol::requestFailed, this, &EcuReprogramManager::syncRequestFailed)
                      << connect(client, &SyncProtocol::ecuPackageRefused, this,
                                 &EcuReprogramManager::ecuPackageRefused);
    // This first load still sees m_startingUp set, so it queues the automatic runs of startup;
    // every later load follows the other rule.
    loadAllReprogInfo();
    m_startingUp = false;
}

void EcuReprogramManager::stop()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    // Only the connections made by start are removed; other connections to this object stay.
    for (const QMetaObject::Connection& connection : qAsConst(m_syncConnections))
        disconnect(connection);
    m_syncConnections.clear();
}

void EcuReprogramManager::loadAllReprogInfo()
{
    // The map is rebuilt from the folders; each package accepted again also queues its automatic
    // runs again.
    m_reprogInfoMap.clear();
    for (int source = 0; source < kReprogSourceCount; ++source) {
        const QDir dir(storeRoot() + QLatin1Char('/') + reprogSourceName(source));
        // Links and hidden folders, such as .incoming-*, are not listed; names are taken in
        // case-insensitive order.
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names)
            setReprogInfoItem(name, source);
    }
    emit reprogInfoUpdated();
}

bool EcuReprogramManager::setReprogInfoItem(QString fileId, int source)
{
    // Refuses an unknown source or a name that could leave the source folder.
    if (reprogSourceName(source).isEmpty() || !isPlainName(fileId)) {
        ZLOG() << "refused package name" << source << fileId;
        return false;
    }
    const QString key = keyOf(source, fileId);
    const QString folder = getReprogFolderPath(key);
    const QString descriptor = folder + QLatin1Char('/') + QLatin1String(kDescriptorName);
    // The package folder must be a real folder, and its descriptor a regular file rather than a
    // link.
    if (!isRealFolder(folder) || !QFileInfo(descriptor).isFile() || QFileInfo(descriptor).isSymLink()) {
        qDebug().noquote() << QStringLiteral("Reprogram_policy file does not exist!! : %1").arg(descriptor);
        return false;
    }
    ReprogInfo info;
    ReprogramPolicy policy;
    if (!policy.parse(descriptor, &info, &info.menus)) {
        qDebug().noquote() << QStringLiteral("%1 : Reprogram_policy parse failed (%2)")
                                  .arg(QLatin1String("EcuReprogramManager::setReprogInfoItem"), policy.lastError());
        return false;
    }
    if (source == REPROG_SOURCE_SERVER)
        info.serverFileId = fileId.toInt();  // 0 when not a number
    // The automatic runs are queued under the key before the entry is stored; an entry already
    // under the key is replaced below.
    queueAutomaticRuns(key, info);
    info.source = source;
    info.hasHistory = QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kEcuHistoryFileName));
    m_reprogInfoMap.insert(key, info);
    return true;
}

void EcuReprogramManager::queueAutomaticRuns(const QString& key, const ReprogInfo& info)
{
    for (auto it = info.menus.constBegin(); it != info.menus.constEnd(); ++it) {
        const ReprogMenuItem& menu = it.value();
        // Only function menus with a nonzero autoStart run by themselves.
        if (menu.kind != REPROG_MENU_FUNCTION || menu.autoStart == 0)
            continue;
        // At startup autoStart 1 is skipped; after it, 4 and 5 are. Example: a menu with autoStart
        // 5 runs only at startup, and its result is not saved.
        if (m_startingUp ? menu.autoStart == 1 : (menu.autoStart == 4 || menu.autoStart == 5))
            continue;
        // autoStart 3 and 5 run without writing a result record.
        const bool saveResult = menu.autoStart != 3 && menu.autoStart != 5;
        addReprogRequest(key, it.key(), REPROG_MENU_FUNCTION, saveResult);
    }
}

qint16 EcuReprogramManager::getLastFileId(int sourceIndex)
{
    // Returns -1 for an unknown source or a folder with no numeric name.
    const QString& sourceName = reprogSourceName(sourceIndex);
    if (sourceName.isEmpty())
        return -1;
    const QDir dir(storeRoot() + QLatin1Char('/') + sourceName);
    int largest = -1;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const int id = name.toInt(&isNumber, 10);
        // Folder names outside 0..32767 and non-numbers are ignored; toInt also reads a name like
        // "007" as 7.
        if (isNumber && id >= 0 && id <= kMaxFileId && id > largest)
            largest = id;
    }
    return qint16(largest);
}

int EcuReprogramManager::nextFreeFileId(int source, int previousId)
{
    // An id is taken by anything of its name in the source folder (a
    // package, a stray file, a link) and by a queued or running package. The
    // folder is read once: a full store holds 32,768 names.
    const QDir sourceFolder(storeRoot() + QLatin1Char('/') + reprogSourceName(source));
    // A slot is marked only for a name written the way QString::number writes it, so "007" does
    // not block id 7.
    std::vector<bool> present(std::size_t(kMaxFileId) + 1, false);
    const QStringList names = sourceFolder.entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        bool isNumber = false;
        const int id = name.toInt(&isNumber, 10);
        if (isNumber && id >= 0 && id <= kMaxFileId && name == QString::number(id))
            present[std::size_t(id)] = true;
    }
    // An id is also taken while a request for its key is queued or running, because placePackage
    // refuses such a key.
    const auto isFree = [&](int id) {
        return !present[std::size_t(id)] && !isPackageBusy(keyOf(source, QString::number(id)));
    };
    // After the previous id first; past the largest id, the lowest free one.
    for (int id = previousId + 1; id <= kMaxFileId; ++id)
        if (id >= 0 && isFree(id))
            return id;
    for (int id = 0; id <= previousId && id <= kMaxFileId; ++id)
        if (isFree(id))
            return id;
    // Every one of the 32768 ids is taken.
    return -1;
}

QStringList EcuReprogramManager::importArchives(const QStringList& devices)
{
    QStringList archives;
    for (const QString& device : devices) {
        // A device name with a slash or "..", for example, could point the media path elsewhere,
        // so it is skipped.
        if (!isPlainName(device))
            continue;
        const QDir media(QString::fromStdString(
            zav::platform::DevicePaths::map(QString::fromLatin1(kMediaImportFolder).arg(device).toStdString())));
        if (!media.exists())
            continue;
        // Only regular .zip files, not links, are taken, in case-insensitive name order, one
        // device after another.
        const QFileInfoList zips = media.entryInfoList({QLatin1String(kZipFilter)}, QDir::Files | QDir::NoSymLinks,
                                                       QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& zip : zips)
            archives << zip.absoluteFilePath();
    }
    return archives;
}

bool EcuReprogramManager::copyReprogData(QStringList& devices, int source)
{
    if (reprogSourceName(source).isEmpty()) {
        ZLOG() << "unknown source" << source;
        return false;
    }
    // Refused while an import thread is busy, since both would use the same ids.
    if (isImporting()) {
        ZLOG() << "an import is running; not started again";
        return false;
    }
    m_lastImport = ImportSummary();
    int previousId = getLastFileId(source);
    // Each archive is unpacked and taken on this thread in turn; previousId moves on with every id
    // that is used.
    for (const QString& zip : importArchives(devices))
        takeArchive(unpackArchive(zip, storeRoot()), source, &previousId);
    emit reprogInfoUpdated();
    return false;
}

bool EcuReprogramManager::startImport(const QStringList& devices, int source)
{
    if (reprogSourceName(source).isEmpty()) {
        ZLOG() << "unknown source" << source;
        return false;
    }
    if (isImporting())
        return false;
    m_lastImport = ImportSummary();
    // The source and the id to search after are kept in members, because takeImportedArchive runs
    // later, once for each posted archive.
    m_importSource = source;
    m_importPreviousId = getLastFileId(source);
    const QStringList archives = importArchives(devices);
    m_importTotal = int(archives.size());
    m_importCancelled = false;
    const QString root = storeRoot();
    // The thread gets its own copies of the archive list, the root and the gate; it touches no
    // member except m_importCancelled.
    m_importThread = QThread::create([this, archives, root, gate = m_importGate] {
        for (const QString& zip : archives) {
            if (gate)
                gate(zip);
            // A cancelled thread returns here without posting finishImport.
            if (m_importCancelled)
                return;
            const UnpackedArchive archive = unpackArchive(zip, root);
            // Each unpacked archive is posted to this object's thread, so takeArchive and the map
            // change only there, in archive order.
            QMetaObject::invokeMethod(
                this, [this, archive] { takeImportedArchive(archive); }, Qt::QueuedConnection);
        }
        // Posted after the last archive, finishImport runs after every queued take.
        QMetaObject::invokeMethod(this, &EcuReprogramManager::finishImport, Qt::QueuedConnection);
    });
    m_importThread->setObjectName(QStringLiteral("EcuImport"));
    m_importThread->start();
    emit importProgress(0, m_importTotal);
    return true;
}

void EcuReprogramManager::takeImportedArchive(const UnpackedArchive& archive)
{
    takeArchive(archive, m_importSource, &m_importPreviousId);
    // found counts refused archives too, so the progress reaches the total.
    emit importProgress(m_lastImport.found, m_importTotal);
}

void EcuReprogramManager::finishImport()
{
    if (m_importThread) {
        // The thread has posted its last call by now, so wait returns once it has ended; it is
        // deleted only then.
        m_importThread->wait();
        delete m_importThread;
        m_importThread = nullptr;
    }
    emit reprogInfoUpdated();
    emit importFinished();
}

void EcuReprogramManager::takeArchive(const UnpackedArchive& archive, int source, int* previousId)
{
    // Every archive counts as found, whether it is refused or not.
    ++m_lastImport.found;
    const QString fileName = QFileInfo(archive.zipPath).fileName();
    // Each refusal is logged and kept with the archive's file name for the summary.
    const auto refuse = [&](const QString& reason) {
        ZLOG() << "refused" << archive.zipPath << ":" << reason;
        m_lastImport.refused << RefusedArchive{fileName, reason};
    };
    // The id is chosen before any check, and every outcome below uses it up.
    const int id = nextFreeFileId(source, *previousId);
    if (id < 0) {
        refuse(tr("no free ECU package number is left"));
    } else {
        *previousId = id;  // used up also when the archive is refused
        const QString key = keyOf(source, QString::number(id));
        if (!archive.refusal.isEmpty()) {
            qDebug().noquote() << QStringLiteral("%1(%2) unzip failed")
                                      .arg(QLatin1String("EcuReprogramManager::copyReprogData"))
                                      .arg(__LINE__);
            refuse(archive.refusal);
        } else if (!placePackage(archive.files, source, qint16(id))) {
            refuse(tr("it could not be stored"));
        } else if (const QString stored = findSamePackage(source, key); !stored.isEmpty()) {
            // The same archive again (a second tap, a card read twice): the
            // package stays once.
            ORVA::removeDirRecursively(getReprogFolderPath(key));
            const QString name = m_reprogInfoMap.value(stored).name;
            m_lastImport.alreadyStored << (name.isEmpty() ? stored : name);
            ZLOG() << archive.zipPath << "holds the package" << stored << "already; not stored again";
        } else {
            // Registering the package may also queue its automatic runs.
            setReprogInfoItem(QString::number(id), source);
            ++m_lastImport.imported;
        }
    }
    // The private folder goes in every case, with whatever placing left in it.
    if (!archive.importFolder.isEmpty())
        ORVA::removeDirRecursively(archive.importFolder);
}

QString EcuReprogramManager::descriptorProblem(const QString& folder)
{
    const QString descriptor = folder + QLatin1Char('/') + QLatin1String(kDescriptorName);
    // A link is refused even when it leads to a regular file.
    if (!QFileInfo(descriptor).isFile() || QFileInfo(descriptor).isSymLink())
        return tr("it has no %1 at its top level").arg(QLatin1String(kDescriptorName));
    ReprogInfo check;
    ReprogramPolicy policy;
    // The parse only checks the descriptor; what it read is dropped.
    if (!policy.parse(descriptor, &check, &check.menus)) {
        ZLOG() << "descriptor refused:" << policy.lastError();
        return tr("its %1 cannot be read").arg(QLatin1String(kDescriptorName));
    }
    return QString();
}

QString EcuReprogramManager::refusalReason(const QString& extractorError)
{
    // The extractor's messages begin with what went wrong; most go on with
    // ": " and the entry they concern, which the user sees as it is.
    struct Kind {
        const char* prefix;
        const char* text;
        bool namesEntry;
    };
    static const Kind kKinds[] = {
        {"unsafe entry name", QT_TR_NOOP("a file name in it leads out of its folder"), true},
        {"refused entry", QT_TR_NOOP("it holds a link or a special file"), true},
        {"file too large", QT_TR_NOOP("it is too large when unpacked"), true},
        {"archive content too large", QT_TR_NOOP("it is too large when unpacked"), false},
        {"too many entries", QT_TR_NOOP("it holds too many files"), false},
        {"not a zip archive", QT_TR_NOOP("it is not a zip archive"), false},
        {"not a tar archive", QT_TR_NOOP("it is not a tar archive"), false},
        {"the archive is not gzip-compressed", QT_TR_NOOP("it is not a tar archive"), false},
        {"the archive is not a regular file", QT_TR_NOOP("it is not a regular file"), false},
        {"duplicate entry", QT_TR_NOOP("it holds a file name twice"), true},
        {"encrypted entry", QT_TR_NOOP("it holds an encrypted file"), true},
        {"damaged archive", QT_TR_NOOP("the archive is damaged"), false},
        {"empty archive", QT_TR_NOOP("the archive is empty"), false},
        {"entry larger than its declared size", QT_TR_NOOP("the archive is damaged"), true},
        {"entry shorter than its declared size", QT_TR_NOOP("the archive is damaged"), true},
        {"bad size", QT_TR_NOOP("the archive is damaged"), true},
        {"folder entry with data", QT_TR_NOOP("the archive is damaged"), true},
        {"a file stands where a folder belongs", QT_TR_NOOP("the archive is damaged"), true},
    };
    // The first kind whose prefix begins the error wins. Example: "duplicate entry: a/b.bin" gives
    // "it holds a file name twice (a/b.bin)".
    for (const Kind& kind : kKinds) {
        if (!extractorError.startsWith(QLatin1String(kind.prefix)))
            continue;
        // QT_TR_NOOP only marks the texts; tr translates them here, when they are used.
        const QString text = tr(kind.text);
        const int colon = extractorError.indexOf(QLatin1String(": "));
        // Kinds that do not name an entry, or an error without ": ", give the text alone.
        if (!kind.namesEntry || colon < 0)
            return text;
        return QStringLiteral("%1 (%2)").arg(text, extractorError.mid(colon + 2));
    }
    // The rest are the device's own faults (a folder or file that could not
    // be made or written).
    return tr("it could not be unpacked on this device");
}

bool EcuReprogramManager::encryptEcuReprogFiles(int source, short fileId)
{
    // The files placed here are the ones a server download left in tmp/.
    const QString tmp = storeRoot() + QLatin1Char('/') + QLatin1String(kTmpFolder);
    if (!isRealFolder(tmp)) {
        qDebug().noquote() << QStringLiteral("%1(%2) directory is not exist!!")
                                  .arg(QLatin1String("EcuReprogramManager::encryptEcuReprogFiles"))
                                  .arg(__LINE__);
        return false;
    }
    const bool ok = placePackage(tmp, source, fileId);
    // Whatever the move left in tmp/ goes; imports from media unpack
    // elsewhere.
    emptyFolder(tmp);
    return ok;
}

bool EcuReprogramManager::placePackage(const QString& fromFolder, int source, short fileId)
{
    // Refuses an unknown source, a negative id and, below, a key that is queued or running.
    if (reprogSourceName(source).isEmpty() || fileId < 0)
        return false;
    const QString key = keyOf(source, QString::number(fileId));
    if (isPackageBusy(key)) {
        ZLOG() << "package" << key << "is queued or running; its files stay";
        return false;
    }
    const QString sourceFolder = storeRoot() + QLatin1Char('/') + reprogSourceName(source);
    const QString target = getReprogFolderPath(key);
    // The new files gather in a hidden folder beside the target and replace
    // it in one rename; a failure leaves the old package whole.
    QByteArray pattern = QFile::encodeName(sourceFolder + QStringLiteral("/.incoming-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        ZLOG() << "cannot make" << pattern << ":" << std::strerror(errno);
        return false;
    }
    const QString incoming = QFile::decodeName(pattern);
    ::chmod(pattern.constData(), 0755);
    bool ok = true;
    // Only top-level regular files move; subfolders and links stay behind in fromFolder.
    const QFileInfoList files = QDir(fromFolder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& file : files) {
        // A failed move marks the whole placing as failed, but the remaining files are still
        // moved.
        if (!QFile::rename(file.absoluteFilePath(), incoming + QLatin1Char('/') + file.fileName())) {
            qDebug().noquote() << QStringLiteral("%1(%2) file move failed")
                                      .arg(QLatin1String("EcuReprogramManager::encryptEcuReprogFiles"))
                                      .arg(__LINE__);
            ok = false;
        }
    }
    if (ok && QFileInfo::exists(target) && !ORVA::removeDirRecursively(target))
        ok = false;
    // The target is removed just before the rename because rename does not replace a folder that
    // has content.
    if (ok && !QDir().rename(incoming, target))
        ok = false;
    if (!ok) {
        ZLOG() << "package" << key << "not placed";
        // On failure the incoming folder and every file already moved into it are removed.
        ORVA::removeDirRecursively(incoming);
    }
    return ok;
}

QString EcuReprogramManager::findSamePackage(int source, const QString& key) const
{
    const QString folder = getReprogFolderPath(key);
    for (auto it = m_reprogInfoMap.constBegin(); it != m_reprogInfoMap.constEnd(); ++it) {
        // Only packages of the same source under another key are compared; the first match in key
        // order is returned.
        if (it.key() != key && it->source == source && samePackageFiles(folder, getReprogFolderPath(it.key())))
            return it.key();
    }
    return QString();
}

void EcuReprogramManager::delReprogData(const QString& key)
{
    // A key that is not "<source>/<plain name>" could name a path outside the store, so it is
    // refused.
    if (!isPackageKey(key)) {
        ZLOG() << "refused package key" << key;
        return;
    }
    // A running run of the package is cancelled and its queued requests dropped before the files
    // go.
    if (m_runState == kStateRunning && m_currentRequest.path == key)
        cancelReprogram();
    dropQueuedRequests([&](const ReprogRequest& request) { return request.path == key; });
    m_reprogInfoMap.remove(key);
    const QString folder = getReprogFolderPath(key);
    // The isSymLink test also catches a dangling link, for which exists is false.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        ORVA::removeDirRecursively(folder);
    emit reprogInfoUpdated();
}

void EcuReprogramManager::clearServerReprogData()
{
    if (m_runState == kStateRunning && isServerReprogData(m_currentRequest.path))
        cancelReprogram();
    dropQueuedRequests([](const ReprogRequest& request) { return isServerReprogData(request.path); });
    // The keys are copied first because delReprogData removes entries from the map during the
    // loop.
    const QStringList keys = m_reprogInfoMap.keys();
    for (const QString& key : keys)
        if (m_reprogInfoMap.value(key).source == REPROG_SOURCE_SERVER)
            delReprogData(key);
}

void EcuReprogramManager::dropQueuedRequests(const std::function<bool(const ReprogRequest&)>& matches)
{
    for (auto it = m_requestQueue.begin(); it != m_requestQueue.end();) {
        // erase returns the next element, so the loop does not step past one.
        if (matches(*it))
            it = m_requestQueue.erase(it);
        else
            ++it;
    }
}

void EcuReprogramManager::requestEcuReprogData()
{
    // The flag lets syncRequestFailed tell a failure of this request from failures of others.
    m_serverRequestOpen = true;
    (m_syncClient ? m_syncClient : SyncProtocol::getInstance())->sendRequest(ECU_REPROGRAM_REQ);
}

void EcuReprogramManager::closeServerConnection()
{
    m_serverRequestOpen = false;
    (m_syncClient ? m_syncClient : SyncProtocol::getInstance())->cancelRequest(ECU_REPROGRAM_REQ);
}

bool EcuReprogramManager::isServerReprogData(const QString& key)
{
    // The source is the part before the first slash: "<server source name>/12" is server data.
    return key.section(QLatin1Char('/'), 0, 0) == reprogSourceName(REPROG_SOURCE_SERVER);
}

void EcuReprogramManager::ecuReprogDataDownloaded(int from, int ecufileID, bool isRemoved)
{
    // Any answer closes the open request.
    m_serverRequestOpen = false;
    const QString tmp = storeRoot() + QLatin1Char('/') + QLatin1String(kTmpFolder);
    // Only server packages with ids 0 to 32767 are taken; anything else leaves tmp/ emptied.
    if (from != REPROG_SOURCE_SERVER || ecufileID < 0 || ecufileID > kMaxFileId) {
        ZLOG() << "refused package" << from << ecufileID << "(ids are 0 to 32767)";
        emptyFolder(tmp);
        return;
    }
    const QString idText = QString::number(ecufileID);
    const QString key = keyOf(REPROG_SOURCE_SERVER, idText);
    QString message;
    if (isRemoved) {
        delReprogData(key);  // cancels a run of it first
        message = tr("ECU Data removed from server\nECU File ID : ");
    } else if (m_runState == kStateRunning && m_currentRequest.path == key) {
        // Never pull the files from under a running reprogramming; the
        // server offers the package again on the next request.
        ZLOG() << "package" << key << "is running; download refused";
        emptyFolder(tmp);
        message = tr("ECU Data in use, download refused\nECU File ID : ");
    } else {
        // Queued requests for the key are dropped first; otherwise placePackage would refuse the
        // key as busy.
        dropQueuedRequests([&](const ReprogRequest& request) { return request.path == key; });
        // A package that cannot be listed never replaces the one stored under its id.
        QString problem = descriptorProblem(tmp);
        if (!problem.isEmpty())
            emptyFolder(tmp);
        else if (!encryptEcuReprogFiles(REPROG_SOURCE_SERVER, short(ecufileID)) ||
                 !setReprogInfoItem(idText, REPROG_SOURCE_SERVER))
            problem = tr("it could not be stored");
        if (problem.isEmpty()) {
            message = tr("ECU Data download finished\nECU File ID : ");
        } else {
            ZLOG() << "downloaded package" << key << "refused:" << problem;
            message = tr("ECU Data download failed: %1\nECU File ID : ").arg(problem);
        }
    }
    // Every accepted id, in each of the three branches, ends with one toast and one update signal.
    toast(message + idText);
    emit reprogInfoUpdated();
}

void EcuReprogramManager::noEcuReprogData()
{
    m_serverRequestOpen = false;
    toast(tr("No ECU reprogram data"));
    emit noEcuReprogramData();
}

void EcuReprogramManager::recvError(char errCode)
{
    m_serverRequestOpen = false;
    // The error code is shown as one Latin-1 character.
    toast(tr("Server error : ") + QString(QChar::fromLatin1(errCode)));
    emit noEcuReprogramData();
}

void EcuReprogramManager::syncRequestFailed(int msgId)
{
    // The sync client serves other requests too: only a failure of our
    // request while it is open is ours.
    if (msgId != ECU_REPROGRAM_REQ || !m_serverRequestOpen)
        return;
    m_serverRequestOpen = false;
    emit ecuDownloadFailed();
}

void EcuReprogramManager::ecuPackageRefused(int ecufileID, QString reason)
{
    m_serverRequestOpen = false;
    // The server's reason goes through refusalReason, so extractor messages reach the user in the
    // same words as for media imports.
    toast(tr("ECU Data download failed: %1\nECU File ID : ").arg(refusalReason(reason)) + QString::number(ecufileID));
    emit noEcuReprogramData();
}

void EcuReprogramManager::pickUpPcPackage()
{
    // Called on every tick; without a status block nothing can be read.
    if (!ZAVController::getStatusBlock())
        return;
    const int id = ZAVController::getPcReprogramFileId();
    if (id < 0)
        return;
    setReprogInfoItem(QString::number(id), REPROG_SOURCE_PC);
    // The id is cleared even when the package was not accepted, so the next tick does not take it
    // again.
    ZAVController::clearPcReprogramFileId();
    toast(tr("PC Reprogramming data\nECU File ID : ") + QString::number(id));
    emit reprogInfoUpdated();
}

// ---- runs ----------------------------------------------------------------------------

void EcuReprogramManager::addReprogRequest(QString path, int menuId, int type, bool saveResult)
{
    // No check for duplicates is made; the same request can wait more than once.
    m_requestQueue.append(ReprogRequest{path, menuId, type, saveResult});
}

bool EcuReprogramManager::isRunning(const QString& path, int menuId) const
{
    return m_runState == kStateRunning && m_currentRequest.path == path && m_currentRequest.menuId == menuId;
}

bool EcuReprogramManager::isPackageBusy(const QString& key) const
{
    // A package counts as busy while it runs or while any request for it waits in the queue.
    if (m_runState == kStateRunning && m_currentRequest.path == key)
        return true;
    for (const ReprogRequest& request : m_requestQueue)
        if (request.path == key)
            return true;
    return false;
}

void EcuReprogramManager::udpateState()
{
    // A tick that starts a run does not poll; the first poll comes on the next tick. PC packages
    // are picked up on every tick.
    if (!m_requestQueue.isEmpty() && m_runState == kStateIdle)
        runReprogram();
    else if (m_runState == kStateRunning)
        checkReprogState();
    pickUpPcPackage();
}

void EcuReprogramManager::runReprogram()
{
    if (m_requestQueue.isEmpty())
        return;
    // The request leaves the queue before it is checked, so a refused one is not tried again.
    m_currentRequest = m_requestQueue.takeFirst();
    // The engine takes a run only as "<package folder> <menu id>" in one
    // frame, the folder inside the store (the engine's own check): a request
    // it would refuse fails here at once with the reason, and nothing is
    // stopped or sent.
    const QByteArray command =
        QStringLiteral("%1 %2").arg(getCurrentReprogFolder()).arg(m_currentRequest.menuId).toUtf8();
    std::string refusal;
    if (std::size_t(command.size()) > kMonitorMaxPayload)
        refusal = "command longer than one frame";
    else
        EcuMenu_parse(command.constData(), std::size_t(command.size()), nullptr, nullptr, &refusal);
    if (!refusal.empty()) {
        // A refused run never becomes running: no stop is sent and no measurement application is
        // touched.
        failUnstartedRun(
            QStringLiteral("%1 : %2").arg(QLatin1String(kNotStartedMessage), QString::fromStdString(refusal)));
        return;
    }
    m_runState = kStateRunning;
    // Measurement applications are stopped only for function menus; sendReprogStop restarts the
    // same ones.
    if (m_currentRequest.type == REPROG_MENU_FUNCTION)
        stopMeasurementApps();
    qDebug().noquote() << QStringLiteral("[Send ECU menu id] %1").arg(m_currentRequest.menuId);

    // A final state left from an earlier run must not end this one: it is
    // cleared before the engine hears of the run, and a final state counts
    // only once the record has changed since the start.
    if (ZAVController::getStatusBlock()) {
        ECU_REPROG_STATUS_s status = ZAVController::getEcuReprogramStatus();
        if (isFinalState(status.state)) {
            status.state = APP_STATE_NONE;
            ZAVController::setEcuReprogramState(status.state);
        }
        // The start record is taken after any clearing, so the clearing itself does not count as a
        // change.
        m_startRecord = recordBytes(&status);
    } else {
        m_startRecord.clear();
    }
    // With no change yet, polls count from zero against m_runTimeoutSeconds.
    m_lastRecord = m_startRecord;
    m_freshState = false;
    m_pollsUnchanged = 0;

    sendToEngine(MSG_ECU_MENU, command);
    // The start time and the elapsed seconds begin once the command has been sent.
    m_startTime = ORVA::currentDateTime();
    m_elapsedTime = 0;
    emit reprogramStarted(m_currentRequest.type);
}

void EcuReprogramManager::failUnstartedRun(const QString& message)
{
    ZLOG() << "run of" << m_currentRequest.path.left(kLoggedPathChars) << m_currentRequest.menuId
           << "not started:" << message;
    // The history line and the result record carry this moment and an elapsed time of 0.
    m_startTime = ORVA::currentDateTime();
    m_elapsedTime = 0;
    // The same history and result as an ended run, but m_runState stays idle.
    const bool historyWritten = appendHistoryLine(false, message);
    updateReprogResult(false, message);
    const auto package = m_reprogInfoMap.find(m_currentRequest.path);
    if (historyWritten && package != m_reprogInfoMap.end())
        package->hasHistory = true;
    emit reprogramStopped(false, message);
}

void EcuReprogramManager::checkReprogState()
{
    // Without a status block an all-zero record is compared, which counts as a change when the
    // start record was taken from a block.
    const ECU_REPROG_STATUS_s record = ZAVController::getStatusBlock() ? ZAVController::getEcuReprogramStatus()
                                                                       : ECU_REPROG_STATUS_s{};
    const ECU_REPROG_STATUS_s* status = &record;
    const QByteArray now = recordBytes(status);
    // Once the record has differed from the start record, m_freshState stays set for the rest of
    // the run.
    if (now != m_startRecord)
        m_freshState = true;
    if (now != m_lastRecord) {
        m_lastRecord = now;
        m_pollsUnchanged = 0;
    } else {
        // Unchanged polls are counted one after another; with a limit of 30, the 30th unchanged
        // poll ends the run.
        ++m_pollsUnchanged;
    }
    const quint32 state = status->state;
    const quint32 totalKB = status->totalKB;
    const quint32 doneKB = status->doneKB;
    const QString message = recordMessage(status);
    // The elapsed seconds are read before the increment at the end, so the first poll reports 0.
    const int elapsed = m_elapsedTime;
    // A final state counts only after a change, so a state left over from an earlier run cannot
    // end this one.
    if (m_freshState && state == APP_STATE_COMPLETE) {
        stopReprogram(true, message);
    } else if (m_freshState && state == APP_STATE_ERROR) {
        stopReprogram(false, message);
    } else if (m_pollsUnchanged >= m_runTimeoutSeconds) {
        ZLOG() << "no change from the engine for" << m_pollsUnchanged << "s; run ended";
        // A timeout sends the cancel byte and reports an error state with the time-out text, then
        // returns before the normal report.
        endRun(false, QLatin1String(kTimeoutMessage), true);
        emit notifyReprogramState(elapsed, int(totalKB), int(doneKB), APP_STATE_ERROR, QLatin1String(kTimeoutMessage));
        ++m_elapsedTime;
        return;
    }
    // A run that has just completed or failed still gets this report, with its final state.
    if (!m_freshState) {
        // The record still shows what was there before the run.
        emit notifyReprogramState(elapsed, 0, 0, APP_STATE_NONE, QString());
    } else {
        emit notifyReprogramState(elapsed, int(totalKB), int(doneKB), int(state), message);
    }
    ++m_elapsedTime;
}

void EcuReprogramManager::stopReprogram(bool succeed, QString errMsg)
{
    endRun(succeed, errMsg, false);
}

void EcuReprogramManager::endRun(bool succeed, const QString& message, bool cancelEngine)
{
    // The stop goes first: it sets the state to idle and restarts the stopped applications before
    // the history and result are written.
    sendReprogStop(cancelEngine);
    const bool historyWritten = appendHistoryLine(succeed, message);
    updateReprogResult(succeed, message);
    const auto package = m_reprogInfoMap.find(m_currentRequest.path);
    if (historyWritten && package != m_reprogInfoMap.end())
        package->hasHistory = true;
    emit reprogramStopped(succeed, message);
}

bool EcuReprogramManager::appendHistoryLine(bool succeed, const QString& message)
{
    QString menuName;
    const auto package = m_reprogInfoMap.constFind(m_currentRequest.path);
    // The menu name is empty when the package or menu is no longer in the map.
    if (package != m_reprogInfoMap.constEnd())
        menuName = package->menus.value(m_currentRequest.menuId).name;
    const QString line = ecuHistoryLine(menuName, m_startTime, m_elapsedTime, succeed, message);
    const QString folder = getCurrentReprogFolder();
    // The history file is appended to only for a valid key and a real package folder, and never
    // through a link.
    const int fd = isPackageKey(m_currentRequest.path) && isRealFolder(folder)
                       ? openForAppend(folder + QLatin1Char('/') + QLatin1String(kEcuHistoryFileName))
                       : -1;
    if (fd < 0 || !writeAndClose(fd, line.toUtf8())) {
        qDebug().noquote()
            << QStringLiteral("%1 : history file open failed").arg(QLatin1String("EcuReprogramManager::stopReprogram"));
        return false;
    }
    return true;
}

void EcuReprogramManager::cancelReprogram()
{
    if (m_runState != kStateRunning)
        return;
    // The status block may be missing; the engine's message is then left out.
    const std::optional<ECU_REPROG_STATUS_s> status = ZAVController::getStatusBlock()
                                                          ? std::optional(ZAVController::getEcuReprogramStatus())
                                                          : std::nullopt;
    // The engine's message is added only once the record has changed since the start, so a message
    // from an earlier run is not reported.
    const QString message = QStringLiteral("Cancel : ") +
                            (status && m_freshState ? recordMessage(&*status) : QString());
    // A cancel writes a result record but no history line, and signals reprogramCanceled instead
    // of reprogramStopped.
    updateReprogResult(false, message);
    sendReprogStop(true);
    emit reprogramCanceled();
}

void EcuReprogramManager::sendReprogStop(bool cancel)
{
    // One byte tells the engine to cancel (0xFF) or to stop (0xFE).
    sendToEngine(MSG_ECU_MENU, QByteArray(1, char(cancel ? kEcuMenuCancel : kEcuMenuStop)));
    if (m_currentRequest.type == REPROG_MENU_FUNCTION)
        restartMeasurementApps();
    // Idle lets the next tick start the next queued request.
    m_runState = kStateIdle;
}

void EcuReprogramManager::updateReprogResult(bool succeed, const QString& errMsg)
{
    // Runs queued with saveResult false (autoStart 3 and 5) leave no record.
    if (!m_currentRequest.saveResult)
        return;
    // The file name comes from the current time; a second record under the same name is appended
    // to the same file.
    const QString resultPath = storeRoot() + QLatin1Char('/') + QLatin1String(kEcuResultFolder) + QLatin1Char('/') +
                               ORVA::currentDateTime().toString(QLatin1String(kEcuResultFileFormat)) +
                               QLatin1String(kEcuResultFileSuffix);
    qDebug().noquote() << QStringLiteral("save ecu repropgram result : ") + resultPath;
    const QStringList parts = m_currentRequest.path.split(QLatin1Char('/'));
    if (parts.size() < 2) {
        qDebug().noquote() << QStringLiteral("dir path error! cnt : %1").arg(parts.size());
        return;
    }

    EcuReprogResult record;
    record.serial = ORVA::getSerialNumber().toUtf8();
    const auto policy = PolicyInfo::getInstance()->getRecord();
    record.vehicleKey = policy ? ecuResultVehicleKey(QString::fromStdString(policy->getVehicleKey())) : 0;
    // Only server packages carry their id: "<server source name>/12" gives 12; other sources give
    // kEcuResultNoFileId.
    record.fileId = parts[0] == reprogSourceName(REPROG_SOURCE_SERVER) ? quint16(parts[1].toInt()) : kEcuResultNoFileId;
    record.menuId = m_currentRequest.menuId;
    record.succeed = succeed;
    record.startTime = m_startTime.toSecsSinceEpoch();
    record.message = errMsg;

    // The package's result/ files: regular files only, links never followed.
    const QString resultFolder = getCurrentReprogFolder() + QLatin1Char('/') + QLatin1String(kEcuResultFolder);
    // The result/ folder is read only for a valid key and only when it is a real folder, not a
    // link.
    const bool hasResultFolder = isPackageKey(m_currentRequest.path) && isRealFolder(resultFolder);
    if (hasResultFolder) {
        const QStringList names = QDir(resultFolder)
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                 QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            const QString path = resultFolder + QLatin1Char('/') + name;
            QByteArray bytes;
            // Each file may use only what is left of the cap: with 10 MiB attached, a 7 MiB file
            // is skipped while a later 1 MiB file still fits. The files are joined in name order.
            if (!readRegularFile(path, kMaxAttachedBytes - record.attached.size(), &bytes)) {
                qDebug().noquote() << QStringLiteral("ecu result file open failed : %1").arg(path);
                continue;
            }
            record.attached += bytes;
        }
    }

    const int fd = openForAppend(resultPath);
    if (fd < 0) {
        qDebug().noquote() << QStringLiteral("%1 : report file open failed")
                                  .arg(QLatin1String("EcuReprogramManager::updateReprogResult"));
        return;
    }
    // A failed write leaves the result/ folder in place.
    if (!writeAndClose(fd, encodeEcuReprogResult(record))) {
        // The collected files stay for the next run's record.
        ZLOG() << "cannot write" << resultPath;
        return;
    }
    // Only a written record lets the collected files go.
    if (hasResultFolder)
        ORVA::removeDirRecursively(resultFolder);
}

QString EcuReprogramManager::getCurrentReprogFolder() const
{
    return getReprogFolderPath(m_currentRequest.path);
}

void EcuReprogramManager::stopMeasurementApps()
{
    const bool haveBlock = ZAVController::getStatusBlock() != nullptr;
    // Each application is marked only when it was running, so restartMeasurementApps starts again
    // just those; without a status block none is marked.
    m_stoppedCcp = haveBlock && ZAVController::isCcpRunning();
    if (m_stoppedCcp)
        sendToEngine(MSG_CCP_STARTSTOP, QByteArray(1, char(kAppStop)));
    m_stoppedJ1979 = haveBlock && ZAVController::isJ1979Running();
    if (m_stoppedJ1979)
        sendToEngine(MSG_J1979_STARTSTOP, QByteArray(1, char(kAppStop)));
    m_stoppedDiag = haveBlock && ZAVController::isDiagRunning();
    if (m_stoppedDiag)
        sendToEngine(MSG_DIAG_STARTSTOP, QByteArray(1, char(kAppStop)));
}

void EcuReprogramManager::restartMeasurementApps()
{
    if (m_stoppedCcp)
        sendToEngine(MSG_CCP_STARTSTOP, QByteArray(1, char(kAppStart)));
    if (m_stoppedJ1979)
        sendToEngine(MSG_J1979_STARTSTOP, QByteArray(1, char(kAppStart)));
    if (m_stoppedDiag)
        sendToEngine(MSG_DIAG_STARTSTOP, QByteArray(1, char(kAppStart)));
}

int EcuReprogramManager::checkBPlusVoltage(double* voltage)
{
    const double raw = ZAVController::getStatusBlock() ? ZAVController::getBPlusVoltage() : 0.0;
    // Rounded down to 0.1 V; the small allowance keeps 12.3 from becoming 12.2.
    const double rounded = std::floor(raw * 10.0 + 1e-6) / 10.0;
    // The voltage is reported even when the check is switched off.
    if (voltage)
        *voltage = rounded;
    if (!m_checkBPlus)
        return kConditionOff;
    return rounded > kMinBPlusVoltage ? kConditionMet : kConditionNotMet;
}

int EcuReprogramManager::checkIgnition()
{
    if (!m_checkIgn)
        return kConditionOff;
    // Without a status block the ignition counts as off.
    return ZAVController::getStatusBlock() && ZAVController::isIgn1On() ? kConditionMet : kConditionNotMet;
}

void EcuReprogramManager::toggleIgnCheck()
{
    m_checkIgn = !m_checkIgn;
}

void EcuReprogramManager::toggleBPlusCheck()
{
    m_checkBPlus = !m_checkBPlus;
}

bool EcuReprogramManager::checkPreconditions()
{
    // A check that is switched off passes; only kConditionNotMet fails.
    if (checkBPlusVoltage(nullptr) == kConditionNotMet)
        return false;
    return checkIgnition() != kConditionNotMet;
}

void EcuReprogramManager::sendToEngine(quint8 type, const QByteArray& payload)
{
    // An oversized payload is logged and dropped, so the 16-bit length below holds the real size.
    if (std::size_t(payload.size()) > kMonitorMaxPayload) {
        ZLOG() << "command too long for one frame:" << payload.size() << "bytes, type" << type;
        return;
    }
    // m_engineSender, when set, takes the place of the ORVA link.
    if (m_engineSender) {
        m_engineSender(type, payload);
        return;
    }
    ORVA::getInstance()->sendToZav(type, payload.constData(), quint16(payload.size()));
}

void EcuReprogramManager::toast(const QString& text)
{
    // m_toastSink, when set, takes the toast text in place of ORVA.
    if (m_toastSink) {
        m_toastSink(text);
        return;
    }
    ORVA::getInstance()->showToast(text, 0);
}
